// The reading dialogs' widgets on the offscreen platform: typing through
// the key filter, the note following the depth, OK clamping, the record
// list and its "no data" refusal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <cstring>

#include "reading/ui/ReadingDialogsQt.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_reading_ui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down during static destruction crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(ArchiveDepthDialog, TypingClampsAndNoteFollows)
{
    App();
    CArchiveDepthDlg logic;
    logic.m_nMode = 0;
    logic.m_nMaxDepth = 50;
    CArchiveDepthDialog dialog(logic);
    EXPECT_EQ(dialog.Edit()->text(), "0030");
    EXPECT_EQ(dialog.NoteValue()->text(), "  31");
    dialog.Edit()->setCursorPosition(4);
    QTest::keyClicks(dialog.Edit(), "7");  // 00307 is above 50
    EXPECT_EQ(dialog.Edit()->text(), "0050");
    EXPECT_EQ(dialog.NoteValue()->text(), "  51");
    QTest::keyClicks(dialog.Edit(), "-x");
    EXPECT_EQ(dialog.Edit()->text(), "0050");
    dialog.Edit()->selectAll();
    QTest::keyClicks(dialog.Edit(), "9");
    EXPECT_EQ(dialog.Edit()->text(), "9");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logic.m_nDepth, 9);
}

TEST(ArchiveDepthDialog, LettersOfAnyLayoutAreDropped)
{
    App();
    CArchiveDepthDlg logic;
    logic.m_nMaxDepth = 365;
    CArchiveDepthDialog dialog(logic);
    dialog.Edit()->setCursorPosition(4);
    // A Russian keyboard layout types Cyrillic letters; they never reach the text.
    for (QChar c : QString::fromUtf8("аяé")) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(dialog.Edit(), &press);
    }
    EXPECT_EQ(dialog.Edit()->text(), "0030");
    EXPECT_EQ(logic.m_Edit.GetText(), "0030");
    // So do letters an input method composes; its digits are filtered as typed.
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QString::fromUtf8("ж5"));
    QApplication::sendEvent(dialog.Edit(), &composed);
    EXPECT_EQ(dialog.Edit()->text(), "0305");
    EXPECT_EQ(logic.m_Edit.GetText(), "0305");
}

TEST(ArchiveDepthDialog, HoursModeAndEmptyOk)
{
    App();
    CArchiveDepthDlg logic;
    logic.m_nMode = 1;
    logic.m_nMaxDepth = 1080;
    CArchiveDepthDialog dialog(logic);
    EXPECT_EQ(dialog.Edit()->text(), "0048");
    EXPECT_EQ(dialog.NoteValue()->text(), "2.00");
    // "Замечание: это соответствует 2.00 суток".
    EXPECT_FALSE(dialog.NoteUnit()->isHidden());
    EXPECT_EQ(dialog.NoteUnit()->text(), QString::fromUtf8("суток"));
    dialog.Edit()->selectAll();
    QTest::keyClick(dialog.Edit(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.Edit()->text(), "");
    dialog.accept();
    EXPECT_EQ(logic.m_nDepth, 1);
}

TEST(ChooseRecordDialog, ListAndNoDataRefusal)
{
    App();
    CChooseRecordDlg logic;
    logic.m_nCount = 6;
    std::memcpy(logic.m_Headers[0], "123", 4);
    logic.m_Headers[1][0] = 0xFF;
    std::memcpy(logic.m_Headers[2], "\xC0\xC1", 3);  // CP1251 "АБ"
    CChooseRecordDialog dialog(logic);
    QStringList shown;
    dialog.m_showNoData = [&](const QString& text) { shown << text; };
    ASSERT_EQ(dialog.Combo()->count(), 6);
    EXPECT_EQ(dialog.Combo()->itemText(0), "1:    123");
    EXPECT_EQ(dialog.Combo()->itemText(1), "2:");
    EXPECT_EQ(dialog.Combo()->itemText(2), QString::fromUtf8("3:     АБ"));

    dialog.Combo()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("Нет данных в этой записи")});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.Combo()->setCurrentIndex(2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(logic.m_nSel, 2);
}

}  // namespace
