#include "reading/ReadSession.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo1Reader.h"
#include "reading/Kalvo2Reader.h"
#include "reading/Kalvo3Reader.h"
#include "reading/MeterReader.h"
#include "reading/Ork714Reader.h"
#include "reading/Qrn01IReader.h"
#include "reading/Qrn01Reader.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

std::atomic<std::int32_t> g_nCurDeviceType{0};

namespace {

// The slot of a family whose reader is not part of the program yet: every
// operation says so in an error box and reads nothing.
class CMissingReader : public CMeterReader {
public:
    using CMeterReader::CMeterReader;
    void ReadCurrent() override { Refuse(); }
    void ReadTotals() override { Refuse(); }
    void ReadDays() override { Refuse(); }
    void ReadHours() override { Refuse(); }

private:
    void Refuse() { ShowError(plat::Cp("Чтение приборов этого типа не поддерживается")); }
};

}  // namespace

CReadSession::CReadSession(IUiLink& ui, IReadingDialogs& dialogs, CExchangeBuffer& exchange,
                           const std::atomic<std::int32_t>* stop)
    : m_pStop(stop), m_Ui(ui), m_Dialogs(dialogs), m_Exchange(exchange)
{
    m_Request.Port.Net.Clear();
    m_pKalvo1Reader = std::make_unique<CKalvo1Reader>(this, &m_Channel, stop);
    m_pKalvo2Reader = std::make_unique<CKalvo2Reader>(this, &m_Channel, stop);
    m_pKalvo3Reader = std::make_unique<CKalvo3Reader>(this, &m_Channel, stop);
    m_pQrn01Reader = std::make_unique<CQrn01Reader>(this, &m_Channel, stop);
    m_pQrn01IReader = std::make_unique<CQrn01IReader>(this, &m_Channel, stop);
    m_pOrk714Reader = std::make_unique<COrk714Reader>(this, &m_Channel, stop);
}

// The readers were given pointers to this session and its channel, so they are released here,
// while both still exist.
CReadSession::~CReadSession()
{
    m_pKalvo1Reader.reset();
    m_pKalvo2Reader.reset();
    m_pKalvo3Reader.reset();
    m_pQrn01Reader.reset();
    m_pQrn01IReader.reset();
    m_pOrk714Reader.reset();
}

std::unique_ptr<CMeterReader>* CReadSession::ReaderSlot(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Kalvo1: return &m_pKalvo1Reader;
    case DeviceFamily::Kalvo2: return &m_pKalvo2Reader;
    case DeviceFamily::Kalvo3: return &m_pKalvo3Reader;
    case DeviceFamily::Ork714: return &m_pOrk714Reader;
    case DeviceFamily::Krn01i: return &m_pQrn01IReader;
    case DeviceFamily::Krn01: return &m_pQrn01Reader;
    case DeviceFamily::None: break;
    }
    return nullptr;
}

// Runs once on the worker before its first pass. m_szIniPath must be filled by then, which
// CReadEngine::Start does before it makes the thread.
void CReadSession::Init()
{
    const std::string cycle = plat::GetProfileString("COMMON", "CycleTime", "10", 5, m_szIniPath);
    m_nCycleTime.store(plat::LeadingInt(cycle));
    for (auto* slot : {&m_pKalvo1Reader, &m_pKalvo2Reader, &m_pKalvo3Reader, &m_pQrn01Reader,
                       &m_pQrn01IReader, &m_pOrk714Reader})
        if (*slot)
            (*slot)->LoadSettings();
    ClearWaiting();
    m_bDone.store(0);
    m_bHangUpSent.store(0);
    m_nAutoDepth.store(5);
    m_bAutoHangUp.store(1);
}

void CReadSession::ReadCurrent() { RunReading(&CMeterReader::ReadCurrent, false); }
void CReadSession::ReadTotals() { RunReading(&CMeterReader::ReadTotals, false); }
void CReadSession::ReadDays() { RunReading(&CMeterReader::ReadDays, true); }
void CReadSession::ReadHours() { RunReading(&CMeterReader::ReadHours, false); }

