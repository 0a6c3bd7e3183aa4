/*
 * Reads current values, totals and the day and hour archives of a meter through its registers.
 * Each operation begins with Start, which yields an address only after the meter has given its
 * serial number. Current values and totals share the loop in Poll, which runs until a stop or a
 * failed read. The archives share ReadArchive: it reads the wrap state and the write pointer, has
 * WalkOrder list the record numbers from newest to oldest, and turns each record into a row with
 * RecordRow. The rows collect in the exchange buffer and are posted together at the end.
 */
#include "reading/Qrn01IReader.h"

#include <cstdio>
#include <cstring>

#include "channel/ModemPort.h"
#include "platform/CodePage.h"
#include "reading/ArchiveWalk.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Qrn01Reader.h"
#include "reading/ReadSession.h"

namespace {
constexpr int kSerialReg = 196;
constexpr int kClockReg = 129;
constexpr int kValueReg = 112;
constexpr int kRunTimeReg = 124;
constexpr int kTotalReg = 120;
constexpr int kInstallDateReg = 192;
constexpr int kArchiveStateReg = 180;
}  // namespace

const CQrn01IReader::Ring CQrn01IReader::kDayRing{72, 7456, 178, 0x8000, true, true};
const CQrn01IReader::Ring CQrn01IReader::kHourRing{720, 256, 176, 0xC000, false, false};

bool CQrn01IReader::ReadSerial(int address)
{
    // The old serial is cleared first, so a failed read does not leave the previous meter's number
    // behind.
    m_nSerial = 0;
    std::memset(m_szSerial, 0, sizeof m_szSerial);
    std::uint8_t d[4] = {};
    if (ReadTries(address, kSerialReg, 2, d, kAttempts) != ReadResult::Ok)
        return false;
    m_nSerial = static_cast<std::int32_t>(std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 |
                                          std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24);
    // Padded to at least six digits: 1234 becomes "001234".
    std::snprintf(m_szSerial, sizeof m_szSerial, "%06d", static_cast<int>(m_nSerial));
    return true;
}

bool CQrn01IReader::Identify(int address)
{
    if (!ReadSerial(address)) {
        // A serial the meter did not give must not replace the station's
        // identifier, so nothing is posted.
        if (!IsStopped())
            ShowError(plat::Cp("Нет ответа от ТИС"));
        return false;
    }
    PostText(WM_DEVICE_SERIAL, m_szSerial);
    return true;
}

// Returns the address to read from, or 0 when the operation must end. The error, if there was one,
// has been shown by then, so callers just return.
int CQrn01IReader::Start()
{
    if (RefuseUpdMode())
        return 0;
    const int address = m_pChannel->m_nNetAddr;
    if (address == 0) {
        // Without an address no meter answers; say so rather than end the
        // reading as if it had succeeded.
        ShowError(plat::Cp("Не задан сетевой адрес ТИС"));
        return 0;
    }
    return Identify(address) ? address : 0;
}

bool CQrn01IReader::Read(int address, int first, int count, std::uint8_t* out)
{
    const ReadResult r = ReadTries(address, first, count, out, kAttempts);
    // Only a real failure is reported; after a stop the result is false as well, but without an
    // error box.
    if (r == ReadResult::Failed)
        ShowError(plat::Cp("Нет ответа от ТИС"));
    return r == ReadResult::Ok;
}

ReportRecord CQrn01IReader::CurrentRow(const std::uint8_t clock[4], const std::uint8_t value[4])
{
    return CQrn01Reader::CurrentRow(clock, value);
}

ReportRecord CQrn01IReader::TotalsRow(const std::uint8_t runTime[4], const std::uint8_t total[4])
{
    ReportRecord row;
    row.Clear();
    // The run time is a 16-bit count of hours, low byte first.
    const unsigned hours = runTime[2] + 256u * runTime[3];
    row.fValue[0] = FloatFromBytes(total);
    // The whole days are split in two: bySecond takes the last two digits and byAux the hundreds.
    // 5000 hours are 208 days, stored as 8 and 2. byHour and byDay hold the raw low and high bytes
    // of the hour count, here 136 and 19.
    row.bySecond = static_cast<std::uint8_t>((hours / 24) % 100);
    row.byMinute = runTime[1];
    row.byHour = runTime[2];
    row.byAux = static_cast<std::uint8_t>(hours / 2400);
    row.byDay = runTime[3];
    return row;
}

