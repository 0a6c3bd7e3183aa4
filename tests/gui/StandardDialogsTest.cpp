/*
 * Checks that the captions of Qt's own buttons come out in Russian once LoadQtTranslations has
 * run, although the environment asks for the C locale. The locale variables are set first, then
 * the application is obtained, then the translations are loaded, and the dialogs are built last so
 * that they pick the texts up.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "app/ui/QtTranslations.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Drops the mnemonic marks, so "&Да" compares equal to "Да" whichever letter carries the shortcut.
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

}  // namespace

// Qt's standard buttons and dialogs speak Russian on an English desktop.
TEST(StandardDialogs, QtTextsAreRussianWithAnEnglishLocale)
{
    ::setenv("LANG", "C", 1);
    ::setenv("LC_ALL", "C", 1);
    QApplication& app = guitest::App();
    ASSERT_TRUE(LoadQtTranslations(app));

    QMessageBox box(QMessageBox::Question, QStringLiteral("Острел"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(Plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Да"));
    EXPECT_EQ(Plain(box.button(QMessageBox::No)->text()), QStringLiteral("Нет"));
    EXPECT_EQ(Plain(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Отмена"));

    QFileDialog dialog(nullptr, QStringLiteral("Сохранить как"));
    // A native dialog would have no Qt button box for findChild to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(QDialogButtonBox::Save);
    // The accepting button may be registered under either role; what matters is its caption in
    // save mode.
    if (!accept)
        accept = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(Plain(accept->text()), QStringLiteral("Сохранить"));
    EXPECT_EQ(Plain(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Отмена"));
}
