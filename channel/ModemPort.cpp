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

}  // namespace

bool CModemPort::HasResultLine(const unsigned char* bytes, int count)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), count > 0 ? static_cast<std::size_t>(count) : 0);
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
        const std::string_view line = text.substr(start, end - start);
        for (const AnswerWord& a : kAnswers)
            if (line.find(a.text) != std::string_view::npos)
                return true;
        start = end + 2;
    }
    return false;
}

CModemPort::CModemPort() { std::memset(&m_Settings, 0, sizeof(m_Settings)); }

bool CModemPort::IsDirectPhone(const char* phone)
{
    return std::strcmp(phone ? phone : "", "0") <= 0;
}

bool CModemPort::IsDirectLine(const PortSettings& settings)
{
    return IsDirectPhone(settings.szPhone) || settings.Net.IsTcp();
}

bool CModemPort::Bypassed() const { return g_bModemBypass != 0 || IsTcp(); }

int CModemPort::Init(const PortSettings& settings)
{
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
    const int got = ReadUntil(answer, sizeof(answer), &HasResultLine);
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
    SetDTR(0);
    SetRTS(0);
    Close();
}
