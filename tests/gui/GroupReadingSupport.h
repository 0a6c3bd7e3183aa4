#pragma once
// What the group-reading tests of the window share: driving the next modal
// dialog, starting a group reading through the automatic-mode dialog,
// waiting for the walk's end, and looking into personal storage.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "app/ui/ModemAutoDialog.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "reading/UiLink.h"
#include "tests/gui/GuiTestSupport.h"

namespace guitest {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs `drive` on the next modal dialog the program opens (while the
// catcher of unscripted boxes is paused).
inline void OnNextModal(Workstation& w, std::function<void(QDialog&)> drive)
{
    w.modals.Pause(true);
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&w, poll, drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        drive(*dialog);
        w.modals.Pause(false);
    });
    poll->start();
}

inline void SaveShot(QWidget& widget, const char* name)
{
    const QImage shot = widget.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

// The .tis files under `root`, in every folder below it.
inline int ReportFilesIn(const std::string& root)
{
    namespace fs = std::filesystem;
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file() && it->path().extension() == ".tis" ? 1 : 0;
    return n;
}

// The automatic-mode button and its dialog: group reading with `attempts`
// rounds, then the read commands `kinds` (cmd ids), in this order.
inline void StartGroupReading(Workstation& w, const char* attempts, std::initializer_list<int> kinds)
{
    CMainFrame& f = w.Frame();
    f.UpdateCommandUi();
    OnNextModal(w, [attempts](QDialog& d) {
        auto* dlg = dynamic_cast<CModemAutoDialog*>(&d);
        if (!dlg)
            return;
        dlg->GroupBox()->click();
        dlg->AttemptsEdit()->setText(QString::fromLatin1(attempts));
        dlg->accept();
    });
    f.Action(cmd::kAutoMode)->trigger();
    for (int kind : kinds)
        f.Action(kind)->trigger();
}

inline void StartGroupDaysReading(Workstation& w, const char* attempts)
{
    StartGroupReading(w, attempts, {cmd::kReadDays});
}

// Waits until the group reading has announced its end and the worker holds
// no line and no group state; `shown` collects the message pane's texts.
inline bool WaitForTheGroupsEnd(Workstation& w, QStringList& shown)
{
    CMainFrame& f = w.Frame();
    return WaitUntil(
        [&] {
            if (shown.isEmpty() || shown.back() != f.MessagePaneText())
                shown << f.MessagePaneText();
            return w.frameDialogs.messages.contains(U("Групповое считывание завершено.")) && !w.Engine().IsBusy() &&
                   !w.Engine().IsConnected() && w.Engine().m_bGroupRunning.load() == 0;
        },
        120000);
}

// Waits until every message the worker has posted so far has been handled
// by the window: a call from another thread through the same link runs
// only after them.
inline bool WaitForTheWorkersMessages(Workstation& w)
{
    std::atomic<bool> through{false};
    std::thread caller([&] { w.Engine().m_Session.Ui().Invoke([&] { through = true; }); });
    const bool ok = WaitUntil([&] { return through.load(); }, 20000);
    caller.join();
    return ok;
}

// The local date of `t` in the form `format` (strftime).
inline std::string LocalDate(std::time_t t, const char* format)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

}  // namespace guitest
