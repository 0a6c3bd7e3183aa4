#pragma once
// The reading session: runs one request at a time on the worker thread. It
// owns the channel and one reader per meter family, holds the request being
// run and the reading options, opens the channel (or dials the modem),
// picks the reader by the device type code and afterwards closes the channel
// unless a modem connection is to stay up. It also holds the automatic-mode
// and group-reading state that the main window and the station list share
// with the worker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "channel/ModemPort.h"
#include "reading/Records.h"

class CMeterReader;
class CExchangeBuffer;
class CArchiveDepthDlg;
class CChooseRecordDlg;
class IUiLink;
class IReadingDialogs;
class ITisListLink;

// The device type code of the request being read (set before each reading).
extern std::atomic<std::int32_t> g_nCurDeviceType;

class CReadSession {
public:
    // `stop` is the engine's stop flag; the links must outlive the session.
    CReadSession(IUiLink& ui, IReadingDialogs& dialogs, CExchangeBuffer& exchange,
                 const std::atomic<std::int32_t>* stop);
    virtual ~CReadSession();
    CReadSession(const CReadSession&) = delete;
    CReadSession& operator=(const CReadSession&) = delete;

    // Worker thread, once when the worker starts: [COMMON] CycleTime from
    // m_szIniPath, the readers' settings, the waiting and done bytes cleared,
    // automatic depth 5 and automatic hang-up on.
    virtual void Init();
    // The four readings of the request in m_Request.
    virtual void ReadCurrent();
    virtual void ReadTotals();
    virtual void ReadDays();
    virtual void ReadHours();
    // Initialises the modem and dials; 1 once connected.
    virtual int Connect();
    // Marks the result in the station list and hangs the line up.
    virtual void HangUp();

    // The channel's line state (the engine copies it every pass). The line
    // error is atomic: the engine's connect request clears it on the UI thread.
    virtual int IsConnected();
    virtual int GetLineError();
    virtual void ClearLineError();
    virtual void SetLineError();
    // UI thread: the stop command's abort of a transfer in progress.
    virtual void AbortChannel();
    // UI thread, when the next request is set after a stop (the worker runs
    // nothing then): the channel's stop flag is cleared.
    virtual void ResumeChannel();

    // Status text: keeps at most 99 characters in m_szStatus and posts
    // WM_STATUS_TEXT with its own copy.
    void SetStatus(const std::string& text);
    // Worker thread: the status the reading in progress ends on instead of
    // "Готово" (a reading that failed part-way says what it missed).
    void SetEndStatus(const std::string& text) { m_strEndStatus = text; }
    // Error box captioned "Ostrel" (none while m_bQuiet is set, and none
    // once the operator has stopped the reading); marks the session failed.
    // Returns the box's result (0 when none was shown).
    int ShowError(const std::string& text);
    // True once the operator has asked to stop (read afresh every time).
    bool IsStopped() const;
    // A message box for the operator that is no error (none while m_bQuiet
    // is set); the session's error flag stays as it is.
    int ShowMessage(const std::string& text);
    // The two reading dialogs, run on the UI thread while the worker waits.
    bool RunArchiveDepth(CArchiveDepthDlg& dlg);
    bool RunChooseRecord(CChooseRecordDlg& dlg);
    // Posts a message to the main window (copies are owned by the message).
    void Post(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0,
              std::string text = {});
    void PostArchiveRows(int count, int newestFirst);

    // The station list the worker writes its attempt and result marks to
    // (null until the main window publishes it). Calls run on the UI thread.
    void SetTisList(ITisListLink* list) { m_pTisList.store(list); }
    void CallMarkResult(bool failed);
    void CallShowAttempt();

    // The reader slot of a family (null for the codes without a reader).
    // Later readers are put into their slot in the constructor.
    std::unique_ptr<CMeterReader>* ReaderSlot(DeviceFamily family);

    CExchangeBuffer& Exchange() { return m_Exchange; }
    IUiLink& Ui() { return m_Ui; }
    const std::atomic<std::int32_t>* StopFlag() const { return m_pStop; }

    // Fields shared with the UI thread are atomic.
    char m_szIniPath[256] = {};
    std::atomic<std::int32_t> m_bUpdMode{0};
    std::atomic<std::int32_t> m_bAutoDial{0};
    std::atomic<std::int32_t> m_bRunTimeFromHours{1};
    std::atomic<std::int32_t> m_nCycleTime{10};
    TisRequest m_Request{};  // written by the engine only while no request is pending
    std::atomic<std::int32_t> m_bRead128{0};
    CModemPort m_Channel;
    std::unique_ptr<CMeterReader> m_pKalvo1Reader;
    std::unique_ptr<CMeterReader> m_pKalvo2Reader;
    std::unique_ptr<CMeterReader> m_pKalvo3Reader;
    std::unique_ptr<CMeterReader> m_pQrn01Reader;
    std::unique_ptr<CMeterReader> m_pQrn01IReader;
    std::unique_ptr<CMeterReader> m_pOrk714Reader;
    const std::atomic<std::int32_t>* m_pStop;
    char m_szStatus[100] = {};
    std::atomic<std::int32_t> m_nUpdBaudRate{38400};
    std::atomic<std::int32_t> m_nUpdPort{2};
    std::atomic<std::uint8_t> m_bError{0};
    std::atomic<std::uint8_t> m_bWaitCurrent{0};
    std::atomic<std::uint8_t> m_bWaitTotals{0};
    std::atomic<std::uint8_t> m_bWaitDays{0};
    std::atomic<std::uint8_t> m_bWaitHours{0};
    std::atomic<std::uint8_t> m_bDone{0};
    std::atomic<std::uint8_t> m_bGroupStarted{0};
    std::atomic<std::uint8_t> m_bHangUpSent{0};
    std::atomic<std::uint8_t> m_bGroupPoll{0};
    std::atomic<std::uint8_t> m_bQuiet{0};
    std::atomic<std::uint8_t> m_bGroupOver{0};
    std::atomic<std::uint8_t> m_bAutoMode{0};
    // Start with the values the worker's start gives them, so that the
    // automatic-mode dialog opened before the worker has started shows them.
    std::atomic<std::uint8_t> m_bAutoHangUp{1};
    std::atomic<std::int32_t> m_nAutoDepth{5};

protected:
    // The steps every reading shares around its reader operation.
    using ReaderOp = void (CMeterReader::*)();
    void RunReading(ReaderOp op, bool days);
    void ClearWaiting();
    // The "connected" beep, on the UI thread.
    void Beep();

private:
    IUiLink& m_Ui;
    IReadingDialogs& m_Dialogs;
    CExchangeBuffer& m_Exchange;
    std::atomic<ITisListLink*> m_pTisList{nullptr};
    std::string m_strEndStatus;  // worker thread only
};
