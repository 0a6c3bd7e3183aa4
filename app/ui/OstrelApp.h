#pragma once
// The program's application object: builds the long-lived objects in their
// start-up order, processes the command line, shows the main window and
// runs the event loop; at exit it destroys them in the reverse order.

#include <QString>

#include <memory>
#include <string>

class QApplication;
class CMainFrame;
class COstrelDoc;
class IFrameDialogs;
class IReadingDialogs;

class COstrelApp {
public:
    // Where the program finds and keeps its files. The program uses the
    // defaults; tests point everything into folders of their own.
    struct Options {
        std::string appFolder;        // empty: the executable's folder
        std::string exchangeLogPath;  // empty: "dump_comport" in the working folder
        std::string kalvo3TracePath;  // empty: "dump_kalvo3" in the working folder
        QString settingsFile;         // empty: the user's settings for "QRN" / "Острел"
        IFrameDialogs* frameDialogs = nullptr;      // null: the Qt boxes and file dialogs
        IReadingDialogs* readingDialogs = nullptr;  // null: the Qt reading dialogs
    };

    // The whole program: main() calls it.
    static int Run(int argc, char** argv);

    // Needs a QApplication. Builds the objects up to and including the
    // engine; the window comes with InitInstance.
    explicit COstrelApp(const Options& options);
    ~COstrelApp();
    COstrelApp(const COstrelApp&) = delete;
    COstrelApp& operator=(const COstrelApp&) = delete;

    // Creates the main window (which starts the worker), opens the report
    // file named on the command line (`file`, may be empty) and shows the
    // window. False when the program must end.
    bool InitInstance(const QString& file);

    CMainFrame* MainFrame() const;
    COstrelDoc& Doc();

private:
    struct Objects;
    std::unique_ptr<Objects> m_p;
};
