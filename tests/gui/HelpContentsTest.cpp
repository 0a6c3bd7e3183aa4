// "Содержание...": the shipped help page, shown through the desktop, and a
// clear message when it is missing.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>

#include <filesystem>

#include "app/ui/HelpContents.h"
#include "tests/gui/GuiTestSupport.h"

using guitest::Workstation;

namespace {

// Takes the place of the desktop's viewer for file addresses while it lives:
// a text browser loads the page the program asks to show.
struct FileViewer {
    FileViewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "setSource"); }
    ~FileViewer() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QTextBrowser browser;
};

QStringList MenuTexts(CMainFrame& f, const QString& title)
{
    QStringList texts;
    for (QAction* m : f.menuBar()->actions()) {
        if (m->text() != title || !m->menu())
            continue;
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator())
                texts << a->text();
    }
    return texts;
}

}  // namespace

TEST(HelpContents, TheShippedPageIsShownFromTheMenuAndTheToolbar)
{
    namespace fs = std::filesystem;
    Workstation w;
    CMainFrame& f = w.Frame();
    EXPECT_EQ(MenuTexts(f, QStringLiteral("Справка")), (QStringList{QStringLiteral("Содержание..."), QStringLiteral("О программе...")}));
    f.UpdateCommandUi();
    ASSERT_TRUE(f.Action(cmd::kHelpContents)->isEnabled());

    // The build puts the page beside the program; the workstation's folder
    // gets a copy, as an installed program has it.
    const fs::path shipped = fs::path(OSTREL_BIN_DIR) / "help" / "index.html";
    ASSERT_TRUE(fs::is_regular_file(shipped));
    fs::create_directories(w.Folder() + "help");
    fs::copy_file(shipped, w.Folder() + "help/index.html");

    FileViewer viewer;
    f.Action(cmd::kHelpContents)->trigger();
    EXPECT_TRUE(w.frameDialogs.messages.isEmpty()) << w.frameDialogs.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(viewer.browser.source(), QUrl::fromLocalFile(HelpContentsPath(w.Folder())));
    EXPECT_EQ(viewer.browser.documentTitle(), QStringLiteral("Острел: справка оператора"));
    for (const char* topic : {"Список ТИС", "Считывание", "формы отчёта", "Личное хранилище", "COM-порты"})
        EXPECT_TRUE(viewer.browser.toPlainText().contains(QString::fromUtf8(topic))) << topic;
}

TEST(HelpContents, AMissingPageIsReportedToTheOperator)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    FileViewer viewer;
    f.OnCommand(cmd::kHelpContents);
    ASSERT_EQ(w.frameDialogs.messages.size(), 1);
    EXPECT_TRUE(w.frameDialogs.messages[0].startsWith(QStringLiteral("Не найден файл справки ")));
    EXPECT_TRUE(w.frameDialogs.messages[0].contains(QStringLiteral("help/index.html")));
    EXPECT_TRUE(viewer.browser.source().isEmpty());
}
