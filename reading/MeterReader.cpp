/*
 * Shared groundwork for the meter readers: register reads with retries, the interruptible pause
 * between polls, the portable device handshake, and the handing of rows, texts and errors to the
 * session. Bytes come in through the channel, while results leave through the exchange buffer
 * followed by a posted message. The stop flag is polled rather than waited on, so a read already
 * under way finishes before a stop takes effect.
 */
#include "reading/MeterReader.h"

#include <cstdio>
#include <cstring>

#include "channel/ModemPort.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"

CMeterReader::CMeterReader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop)
    : m_pSession(session), m_pChannel(channel), m_pStop(stop), m_UpdValues{0, 0, 0}, m_szSerial{}, m_szObject{}
{
}

void CMeterReader::SetNetAddress(std::int32_t address) { m_pChannel->m_nNetAddr = address; }

void CMeterReader::PostArchive(std::uint32_t count, int newestFirst)
{
    // The comparison is unsigned, so a negative count converted by a caller is refused as well;
    // exactly kMaxArchiveRows still passes.
    if (count > static_cast<std::uint32_t>(kMaxArchiveRows))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%s%u", plat::Cp("Копирование записей: ").c_str(), count);
    SetStatus(text);
    m_pSession->PostArchiveRows(static_cast<int>(count), newestFirst);
}

int CMeterReader::IdentifyUpd()
{
    std::uint8_t reply[22] = {};
    m_pChannel->WriteByte('U');
    m_pChannel->SetTimeouts(0);
    // The reply is binary: read by count and time-outs only.
    int n = m_pChannel->ReadExact(reply, 22);
    if (n != 16 && n != 22) {
        ShowError(plat::Cp("Ошибочный ответ УПД"));
        return kUpdFailed;
    }
    if (reply[0] != 'U') {
        ShowError(plat::Cp("Ошибочный идентификатор"));
        return kUpdFailed;
    }
    // The last byte is the sum of all bytes before it, modulo 256: a sum of 0x1F0 must arrive as
    // 0xF0.
    std::uint8_t sum = 0;
    for (int i = 0; i < n - 1; ++i)
        sum = static_cast<std::uint8_t>(sum + reply[i]);
    if (sum != reply[n - 1]) {
        ShowError(plat::Cp("Ошибка контрольной суммы"));
        return kUpdFailed;
    }
    // Both layouts start the three counters at byte 9, low byte first: four bytes each end at byte
    // 20, two bytes each at byte 14, just before the checksum.
    if (n == 22) {
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* p = reply + 9 + 4 * k;
            m_UpdValues[k] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                             std::uint32_t(p[3]) << 24;
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* p = reply + 9 + 2 * k;
            // The short reply carries only the low halves; the high halves keep what was there
            // before, so 0x00012345 with bytes 10 00 becomes 0x00010010.
            m_UpdValues[k] = (m_UpdValues[k] & 0xFFFF0000u) | std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        }
    }
    return reply[2];
}

int CMeterReader::Parse2Digits(const char* text)
{
    char two[3] = {};
    if (text) {
        two[0] = text[0];
        // The second character is read only when the first is not the terminator, so an empty text
        // is never overrun.
        if (two[0])
            two[1] = text[1];
    }
    return plat::LeadingInt(two);
}

// A null flag pointer means the reading cannot be stopped.
bool CMeterReader::IsStopped() const { return m_pStop && m_pStop->load() != 0; }

int CMeterReader::ReadRegisters(int address, int first, int count, std::uint8_t* out)
{
    return m_pChannel->ReadRegisters(address, first, count, out);
}

CMeterReader::ReadResult CMeterReader::ReadTries(int address, int first, int count, std::uint8_t* out,
                                                 int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        if (IsStopped())
            return ReadResult::Stopped;
        if (ReadRegisters(address, first, count, out))
            return ReadResult::Ok;
    }
    // A stop during the last failed attempt counts as Stopped, so callers do not take it for a
    // silent meter.
    return IsStopped() ? ReadResult::Stopped : ReadResult::Failed;
}

bool CMeterReader::PollPause()
{
    // A cycle time of 5 gives 30 steps, about 3 seconds; 2 or less gives no pause, only the final
    // stop test.
    const int steps = m_pSession->m_nCycleTime.load() * 10 - 20;
    for (int i = 0; i < steps; ++i) {
        if (IsStopped())
            return false;
        plat::SleepMs(100);
    }
    return !IsStopped();
}

void CMeterReader::Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
{
    m_pSession->Post(message, wParam, lParam);
}

void CMeterReader::PostText(unsigned message, const std::string& text, std::intptr_t lParam)
{
    m_pSession->Post(message, 0, lParam, text);
}

void CMeterReader::DeliverRow(const ReportRecord& row)
{
    // The row goes in before the message, so the receiver finds it there.
    Exchange().PutRecord(row);
    Post(WM_CURRENT_RECORD);
}

CExchangeBuffer& CMeterReader::Exchange() const { return m_pSession->Exchange(); }

void CMeterReader::ShowError(const std::string& text)
{
    m_pSession->ShowError(text);
    // A reading that failed ends on its error: "Готово" in the status bar
    // would tell the operator that it went well. A reading the operator
    // stopped ends as every stopped reading does, without the error the
    // stop brought about (and without its box, see CReadSession::ShowError).
    if (!IsStopped())
        m_pSession->SetEndStatus(text);
}

void CMeterReader::SetStatus(const std::string& text) { m_pSession->SetStatus(text); }

bool CMeterReader::RefuseUpdMode()
{
    if (!m_pSession->m_bUpdMode.load())
        return false;
    ShowError(plat::Cp("УПД не поддерживает этот прибор!"));
    return true;
}

bool CMeterReader::LineHasGone()
{
    if (!m_pChannel->IsLineGone())
        return false;
    ShowError(plat::Cp("Нет ответа от ТИС"));
    return true;
}
