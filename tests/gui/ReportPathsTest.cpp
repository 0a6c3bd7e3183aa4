// Report paths that are no report files, from every way the window opens
// one: the command line, the recent-file list and a drop on the window. A
// folder, a FIFO or a device gets "Не удается открыть файл" with its path,
// the open report stays, and nothing waits or throws.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "report/OstrelDoc.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/report/FifoWatchdog.h"

using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

QString CannotOpen(const std::string& path)
{
    return QStringLiteral("Не удается открыть файл") + QString::fromStdString(path);
}

// A report of `rows` rows at `path`.
void WriteReport(const std::string& path, int rows)
{
    COstrelDoc doc;
    doc.m_Header.nDeviceType = 8000;
    ReportHeader::SetText(doc.m_Header.szKind, "Current");
    doc.m_arRecords.resize(static_cast<std::size_t>(rows));
    for (ReportRecord& r : doc.m_arRecords)
        r.Clear();
    std::string error;
    ASSERT_TRUE(doc.SaveFile(path, error)) << error;
}

// The recent-file entry of the "Файл" menu that names `fileName`.
QAction* RecentEntry(CMainFrame& f, const QString& fileName)
{
    for (QAction* m : f.menuBar()->actions()) {
        if (m->text() != QStringLiteral("Файл") || !m->menu())
            continue;
        for (QAction* a : m->menu()->actions())
            if (a->isVisible() && a->text().endsWith(QLatin1Char(' ') + fileName))
                return a;
    }
    return nullptr;
}

void Drop(CMainFrame& f, const std::string& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: the application passes on only the drops of
    // a drag it runs itself.
    static_cast<QObject&>(f).event(&drop);
}

// The paths of this test's folder that are no report files.
struct NotFiles {
    explicit NotFiles(const testutil::TempDir& dir)
        : folder(dir / "d.tis"), fifo(dir / "x.tis")
    {
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    std::string folder;
    std::string fifo;
};

}  // namespace

// As for a file that cannot be read, the message is shown and the program
// ends.
TEST(ReportPaths, TheCommandLineRefusesWhatIsNoRegularFile)
{
    testutil::TempDir dir;
    const NotFiles paths(dir);
    for (const std::string& path : {paths.folder, paths.fifo, std::string("/dev/null")}) {
        FifoWatchdog watchdog(paths.fifo);
        WorkstationSetup setup;
        setup.commandLineFile = QString::fromStdString(path);
        Workstation w(setup);
        EXPECT_FALSE(watchdog.Fired()) << path << " was waited for";
        EXPECT_FALSE(w.started) << path;
        ASSERT_EQ(w.frameDialogs.messages.size(), 1) << path;
        EXPECT_EQ(w.frameDialogs.messages[0], CannotOpen(path));
        EXPECT_TRUE(w.Doc().m_arRecords.empty());
    }
}

TEST(ReportPaths, ARecentFileThatIsNoLongerAFileIsRefused)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    const std::string first = w.dir / "first.tis", second = w.dir / "second.tis";
    WriteReport(first, 2);
    WriteReport(second, 3);
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(first)));
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(second)));
    // Since it was opened, one has become a folder, the other a FIFO.
    ASSERT_EQ(std::remove(first.c_str()), 0);
    ASSERT_EQ(::mkdir(first.c_str(), 0700), 0);
    ASSERT_EQ(std::remove(second.c_str()), 0);
    ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
    f.UpdateCommandUi();

    for (const std::string& path : {first, second}) {
        QAction* entry = RecentEntry(f, QString::fromStdString(path).section(QLatin1Char('/'), -1));
        ASSERT_NE(entry, nullptr) << path;
        const int shown = w.frameDialogs.messages.size();
        FifoWatchdog watchdog(second);
        entry->trigger();
        EXPECT_FALSE(watchdog.Fired()) << path << " was waited for";
        ASSERT_EQ(w.frameDialogs.messages.size(), shown + 1) << path;
        EXPECT_EQ(w.frameDialogs.messages.last(), CannotOpen(path));
        EXPECT_EQ(w.Doc().GetPathName(), second);  // the open report stays
        EXPECT_EQ(w.Doc().m_arRecords.size(), 3u);
    }
}

TEST(ReportPaths, AFolderOrAFifoDroppedOnTheWindowIsRefused)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    const NotFiles paths(w.dir);
    const std::string report = w.dir / "r.tis";
    WriteReport(report, 2);
    f.UpdateCommandUi();
    for (const std::string& path : {paths.folder, paths.fifo}) {
        const int shown = w.frameDialogs.messages.size();
        FifoWatchdog watchdog(paths.fifo);
        Drop(f, path);
        EXPECT_FALSE(watchdog.Fired()) << path << " was waited for";
        ASSERT_EQ(w.frameDialogs.messages.size(), shown + 1) << path;
        EXPECT_EQ(w.frameDialogs.messages.last(), CannotOpen(path));
        EXPECT_TRUE(w.Doc().m_arRecords.empty());
    }
    // A report dropped is opened.
    Drop(f, report);
    EXPECT_EQ(w.Doc().GetPathName(), report);
    EXPECT_EQ(w.Doc().m_arRecords.size(), 2u);
}