std::intptr_t CQrn01IReader::InstallDate(const std::uint8_t d[4])
{
    // Packs three BCD bytes with d[0] highest: 15, 7, 23 becomes 0x150723. Each byte must be below
    // 100 for BinToBcd to give two valid digits.
    return std::intptr_t(BinToBcd(d[2])) + 256 * std::intptr_t(BinToBcd(d[1])) +
           65536 * std::intptr_t(BinToBcd(d[0]));
}

void CQrn01IReader::ReadCurrent() { Poll(false); }

void CQrn01IReader::ReadTotals() { Poll(true); }

void CQrn01IReader::Poll(bool totals)
{
    const int address = Start();
    if (!address)
        return;
    for (;;) {
        if (IsStopped())
            return;
        std::uint8_t a[4] = {}, b[4] = {}, date[4] = {};
        ReportRecord row;
        // All three reads must succeed before anything is posted, so a poll that fails halfway
        // delivers neither a date nor a row.
        if (totals) {
            if (!Read(address, kRunTimeReg, 2, a) || !Read(address, kInstallDateReg, 2, date) ||
                !Read(address, kTotalReg, 2, b))
                return;
            row = TotalsRow(a, b);
        } else {
            if (!Read(address, kClockReg, 2, a) || !Read(address, kValueReg, 2, b) ||
                !Read(address, kInstallDateReg, 2, date))
                return;
            row = CurrentRow(a, b);
        }
        Post(WM_INSTALL_DATE, InstallDate(date));
        DeliverRow(row);
        if (!PollPause())
            return;
    }
}

std::vector<int> CQrn01IReader::WalkOrder(const Ring& ring, int pointer, bool wrapped, bool* valid)
{
    std::vector<int> order;
    const int offset = pointer - ring.nBase;
    // An offset of exactly 10 * nRecords is accepted: it stands just behind the last record, which
    // is then the newest.
    const bool inside = offset >= 0 && offset <= 10 * ring.nRecords;
    if (valid)
        *valid = inside;
    if (!inside)
        return order;
    // The record that will be written next; the newest is the one before it.
    const int next = offset / 10;
    // Before the ring has wrapped, only the records below the pointer have been written;
    // afterwards every slot holds one.
    const int count = wrapped ? ring.nRecords : std::min(next, ring.nRecords);
    order.reserve(count);
    for (int k = 1; k <= count; ++k) {
        // The second addition of nRecords brings negative remainders back into the ring. With 72
        // records and next at 3, a wrapped ring gives 2, 1, 0, 71 and so on down to 3; an
        // unwrapped one gives 2, 1, 0.
        const int index = ((next - k) % ring.nRecords + ring.nRecords) % ring.nRecords;
        order.push_back(index);
    }
    return order;
}

// Returns false when the date bytes are out of range. By then row already holds fValue[0], so the
// caller has to clear it before using the slot again.
bool CQrn01IReader::RecordRow(const Ring& ring, const std::uint8_t r[10], ReportRecord& row)
{
    row.Clear();
    row.fValue[0] = FloatFromBytes(r);
    if (ring.bDays) {
        // In day records the year, month and day stand in bytes 7 to 9; in hour records they stand
        // one byte earlier and the hour follows in byte 9.
        if (r[7] == 0xFF || r[9] < 1 || r[9] > 31 || r[8] < 1 || r[8] > 12 || r[7] >= 100)
            return false;
        row.fValue[1] = r[6];
        row.fValue[46] = static_cast<float>(r[4] + 256 * r[5]);
        row.byDay = r[9];
        row.byMonth = r[8];
        row.byYear = r[7];
    } else {
        if (r[6] == 0xFF || r[8] < 1 || r[8] > 31 || r[7] < 1 || r[7] > 12 || r[6] >= 100)
            return false;
        row.fValue[1] = r[5];
        // The remainder keeps the value within 0 to 60.
        row.fValue[46] = static_cast<float>(r[4] % 61);
        // The stored hour is shifted by one, so 0 becomes 1 and 23 becomes 24.
        row.byHour = static_cast<std::uint8_t>(r[9] + 1);
        row.byDay = r[8];
        row.byMonth = r[7];
        row.byYear = r[6];
    }
    row.byCentury = 20;
    return true;
}

