/*
 * Polls two registers of a meter in turn and sends each pair of answers to the user interface as
 * one row. ReadCurrent and ReadTotals hand Poll their register numbers and the function that
 * builds the row; Poll owns the loop, the retries and the ways out. The archive operations read
 * nothing and just leave an end text in the session.
 */
#include "reading/Qrn01Reader.h"

#include <cstdio>
#include <cstring>

#include "channel/ModemPort.h"
#include "platform/CodePage.h"
#include "reading/ReadSession.h"

float FloatFromBytes(const std::uint8_t* d)
{
    // Shifts make the result independent of the machine's byte order, and memcpy moves the bits
    // without breaking the aliasing rules. Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    const std::uint32_t bits = std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 |
                               std::uint32_t(d[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

ReportRecord CQrn01Reader::CurrentRow(const std::uint8_t clock[4], const std::uint8_t value[4])
{
    ReportRecord row;
    row.Clear();
    row.fValue[0] = FloatFromBytes(value);
    row.bySecond = static_cast<std::uint8_t>(BcdToBin(clock[0]));
    row.byMinute = static_cast<std::uint8_t>(BcdToBin(clock[1]));
    row.byHour = static_cast<std::uint8_t>(BcdToBin(clock[2]));
    return row;
}

ReportRecord CQrn01Reader::TotalsRow(const std::uint8_t runTime[4], const std::uint8_t total[4])
{
    ReportRecord row;
    row.Clear();
    // The 16-bit hour count is split into hours of the day, days modulo 100 and hundreds of days.
    // 5000 hours give byHour 8, bySecond 8 and byAux 2: 208 days and 8 hours. The highest count,
    // 65535, gives byAux 27.
    const unsigned hours = runTime[2] + 256u * runTime[3];
    row.fValue[0] = FloatFromBytes(total);
    row.bySecond = static_cast<std::uint8_t>((hours / 24) % 100);
    row.byMinute = runTime[1];
    row.byHour = static_cast<std::uint8_t>(hours % 24);
    row.byAux = static_cast<std::uint8_t>(hours / 2400);
    return row;
}

void CQrn01Reader::ReadCurrent() { Poll(129, 112, &CQrn01Reader::CurrentRow); }

void CQrn01Reader::ReadTotals() { Poll(125, 120, &CQrn01Reader::TotalsRow); }

void CQrn01Reader::Poll(int firstRegister, int secondRegister,
                        ReportRecord (*build)(const std::uint8_t*, const std::uint8_t*))
{
    if (RefuseUpdMode())
        return;
    // The meter gives no serial number: the station's identifier stands in.
    std::memset(m_szSerial, 0, sizeof m_szSerial);
    std::snprintf(m_szSerial, sizeof m_szSerial, "%06d", static_cast<int>(m_pSession->m_Request.nTisId));
    PostText(WM_DEVICE_SERIAL, m_szSerial);

    const int address = m_pChannel->m_nNetAddr;
    for (;;) {
        if (IsStopped())
            return;
        std::uint8_t first[4] = {};
        std::uint8_t second[4] = {};
        ReadResult r = ReadTries(address, firstRegister, 2, first, kAttempts);
        // The second register is read just when the first one answered, so the checks below cover
        // both and no half-filled row is delivered.
        if (r == ReadResult::Ok)
            r = ReadTries(address, secondRegister, 2, second, kAttempts);
        if (r == ReadResult::Stopped)
            return;
        if (r == ReadResult::Failed) {
            ShowError(plat::Cp("Нет ответа от ТИС"));
            return;
        }
        DeliverRow(build(first, second));
        if (!PollPause())
            return;
    }
}

void CQrn01Reader::ReadDays() { NoArchive(); }

void CQrn01Reader::ReadHours() { NoArchive(); }

void CQrn01Reader::NoArchive()
{
    // The meter keeps no archive that is read: the reading says so instead
    // of ending on "Готово" over an empty report.
    if (!RefuseUpdMode())
        m_pSession->SetEndStatus(plat::Cp("КРН-01 не хранит суточных и часовых архивов"));
}
