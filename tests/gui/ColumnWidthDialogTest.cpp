// The column-width dialog through its widgets: numeric edits that keep the
// width within 1..300 while the operator types, no box on OK.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cstdlib>

#include "report/ui/ReportSetupDlgs.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

CColumnWidthDlg ThreeColumns()
{
    CColumnWidthDlg dlg;
    dlg.SetChoices({MakeColumnChoice(plat::Cp("Дата"), 2, 190), MakeColumnChoice("Q", 2, 200), MakeColumnChoice("M", 0, 150)},
                   3);
    return dlg;
}

// Selects the whole edit and types `keys` into it.
void Retype(CNumEditWidget& edit, const char* keys)
{
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, QString::fromLatin1(keys));
}

}  // namespace

TEST(ColumnWidthDialog, EditsClampWhileTypingAndOkTakesThem)
{
    guitest::App();
    CColumnWidthDlg dlg = ThreeColumns();
    CColumnWidthWnd wnd(dlg);
    wnd.show();
    EXPECT_EQ(wnd.Edit(0)->text(), QStringLiteral("190"));
    EXPECT_EQ(wnd.Label(0)->text(), QStringLiteral("Дата"));
    EXPECT_FALSE(wnd.Edit(2)->isEnabled());  // not printed
    EXPECT_FALSE(wnd.Label(2)->isEnabled());
    EXPECT_FALSE(wnd.Edit(3)->isEnabled());  // no column

    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"5", "5"},        // as typed: it does not begin with 0
        {"500", "0300"},   // above the maximum while typing
        {"3009", "0300"},  // nothing more once at the maximum
        {"0", "0001"},     // below the minimum
        {"x-e", "190"},    // letters and signs never reach the text
        {"12", "12"},
    };
    for (const Case& c : cases) {
        wnd.Edit(0)->setText(QStringLiteral("190"));
        Retype(*wnd.Edit(0), c.typed);
        EXPECT_EQ(wnd.Edit(0)->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Appending to the width opened with: 1905 is above 300.
    CNumEditWidget& q = *wnd.Edit(1);
    q.setFocus();
    QTest::keyClick(&q, Qt::Key_End);
    QTest::keyClicks(&q, QStringLiteral("5"));
    EXPECT_EQ(q.text(), QStringLiteral("0300"));
    EXPECT_TRUE(dlg.m_bChanged);

    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        wnd.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/column-widths.png"));

    wnd.accept();
    EXPECT_EQ(wnd.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_arChoices[0].nWidth, 12);
    EXPECT_EQ(dlg.m_arChoices[1].nWidth, 300);
    EXPECT_EQ(dlg.m_arChoices[2].nWidth, 150);
}

TEST(ColumnWidthDialog, AnEmptiedEditBecomesTheMinimumOnOk)
{
    guitest::App();
    CColumnWidthDlg dlg = ThreeColumns();
    CColumnWidthWnd wnd(dlg);
    wnd.show();
    CNumEditWidget& date = *wnd.Edit(0);
    date.setFocus();
    QTest::keyClick(&date, Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&date, Qt::Key_Backspace);
    EXPECT_EQ(date.text(), QString());
    wnd.accept();
    // Closed at once, no box asked for another value.
    EXPECT_EQ(wnd.result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dlg.m_arChoices[0].nWidth, 1);
    EXPECT_EQ(dlg.m_arChoices[1].nWidth, 200);
}

TEST(ColumnWidthDialog, CancelSavesNothing)
{
    guitest::App();
    CColumnWidthDlg dlg = ThreeColumns();
    CColumnWidthWnd wnd(dlg);
    wnd.show();
    Retype(*wnd.Edit(0), "7");
    wnd.reject();
    EXPECT_EQ(dlg.m_nCount, 0);
    EXPECT_FALSE(dlg.m_bChanged);
    EXPECT_EQ(dlg.m_arChoices[0].nWidth, 190);
}