void CReadSession::RunReading(ReaderOp op, bool days)
{
    m_strEndStatus.clear();
    if (m_bAutoDial.load() && !m_Channel.IsConnected()) {
        if (!Connect())
            return;
    }
    if (!m_Channel.IsConnected()) {
        if (!m_Channel.Open(m_Request.Port)) {
            const std::string error = plat::Cp(m_Request.Port.Net.IsTcp() ? "Ошибка подключения по TCP протоколу"
                                                                          : "Ошибка открытия COM порта");
            ShowError(error);
            // The status bar says so too, instead of keeping the last
            // reading's "Готово"; not when the operator stopped the reading
            // while it was being opened (the stop ends the connect).
            if (!IsStopped())
                SetStatus(error);
            return;
        }
    }
    if (days)
        m_Channel.m_bRunTimeFromHours = m_bRunTimeFromHours.load();
    const int type = m_Request.nDeviceType;
    g_nCurDeviceType.store(type);
    if (type < 1000)
        return;

    const DeviceFamily family = FamilyOf(type);
    std::unique_ptr<CMeterReader>* slot = ReaderSlot(family);
    if (slot && *slot) {
        CMeterReader& reader = **slot;
        switch (family) {
        case DeviceFamily::Kalvo3:
        case DeviceFamily::Krn01i:
        case DeviceFamily::Krn01:
            reader.SetNetAddress(m_Request.nNetAddress);
            break;
        case DeviceFamily::Ork714:
            reader.SetPortHandle(m_Channel.GetHandle());
            m_Channel.SetTimeouts(0);
            break;
        default:
            break;
        }
        (reader.*op)();
    }

    if (!m_Channel.IsConnected())
        m_Channel.Close();
    SetStatus(m_strEndStatus.empty() ? plat::Cp("Готово") : m_strEndStatus);
    m_strEndStatus.clear();
    // A reading the operator stopped leaves no done mark, so the station
    // list writes no result for it.
    if (!(m_pStop && m_pStop->load()))
        m_bDone.store(1);
}

int CReadSession::Connect()
{
    m_bHangUpSent.store(0);
    m_Channel.ClearLineError();
    // A station reached over TCP is never dialled.
    const bool direct = std::strcmp(m_Request.Port.szPhone, "0") <= 0 || m_Request.Port.Net.IsTcp();
    g_bModemBypass = direct ? 1 : 0;
    SetStatus(plat::Cp("Инициализация модема"));
    if (!m_Channel.Init(m_Request.Port)) {
        ShowError(plat::Cp("Ошибка инициализации модема"));
        m_Channel.Off();
        // Stopped while the modem was set up: the stop aborted it, so the
        // status says what the stop while dialling says.
        SetStatus(plat::Cp(IsStopped() ? "Прервано пользователем" : "Ошибка инициализации модема"));
        m_bError.store(1);
        m_bDone.store(1);
        SetLineError();
        return 0;
    }
    m_Channel.Dial();
    const std::int64_t startMs = plat::NowMs();
    for (;;) {
        if (m_pStop && m_pStop->load()) {
            SetLineError();
            HangUp();
            SetStatus(plat::Cp("Прервано пользователем"));
            return 0;
        }
        plat::SleepMs(200);
        const int seconds = static_cast<int>((plat::NowMs() - startMs) / 1000);
        if (seconds > 120) {
            ShowError(plat::Cp("Истекло время ожидания"));
            SetStatus(plat::Cp("Истекло время ожидания"));
            m_bError.store(1);
            m_bDone.store(1);
            SetLineError();
            // The modem may still be dialling: hang up and close the port,
            // as after a failed dial.
            HangUp();
            return 0;
        }
        char text[64];
        std::snprintf(text, sizeof text, plat::Cp("Соединение %d с").c_str(), seconds);
        SetStatus(text);
        if (!m_Channel.ReadAnswer())
            continue;
        if (m_Channel.GetResult() == 3) {
            Beep();
            plat::SleepMs(200);
            Beep();
            SetStatus(plat::Cp("Успешное соединение"));
            return 1;
        }
        ShowError(m_Channel.GetResultText());
        m_bError.store(1);
        m_bDone.store(1);
        SetLineError();
        HangUp();
        return 0;
    }
}

void CReadSession::HangUp()
{
    // The done flag and the station's mark come before the channel is touched, so the mark
    // reflects the errors of the session that is ending.
    m_bDone.store(1);
    CallMarkResult(m_bError.load() || GetLineError());
    ClearWaiting();
    SetStatus(plat::Cp("Разрыв соединения"));
    m_Channel.Escape();
    m_Channel.HangUp();
    m_Channel.Off();
    SetStatus(plat::Cp("Готово"));
}

