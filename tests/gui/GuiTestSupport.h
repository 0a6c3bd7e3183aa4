#pragma once
// What the GUI tests share: one QApplication for the test program, scripted
// answers for every box and dialog, and a workstation started in a folder of
// its own (Ostrel.ini, Tis.ini, settings and the exchange log all there).

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/ui/FrameDialogs.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OstrelApp.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "reading/ReadEngine.h"
#include "reading/ReadingDialogs.h"
#include "reading/ReadingLinks.h"
#include "report/OstrelDoc.h"
#include "tests/platform/TempDir.h"

namespace guitest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // No screen needed: run offscreen unless a platform is asked for.
        // The offscreen screen is one of the smallest the workstation must
        // fit, 1024 x 768; its description is read while the application
        // starts.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const std::filesystem::path screen =
            std::filesystem::temp_directory_path() / ("ostrel-gui-screen-" + std::to_string(::getpid()) + ".json");
        if (std::string(std::getenv("QT_QPA_PLATFORM")) == "offscreen") {
            std::FILE* f = std::fopen(screen.c_str(), "w");
            if (f) {
                std::fputs("{\"screens\": [{\"name\": \"Screen1024x768\", \"x\": 0, \"y\": 0, \"width\": 1024, "
                           "\"height\": 768, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
                           f);
                std::fclose(f);
                ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
            }
        }
        auto* a = new QApplication(argc, argv);
        std::error_code ec;
        std::filesystem::remove(screen, ec);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

// Handles events until `done` holds or `limitMs` of real time have gone by
// (a bound on waiting, not a measurement). True when `done` held.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A modal window that nobody scripted would stop the test for good: every
// few milliseconds this closes the one open and keeps its title and text,
// so the test fails with what it showed.
class ModalCatcher {
public:
    ModalCatcher()
    {
        App();
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(20);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { CloseModal(); });
        m_timer->start();
    }
    // What was closed: "<title>: <text>" of each window, in order.
    const QStringList& Closed() const { return m_closed; }
    // Set while a test means to drive a modal window itself.
    void Pause(bool pause) { m_bPaused = pause; }

private:
    void CloseModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_bPaused)
            return;
        QString text = modal->property("text").toString();
        m_closed << modal->windowTitle() + QStringLiteral(": ") + text;
        modal->close();
    }

    std::unique_ptr<QTimer> m_timer;
    QStringList m_closed;
    bool m_bPaused = false;
};

class ScriptedFrameDialogs : public IFrameDialogs {
public:
    SaveAnswer AskSaveChanges(QWidget*, const QString& title) override
    {
        saveQuestions << title;
        return saveAnswer;
    }
    QString AskOpenPath(QWidget*) override { return openPath; }
    QString AskSavePath(QWidget*, const QString&) override { return savePath; }
    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
    bool Confirm(QWidget*, const QString&, const QString&) override
    {
        ++confirmations;
        return confirmAnswer;
    }
    bool AskYesNo(QWidget*, const QString& text) override
    {
        questions << text;
        return yesAnswer;
    }
    QString AskImagePath(QWidget*) override { return imagePath; }

    SaveAnswer saveAnswer = SaveAnswer::No;
    QString openPath;
    QString savePath;
    bool confirmAnswer = true;
    bool yesAnswer = true;
    QString imagePath;
    QStringList questions;
    QStringList saveQuestions;
    QStringList messages;
    int confirmations = 0;
};

class ScriptedReadingDialogs : public IReadingDialogs {
public:
    int MessageBox(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        boxes.push_back(plat::Cp1251ToUtf8(text));
        return 1;
    }
    // Cancelled unless the test gives the depth to answer with.
    bool RunArchiveDepth(CArchiveDepthDlg& dlg) override
    {
        if (depthAnswer < 0)
            return false;
        dlg.OnInitDialog();
        dlg.m_Edit.SetValue(depthAnswer);
        dlg.OnOK();
        return true;
    }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }

    std::mutex mutex;
    std::vector<std::string> boxes;
    int depthAnswer = -1;
};

// Writes a CP1251 ini file from UTF-8 lines.
// Every cell text of the grid, row by row.
inline QStringList CellsOf(const QAbstractItemModel& grid)
{
    QStringList cells;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << grid.index(r, c).data().toString();
    return cells;
}

inline void WriteIni(const std::string& path, const std::string& utf8)
{
    plat::WriteFileAtomically(path, plat::Utf8ToCp1251(utf8));
}

// One station of type КРН-01 on COM `port`, named "Котельная".
inline std::string KrnStationIni(int port = 1, const std::string& id = "000123")
{
    return "[TIS1]\r\nID=" + id + "\r\nName=Котельная\r\nType=КРН-01\r\nPhone=0\r\nPort=" + std::to_string(port) +
           "\r\nBaudRate=9600\r\nByteSize=8\r\nParity=N\r\nStopBits=1\r\nModemCustomIni=\r\nNetAdr=1\r\n"
           "Enlist=\r\nAbonent=Абонент\r\nAddress=Адрес\r\nResponsible=Иванов\r\nAbPhone=123\r\n"
           "ParamDAYS=0\r\nParamHOURS=0\r\nParamTOTALS=0\r\nHCflags=0\r\nM3max=0\r\nM4max=0\r\nM5max=0\r\n"
           "[TIS2]\r\nID=\r\n";
}

