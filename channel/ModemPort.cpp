#include "channel/ModemPort.h"

#include <cstring>
#include <string_view>

#include "platform/Clock.h"
#include "platform/CodePage.h"

std::atomic<int> g_bModemBypass{0};

namespace {

struct AnswerWord {
    const char* text;
    int code;
};

// Searched in this order; the first found anywhere in the answer wins.
constexpr AnswerWord kAnswers[] = {
    {"OK", CModemPort::kOk},          {"NO CARRIER", CModemPort::kNoCarrier},
    {"CONNECT", CModemPort::kConnect}, {"CARRIER", CModemPort::kConnect},
    {"NO DIALTONE", CModemPort::kNoDialtone}, {"BUSY", CModemPort::kBusy},
    {"ERROR", CModemPort::kError},    {"NO ANSWER", CModemPort::kNoAnswer},
};

// The result lines that end a modem's answer. CONNECT may carry the speed
// and more ("CONNECT 9600", "CONNECT 9600/ARQ").
constexpr const char* kFinalResults[] = {"OK", "CONNECT", "NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER", "ERROR"};

// What a modem with extended result codes reports while a call is being set
// up, before its result: "CARRIER 9600", "PROTOCOL: LAPM",
// "COMPRESSION: V42BIS".
constexpr const char* kProgressLines[] = {"CARRIER", "PROTOCOL:", "COMPRESSION:"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of an answer as the modem meant it: without the blanks around it
// and without an echoed command before a lone CR.
std::string_view Bare(std::string_view line)
{
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    const std::size_t cr = line.rfind('\r');
    if (cr != std::string_view::npos)
        line.remove_prefix(cr + 1);
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    return line;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `line` is `word`, or `word` followed by something that is not a letter
// (a speed, "/ARQ"): "CONNECT 9600" is CONNECT, "CONNECTING" is not.
bool StartsWithWord(std::string_view line, std::string_view word)
{
    return line.substr(0, word.size()) == word && (line.size() == word.size() || !IsLetter(line[word.size()]));
}

// Calls `seen` with each complete line (ended by CR LF) of the bytes, made
// bare, until it returns true; whether it did.
template <class Seen>
bool AnyLine(const unsigned char* bytes, int count, Seen seen)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), count > 0 ? static_cast<std::size_t>(count) : 0);
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
        if (seen(Bare(text.substr(start, end - start))))
            return true;
        start = end + 2;
    }
    return false;
}

bool IsFinalLine(std::string_view line)
{
    for (const char* word : kFinalResults)
        if (StartsWithWord(line, word))
            return true;
    return false;
}

bool IsProgressLine(std::string_view line)
{
    for (const char* word : kProgressLines)
        if (StartsWithWord(line, word))
            return true;
    return false;
}

}  // namespace

bool CModemPort::HasResultLine(const unsigned char* bytes, int count)
{
    return AnyLine(bytes, count, IsFinalLine);
}

bool CModemPort::IsCallInProgress(const unsigned char* bytes, int count)
{
    return AnyLine(bytes, count, IsProgressLine) && !HasResultLine(bytes, count);
}

// Zeroed settings have an empty telephone text, so Dial without a number before Init counts as a
// direct line.
CModemPort::CModemPort() { std::memset(&m_Settings, 0, sizeof(m_Settings)); }

bool CModemPort::IsDirectPhone(const char* phone)
{
    // The comparison is by bytes, not by value: "0", "" and "+7" are direct, while "00" and "8123"
    // are dialled. A null pointer counts as empty.
    return std::strcmp(phone ? phone : "", "0") <= 0;
}

bool CModemPort::IsDirectLine(const PortSettings& settings)
{
    return IsDirectPhone(settings.szPhone) || settings.Net.IsTcp();
}

bool CModemPort::Bypassed() const { return g_bModemBypass != 0 || IsTcp(); }

int CModemPort::Init(const PortSettings& settings)
{
    // Set first, so that each early return leaves the error standing.
    m_bLineError = 1;
    if (!Open(settings))
        return 0;
    m_Settings = settings;
    if (IsDirectLine(settings)) {
        g_bModemBypass = 1;
    } else {
        g_bModemBypass = 0;
        SetDTR(1);
        SetRTS(1);
        plat::SleepMs(500);
        // E0 turns the echo off, so the answer does not contain the command; Q0 turns result codes
        // on, without which ReadAnswer would find nothing. ReadAnswer gives 1 for any text, so
        // only silence fails here.
        SendCommand("ATE0Q0\r");
        if (!ReadAnswer())
            return 0;
        SendCommand(m_Settings.szModemInit);
        SendCommand("\r");
        if (!ReadAnswer())
            return 0;
    }
    m_bLineError = 0;
    return 1;
}