int CReadSession::IsConnected() { return m_Channel.IsConnected(); }
int CReadSession::GetLineError() { return m_Channel.GetLineError(); }
void CReadSession::ClearLineError() { m_Channel.ClearLineError(); }
void CReadSession::SetLineError() { m_Channel.m_bLineError = 1; }
void CReadSession::AbortChannel() { m_Channel.Abort(); }

void CReadSession::SetStatus(const std::string& text)
{
    // Longer text is cut to leave room for the terminating zero, and the posted message carries
    // the cut copy.
    const std::size_t n = std::min<std::size_t>(text.size(), sizeof m_szStatus - 1);
    std::memcpy(m_szStatus, text.data(), n);
    m_szStatus[n] = 0;
    Post(WM_STATUS_TEXT, 0, 0, std::string(m_szStatus));
}

bool CReadSession::IsStopped() const { return m_pStop && m_pStop->load() != 0; }

int CReadSession::ShowError(const std::string& text)
{
    m_bError.store(1);
    int result = 0;
    // A reading the operator stopped shows no error box: what failed after
    // the stop (an aborted transfer, a request cut short) is the stop's
    // doing, not the meter's. Everything else is as for a quiet error.
    if (!m_bQuiet.load() && !IsStopped())
        m_Ui.Invoke([&] { result = m_Dialogs.MessageBox(text); });
    if (m_bAutoMode.load())
        ClearWaiting();
    return result;
}

// Unlike ShowError, leaves the error and waiting flags as they are.
int CReadSession::ShowMessage(const std::string& text)
{
    int result = 0;
    if (!m_bQuiet.load())
        m_Ui.Invoke([&] { result = m_Dialogs.MessageBox(text); });
    return result;
}

// Quiet mode does not hold this dialog back; it needs an answer from the operator, and false is
// returned unless the dialog reports success.
bool CReadSession::RunArchiveDepth(CArchiveDepthDlg& dlg)
{
    bool ok = false;
    m_Ui.Invoke([&] { ok = m_Dialogs.RunArchiveDepth(dlg); });
    return ok;
}

bool CReadSession::RunChooseRecord(CChooseRecordDlg& dlg)
{
    bool ok = false;
    m_Ui.Invoke([&] { ok = m_Dialogs.RunChooseRecord(dlg); });
    return ok;
}

void CReadSession::Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam, std::string text)
{
    UiMessage m;
    m.nMessage = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.text = std::move(text);
    m_Ui.Post(std::move(m));
}

// The rows are copied into the message, so the exchange buffer can be refilled while the message
// waits. A count outside 1 to kMaxArchiveRows posts no rows, though wParam still carries the
// count.
void CReadSession::PostArchiveRows(int count, int newestFirst)
{
    UiMessage m;
    m.nMessage = WM_ARCHIVE_RECORDS;
    m.wParam = count;
    m.lParam = newestFirst;
    if (count > 0 && count <= kMaxArchiveRows)
        m.rows.assign(m_Exchange.m_Archive, m_Exchange.m_Archive + count);
    m_Ui.Post(std::move(m));
}

void CReadSession::CallMarkResult(bool failed)
{
    // The pointer is loaded once, so the test and the call use the same list even if SetTisList
    // changes it meanwhile. Without a list nothing is marked.
    if (ITisListLink* list = m_pTisList.load())
        m_Ui.Invoke([&] { list->MarkResult(failed); });
}

void CReadSession::CallShowAttempt()
{
    if (ITisListLink* list = m_pTisList.load())
        m_Ui.Invoke([&] { list->ShowAttempt(); });
}

void CReadSession::ClearWaiting()
{
    m_bWaitCurrent.store(0);
    m_bWaitTotals.store(0);
    m_bWaitDays.store(0);
    m_bWaitHours.store(0);
}

void CReadSession::Beep()
{
    m_Ui.Invoke([&] { m_Dialogs.Beep(); });
}

// Undoes AbortChannel. The engine calls it before it clears the stop flag, while no request is
// pending.
void CReadSession::ResumeChannel() { m_Channel.Resume(); }