// A КРН-01И station (type code 5000) on COM `port`.
inline std::string Krn01iStationIni(int port = 1)
{
    std::string ini = KrnStationIni(port, "123456");
    const std::string from = "Type=КРН-01\r\n";
    ini.replace(ini.find(from), from.size(), "Type=КРН-01И\r\n");
    return ini;
}

// A Кальво-3 station (type code 3000) at network address 1 on COM `port`.
inline std::string Kalvo3StationIni(int port = 1)
{
    std::string ini = KrnStationIni(port, "123456");
    const std::string from = "Type=КРН-01\r\n";
    ini.replace(ini.find(from), from.size(), "Type=Кальво-3\r\n");
    return ini;
}

// One station behind a modem on COM1 (a КРН-01И unless `type` names
// another device type), reached by `phone` and enlisted for group reading
// (section "TIS<n>").
inline std::string ModemStation(int n, const std::string& id, const std::string& name, const std::string& phone,
                                const std::string& type = "КРН-01И")
{
    return "[TIS" + std::to_string(n) + "]\r\nID=" + id + "\r\nName=" + name + "\r\nType=" + type +
           "\r\nPhone=" + phone +
           "\r\nPort=1\r\nBaudRate=9600\r\nByteSize=8\r\nParity=N\r\nStopBits=1\r\nModemCustomIni=AT&F\r\n"
           "NetAdr=1\r\nEnlist=X\r\nAbonent=Абонент\r\nAddress=Адрес\r\nResponsible=Иванов\r\nAbPhone=123\r\n"
           "ParamDAYS=0\r\nParamHOURS=0\r\nParamTOTALS=0\r\nHCflags=0\r\nM3max=0\r\nM4max=0\r\nM5max=0\r\n";
}

// Copies the data files shipped beside the program (Ostrel.ini, the report
// forms and templates) from the build's program folder into `folder`.
inline void CopyShippedData(const std::string& folder, bool withOstrelIni)
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::directory_iterator(OSTREL_BIN_DIR)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".ini" && ext != ".INI") || (name == "Ostrel.ini" && !withOstrelIni))
            continue;
        fs::copy_file(e.path(), folder + name, fs::copy_options::overwrite_existing);
    }
}

struct WorkstationSetup {
    std::string tisIni = KrnStationIni();
    bool shipOstrelIni = true;
    std::string showTisBar = "1";
    QString commandLineFile;
    bool qtReadingDialogs = false;  // the program's own reading dialogs instead of scripted answers
};

// A workstation in a temporary folder of its own.
class Workstation {
public:
    using Setup = WorkstationSetup;

    explicit Workstation(const Setup& setup = Setup())
    {
        App();
        ::setenv("OSTREL_SETTINGS_DIR", (dir / "user").c_str(), 1);
        CopyShippedData(Folder(), setup.shipOstrelIni);
        if (setup.shipOstrelIni)
            plat::WriteProfileString("COMMON", "ShowTisBar", setup.showTisBar, Folder() + "Ostrel.ini");
        WriteIni(Folder() + "Tis.ini", setup.tisIni);
        // The personal storage lies in the test's folder, never in the home folder.
        plat::WriteProfileString("PATH", "FolderPath", StorageRoot(), Folder() + "rfolder.ini");
        COstrelApp::Options o;
        o.appFolder = Folder();
        o.exchangeLogPath = dir / "dump_comport";
        o.kalvo3TracePath = dir / "dump_kalvo3";
        o.settingsFile = QString::fromStdString(dir / "settings.ini");
        o.frameDialogs = &frameDialogs;
        o.readingDialogs = setup.qtReadingDialogs ? nullptr : &readingDialogs;
        app = std::make_unique<COstrelApp>(o);
        started = app->InitInstance(setup.commandLineFile);
        if (started)
            WaitUntil([this] { return !Engine().IsBusy(); });
    }
    ~Workstation()
    {
        if (app && app->MainFrame() && app->MainFrame()->isVisible())
            app->MainFrame()->close();
        app.reset();
    }

    std::string Folder() const { return dir.Path() + "/"; }
    std::string StorageRoot() const { return dir / "storage"; }
    CMainFrame& Frame() { return *app->MainFrame(); }
    COstrelDoc& Doc() { return app->Doc(); }
    CReadEngine& Engine() { return *g_ReadEngine; }

    testutil::TempDir dir;
    ScriptedFrameDialogs frameDialogs;
    ScriptedReadingDialogs readingDialogs;
    ModalCatcher modals;
    std::unique_ptr<COstrelApp> app;
    bool started = false;
};

}  // namespace guitest
