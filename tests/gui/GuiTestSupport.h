#pragma once
// What the GUI tests share: one QApplication for the test program, scripted
// answers for every box and dialog, and a workstation started in a folder of
// its own (Ostrel.ini, Tis.ini, settings and the exchange log all there).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ui/FrameDialogs.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OstrelApp.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "reading/ReadEngine.h"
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
        auto* a = new QApplication(argc, argv);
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

    SaveAnswer saveAnswer = SaveAnswer::No;
    QString openPath;
    QString savePath;
    bool confirmAnswer = true;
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
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }

    std::mutex mutex;
    std::vector<std::string> boxes;
};

// Writes a CP1251 ini file from UTF-8 lines.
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

struct WorkstationSetup {
    std::string tisIni = KrnStationIni();
    bool shipOstrelIni = true;
    std::string showTisBar = "1";
    QString commandLineFile;
};

// A workstation in a temporary folder of its own.
class Workstation {
public:
    using Setup = WorkstationSetup;

    explicit Workstation(const Setup& setup = Setup())
    {
        App();
        ::setenv("OSTREL_SETTINGS_DIR", (dir / "user").c_str(), 1);
        if (setup.shipOstrelIni) {
            std::string ini = testutil::ReadFile(std::string(OSTREL_SOURCE_DIR) + "/data/Ostrel.ini");
            plat::WriteFileAtomically(Folder() + "Ostrel.ini", ini);
            plat::WriteProfileString("COMMON", "ShowTisBar", setup.showTisBar, Folder() + "Ostrel.ini");
        }
        WriteIni(Folder() + "Tis.ini", setup.tisIni);
        COstrelApp::Options o;
        o.appFolder = Folder();
        o.exchangeLogPath = dir / "dump_comport";
        o.settingsFile = QString::fromStdString(dir / "settings.ini");
        o.frameDialogs = &frameDialogs;
        o.readingDialogs = &readingDialogs;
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
    CMainFrame& Frame() { return *app->MainFrame(); }
    COstrelDoc& Doc() { return app->Doc(); }
    CReadEngine& Engine() { return *g_ReadEngine; }

    testutil::TempDir dir;
    ScriptedFrameDialogs frameDialogs;
    ScriptedReadingDialogs readingDialogs;
    std::unique_ptr<COstrelApp> app;
    bool started = false;
};

}  // namespace guitest
