#include "app/ui/OstrelApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include <clocale>
#include <cstdio>

#include "app/ui/FrameDialogs.h"
#include "app/ui/MainFrame.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/QtUiLink.h"
#include "channel/ComPort.h"
#include "platform/AppPaths.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo3Reader.h"
#include "reading/ReadEngine.h"
#include "reading/ReadingDialogs.h"
#include "reading/ReadingLinks.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "report/OstrelDoc.h"
#include "report/PersonalStorage.h"

namespace {

// The exchange log exists, empty, from the start of the program to its end.
struct ExchangeLog {
    explicit ExchangeLog(const std::string& path) { OpenExchangeLog(path.empty() ? kExchangeLogName : path); }
    ~ExchangeLog() { CloseExchangeLog(); }
};

// The Кальво-3 trace file, likewise; it must exist before the session
// builds the reader, which writes the start line.
struct Kalvo3Trace {
    explicit Kalvo3Trace(const std::string& path) { OpenKalvo3Trace(path.empty() ? kKalvo3TraceName : path); }
    ~Kalvo3Trace() { CloseKalvo3Trace(); }
};

std::unique_ptr<QSettings> MakeSettings(const QString& file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("QRN"), QStringLiteral("Острел"));
}

}  // namespace

// The program's objects in the order they are built; members are destroyed
// in the reverse order.
struct COstrelApp::Objects {
    explicit Objects(const Options& o)
        : exchangeLog(o.exchangeLogPath),
          // g_Exchange, the exchange buffer, is a constant-initialised global
          // and exists before anything here, as do the Кальво-3 formula
          // tables. The station list's result marks are constants of the
          // station model.
          kalvo3Trace(o.kalvo3TracePath),
          storage(),
          settings(MakeSettings(o.settingsFile)),
          doc(),
          appFolder(o.appFolder.empty() ? plat::ProgramFolder() : o.appFolder),
          uiLink(),
          // The worker's boxes and dialogs are owned by the main window.
          qtReadingDialogs([this] { return static_cast<QWidget*>(frame.get()); }),
          frameDialogs(o.frameDialogs ? o.frameDialogs : &qtFrameDialogs),
          readingDialogs(o.readingDialogs ? o.readingDialogs : &qtReadingDialogs),
          engine(std::make_unique<CReadEngine>(uiLink, *readingDialogs, g_Exchange))
    {
        // g_strAppFolder stays empty until the main window fills it.
        g_ReadEngine = engine.get();
    }
    ~Objects()
    {
        frame.reset();  // stops and joins the worker if it still runs
        g_ReadEngine = nullptr;
    }

    ExchangeLog exchangeLog;               // "dump_comport", created empty
    Kalvo3Trace kalvo3Trace;               // "dump_kalvo3", created empty
    CPersonalStorage storage;              // the storage names, default root
    std::unique_ptr<QSettings> settings;   // the framework's settings: recent files
    COstrelDoc doc;                        // the one report document
    std::string appFolder;
    CQtUiLink uiLink;                      // the worker's way to the window
    CQtFrameDialogs qtFrameDialogs;
    CQtReadingDialogs qtReadingDialogs;
    IFrameDialogs* frameDialogs;
    IReadingDialogs* readingDialogs;
    std::unique_ptr<CReadEngine> engine;   // last: the engine with its session
    std::unique_ptr<CMainFrame> frame;
};

COstrelApp::COstrelApp(const Options& options) : m_p(std::make_unique<Objects>(options)) {}

COstrelApp::~COstrelApp() = default;

CMainFrame* COstrelApp::MainFrame() const
{
    return m_p->frame.get();
}

COstrelDoc& COstrelApp::Doc()
{
    return m_p->doc;
}

bool COstrelApp::InitInstance(const QString& file)
{
    Objects& o = *m_p;
    // The first document, then the window around it.
    o.doc.OnNewDocument();
    o.frame = std::make_unique<CMainFrame>(CMainFrame::Links{*o.engine, o.uiLink, g_Exchange, o.doc, o.storage,
                                                             *o.frameDialogs, *o.settings, o.appFolder});
    if (!o.frame->OnCreate())
        return false;
    if (!file.isEmpty()) {
        // A file that cannot be read ends the program after its message, and
        // so does anything that is no file (a folder, a FIFO, a device); a
        // file that is no report file opens as an empty report.
        const bool opened = o.frame->OpenDocumentFile(file);
        const QFileInfo info(file);
        if (!opened && !(info.isFile() && info.isReadable()))
            return false;
    }
    o.frame->show();
    return true;
}

int COstrelApp::Run(int argc, char** argv)
{
    // Qt's own file dialogs, translated below; a desktop's native dialog
    // would follow the desktop's language instead.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qapp(argc, argv);
    // Qt takes the process locale from the environment; numbers in files
    // and on the wire are always written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("QRN"));
    QCoreApplication::setApplicationName(QStringLiteral("Острел"));
    if (!LoadQtTranslations(qapp))
        std::fprintf(stderr, "ostrel: Qt's Russian translations (qtbase_ru.qm) are not installed; "
                             "standard buttons and dialogs stay English\n");
    // Sockets need no start-up on Linux: there is no counterpart of the
    // socket library's version check, so nothing is done for it here.

    QString file;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1Char('-'))) {
            file = args[i];
            break;
        }
    }

    COstrelApp app{Options{}};
    if (!app.InitInstance(file))
        return 1;
    app.MainFrame()->SetQuitOnClose(true);
    return qapp.exec();
}