int CModemPort::SendCommand(const char* text)
{
    PurgeTx();
    PurgeRx();
    m_bLineError = 1;
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    // Null or empty text writes nothing and leaves the line error set.
    if (Write(text, length) <= 0)
        return 0;
    plat::SleepMs(100);
    m_bLineError = 0;
    return 1;
}

int CModemPort::Dial(const char* phone)
{
    m_bLineError = 0;
    const char* number = phone ? phone : m_Settings.szPhone;
    if (IsDirectPhone(number) || IsTcp()) {
        g_bModemBypass = 1;
        return 1;
    }
    g_bModemBypass = 0;
    // The modem's reply is not awaited here; ReadAnswer must follow to learn how the call went.
    SendCommand(std::string("ATDP") + number + "\r");
    return 1;
}

int CModemPort::ReadAnswer()
{
    if (Bypassed()) {
        m_bLineError = 0;
        m_nResult = kConnect;
        m_bConnected = 1;
        return 1;
    }
    m_bLineError = 1;
    SetTimeouts(5);
    char answer[256];
    int got = ReadUntil(answer, sizeof(answer), &HasResultLine);
    // The line's time-outs may end a read between the progress lines of a
    // call and its result. The answer is read on while the modem goes on
    // talking: the meter exchange that follows a connection must not begin
    // while the modem is still setting the call up (a byte from the line
    // would drop the call), nor find the rest of the modem's answer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(answer);
    while (got > 0 && got < static_cast<int>(sizeof(answer)) && IsCallInProgress(bytes, got)) {
        const int more = ReadUntil(answer + got, static_cast<int>(sizeof(answer)) - got, &HasResultLine);
        if (more <= 0)
            break;
        got += more;
    }
    if (got <= 0)
        return 0;
    m_strAnswer.assign(answer, static_cast<size_t>(got));
    m_nResult = kUnknown;
    for (const AnswerWord& a : kAnswers) {
        if (m_strAnswer.find(a.text) != std::string::npos) {
            m_nResult = a.code;
            break;
        }
    }
    if (m_nResult == kConnect)
        m_bConnected = 1;
    m_bLineError = (m_bConnected || m_nResult == kOk || m_nResult == kError) ? 0 : 1;
    return 1;
}

std::string CModemPort::GetResultText()
{
    if (Bypassed())
        return ">>>>BYPASS<<<<";
    // The error is derived afresh from the code, so this call can change it: ReadAnswer clears it
    // for kError, and here it is set again.
    m_bLineError = 0;
    switch (m_nResult) {
    case kOk: return "OK";
    case kConnect: return plat::Cp("Успешное соединение");
    case kNoCarrier: m_bLineError = 1; return plat::Cp("Нет несущей");
    case kNoDialtone: m_bLineError = 1; return plat::Cp("Нет сигнала от АТС");
    case kBusy: m_bLineError = 1; return plat::Cp("Номер занят");
    case kError: m_bLineError = 1; return plat::Cp("Ошибка модема");
    case kNoAnswer: m_bLineError = 1; return plat::Cp("Нет ответа");
    default: return plat::Cp("Неопознанный ответ модема: ") + m_strAnswer;
    }
}

int CModemPort::Escape()
{
    if (Bypassed())
        return 1;  // no modem on the line: "+++" would go to the meter
    PurgeTx();
    PurgeRx();
    // A modem takes "+++" as an escape only with silence around it; otherwise the pluses pass as
    // data.
    plat::SleepMs(1000);
    for (int i = 0; i < 3; ++i) {
        if (!WriteByte('+'))
            return 0;
    }
    // The silence after "+++" counts from when the pluses have left the port,
    // not from when they were queued for it.
    if (m_hPort.IsOpen())
        m_hPort.Drain();
    plat::SleepMs(1000);
    return 1;
}

int CModemPort::HangUp()
{
    if (!Bypassed()) {
        SendCommand("ATH0\r");
        plat::SleepMs(500);
    }
    return ReadAnswer();
}

void CModemPort::Off()
{
    m_bConnected = 0;
    // The control lines go down before Close, because SetDTR and SetRTS do nothing on a stopped
    // channel.
    SetDTR(0);
    SetRTS(0);
    Close();
}