void CQrn01IReader::ReadDays() { ReadArchive(kDayRing); }

void CQrn01IReader::ReadHours() { ReadArchive(kHourRing); }

void CQrn01IReader::ReadArchive(const Ring& ring)
{
    const int address = Start();
    if (!address)
        return;
    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();

    std::uint8_t date[4] = {};
    if (!Read(address, kInstallDateReg, 2, date))
        return;
    Post(WM_INSTALL_DATE, InstallDate(date));
    std::uint8_t state[2] = {};
    if (!Read(address, kArchiveStateReg, 1, state))
        return;
    // Both rings share one state byte, each using its own half; any set bit in that half means the
    // ring has wrapped.
    const bool wrapped = ring.bHighWrapBits ? (state[0] & 0xF0) != 0 : (state[0] & 0x0F) != 0;
    std::uint8_t ptr[2] = {};
    if (!Read(address, ring.nPointerReg, 1, ptr))
        return;
    const int pointer = ptr[0] + 256 * ptr[1];

    bool valid = false;
    const std::vector<int> order = WalkOrder(ring, pointer, wrapped, &valid);
    if (!valid) {
        // A pointer outside its ring would send the walk to records that
        // do not exist.
        ShowError(plat::Cp("Неверный указатель архива прибора"));
        return;
    }

    // With an empty ring the loop body does not run, so the percentage never divides by zero, and
    // an archive of zero rows is posted.
    const int total = static_cast<int>(order.size());
    const char* progress = ring.bDays ? "Прочитано суточных записей: %d из %d (%d%%)"
                                      : "Прочитано часовых записей: %d из %d (%d%%)";
    const std::string progressFormat = plat::Cp(progress);
    const std::string missedFormat = plat::Cp("Нет ответа на запрос записи %d");
    CArchiveWalk walk(total);
    bool stopped = false;
    int rows = 0;
    for (int index : order) {
        // rows is also the index of the next free slot, so this test keeps the writes inside the
        // archive area.
        if (rows >= kMaxArchiveRows)
            break;
        // Six registers make 12 bytes, of which RecordRow uses the first 10.
        std::uint8_t record[12] = {};
        // Consecutive records are one register address apart, although each read returns six
        // registers.
        const ReadResult r = ReadTries(address, ring.nRecordReg + index, 6, record, kAttempts);
        // The flag is tested even after a successful read, so a record that arrives together with
        // the stop is left out.
        if (r == ReadResult::Stopped || IsStopped()) {
            stopped = true;
            break;
        }
        char text[128];
        if (r == ReadResult::Failed) {
            std::snprintf(text, sizeof text, missedFormat.c_str(), index);
            SetStatus(text);
        } else if (RecordRow(ring, record, exchange.m_Archive[rows])) {
            ++rows;
        } else {
            // rows does not advance here, so the next valid record takes this slot and the archive
            // has no gaps.
            exchange.m_Archive[rows].Clear();
        }
        // Only accepted rows count: 18 of 72 shows 25%, and a walk with missed or rejected records
        // ends below 100%.
        std::snprintf(text, sizeof text, progressFormat.c_str(), rows, total, rows * 100 / total);
        SetStatus(text);
        // A record with a bad date still counts as an answer, because what is noted is whether the
        // read succeeded.
        if (!walk.Note(r == ReadResult::Ok))
            break;  // the meter has fallen silent
    }
    // Rows gathered before a stop or a silent meter are still delivered, newest first as WalkOrder
    // listed them.
    PostArchive(static_cast<std::uint32_t>(rows), 1);
    if (!stopped)
        walk.Finish(*m_pSession);
}
