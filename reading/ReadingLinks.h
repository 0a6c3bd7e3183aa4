#pragma once
// The blocking calls the worker makes into the user interface, apart from
// posted messages (reading/UiLink.h). The worker runs each of them on the
// UI thread through IUiLink::Invoke and waits for it, so implementations
// always run on the UI thread and may show modal windows or touch widgets.

#include <string>

class CArchiveDepthDlg;
class CChooseRecordDlg;

// Message boxes and the two reading dialogs.
class IReadingDialogs {
public:
    virtual ~IReadingDialogs() = default;
    // A modal message box with the CP1251 text, caption "Ostrel" and one OK
    // button; returns 1 (OK) once the operator has closed it.
    virtual int MessageBox(const std::string& text) = 0;
    // Shows the archive-depth dialog over `dlg` (its mode, hour note and
    // maximum set by the caller). True on OK, with dlg.m_nDepth set
    // (1..m_nMaxDepth); false when cancelled.
    virtual bool RunArchiveDepth(CArchiveDepthDlg& dlg) = 0;
    // Shows the record-choice dialog over `dlg` (its headers and count set
    // by the caller). True on OK, with dlg.m_nSel set to the chosen entry's
    // index; false when cancelled.
    virtual bool RunChooseRecord(CChooseRecordDlg& dlg) = 0;
    // The short "done" beep (a modem has connected).
    virtual void Beep() {}
};

// The station-list side the worker writes to: the attempt and result
// columns of the row the last request was built from. The station model of
// the program implements it; the engine calls it through IUiLink::Invoke.
class ITisListLink {
public:
    virtual ~ITisListLink() = default;
    // Writes the group-reading round number into the request row.
    virtual void ShowAttempt() = 0;
    // Writes the request row's result mark ("+", "/\/\" or ":("); `failed`
    // is the session's error or the channel's line error. The implementation
    // looks at the session's m_bDone itself and writes nothing while it is
    // clear (an aborted reading leaves no mark).
    virtual void MarkResult(bool failed) = 0;
};
