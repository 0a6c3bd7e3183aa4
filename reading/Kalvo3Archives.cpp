// Кальво-3: the day and hour archives, read record by record from the
// newest back, and the daily operating time of old firmware taken from the
// hour records.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "channel/ModemPort.h"
#include "platform/CodePage.h"
#include "reading/ArchiveWalk.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo3Reader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingDialogs.h"

namespace {
// Each archive record has an address of its own, base plus ring index, however many registers are
// then read from it: day record 3 is read at 0x8003.
constexpr int kDayReg = 0x8000;
constexpr int kDayExtraReg = 0x9000;
constexpr int kHourReg = 0xC000;
constexpr int kHourExtraReg = 0xD000;
constexpr int kBlockAReg = 0x0200;
constexpr int kBlockDReg = 0x4000;
// 29 registers are 58 bytes, which fit the 64-byte buffer of the operating-time pass and cover
// bytes 49 to 54, the ones it decodes.
constexpr int kPassRegisters = 29;

// The low byte comes first: 0x34 0x12 gives 0x1234.
unsigned Word(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// Copies the bit pattern unchanged, so the slot may look like any float, even NaN. Whoever uses
// such a slot must take the bytes out again and not calculate with it.
void SetBytes(float& slot, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::uint8_t bytes[4] = {b0, b1, b2, b3};
    std::memcpy(&slot, bytes, 4);
}

// Expects fields already converted from BCD. Each field is checked by itself, so the day limit is
// 31 whatever the month.
bool ValidDate(int day, int month, int year, int century)
{
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year < 100 && (century == 19 || century == 20);
}

// Three values are passed on whatever the format uses. printf ignores surplus arguments, so a text
// with two placeholders is called with a dummy third. Text beyond 127 bytes is cut.
std::string Format(const char* utf8, int a, int b, int c)
{
    char text[128];
    std::snprintf(text, sizeof text, plat::Cp(utf8).c_str(), a, b, c);
    return text;
}

std::string Line(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// The position is where the meter writes next, so the newest record is the one before it. The day
// ring starts at 40, with 52 bytes a record up to version 15 and 54 above. For version 10,
// position 196 gives (196 - 40) / 52 - 1 = 2. Position 40 means the write position is back at the
// start, so the newest record is in the last slot.
int CKalvo3Reader::NewestDay(int version, int position)
{
    const int depth = DayDepthFor(version);
    if (position == 40)
        return depth - 1;
    const int n = (position - 40) / (version > 15 ? 54 : 52) - 1;
    if (n >= depth)
        return -1;
    // A position less than one record past the start would give -1, which callers take for a bad
    // pointer, so it is raised to record 0.
    return std::max(n, 0);
}

// The position needs more than the two pointer bytes, and bit 1 of byte 4 supplies the rest. Its
// weight depends on the version: from 26 on the ring has 1440 records of 56 bytes, 80640 in all,
// which is past 16 bits. With 0x1000 in bytes 0 and 1 and the bit set, version 10 gives 0x9000 and
// version 26 gives 0x11000.
int CKalvo3Reader::HourPosition(int version, const std::uint8_t pointers[6])
{
    int position = static_cast<int>(Word(pointers));
    if (pointers[4] & 0x02)
        position += version < 26 ? 0x8000 : 0x10000;
    return position;
}

// Works as NewestDay does, but the hour ring starts at 0 and its records take 55 bytes up to
// version 15 and 56 above. For version 10, position 110 gives 110 / 55 - 1 = 1.
int CKalvo3Reader::NewestHour(int version, int position)
{
    const int depth = HourDepthFor(version);
    if (position == 0)
        return depth - 1;
    const int n = position / (version > 15 ? 56 : 55) - 1;
    if (n >= depth)
        return -1;
    return std::max(n, 0);
}

std::vector<int> CKalvo3Reader::WalkOrder(int newest, int count, int depth)
{
    std::vector<int> order;
    // The remainder is taken twice because C++ gives a negative one for a negative dividend.
    // Newest 1, count 3 and depth 365 give 1, 0, 364. A newest index raised by a whole depth comes
    // back to the same slots.
    for (int k = 0; k < count; ++k)
        order.push_back(((newest - k) % depth + depth) % depth);
    return order;
}

void CKalvo3Reader::RecordValues(int version, int scheme, bool day, const std::uint8_t* r, const std::uint8_t* v12,
                                 ReportRecord& row)
{
    float* v = row.fValue;
    // Bytes 0 to 47 have the same layout in day and hour records of the versions handled here;
    // from byte 48 on the callers decode the two kinds separately.
    for (int i = 0; i < 12; ++i)
        v[i] = DeviceFloatAt(r + 4 * i);
    if (v12)
        v[12] = DeviceFloatAt(v12);
    // Below version 21 value 13 repeats the number at byte 12, which is also value 3, and the
    // volumes are calculated. From 21 on the record itself carries these numbers.
    if (version < 21) {
        v[13] = DeviceFloatAt(r + 12);
        ArchiveVolumes(row, scheme, version, day);
    } else {
        v[13] = DeviceFloatAt(r + 78);
        for (int i = 0; i < 4; ++i)
            v[21 + i] = DeviceFloatAt(r + 62 + 4 * i);
        v[25] = DeviceFloatAt(r + 82);
    }
    // Both callers also pass byte 86 as v12 for these versions, so values 12 and 28 hold the same
    // number.
    if (version >= 26)
        v[28] = DeviceFloatAt(r + 86);
}

// The row is written only after the date has passed its checks. On false it is left untouched, and
// the caller offers the same slot to the next record.
bool CKalvo3Reader::DayRow(int version, int scheme, bool summer, const std::uint8_t* r, const std::uint8_t* extra,
                           const std::uint8_t* config, const std::uint8_t installDate[4], ReportRecord& row)
{
    // A century byte of 0 or 0xFF marks a slot without a record, so it is tested raw, before the
    // BCD conversion.
    if (!RingWrapped(r[50]))
        return false;
    const int day = BcdToBin(r[48]), month = BcdToBin(r[49]), century = BcdToBin(r[50]), year = BcdToBin(r[51]);
    if (!ValidDate(day, month, year, century))
        return false;
    row.Clear();
    row.byDay = static_cast<std::uint8_t>(day);
    row.byMonth = static_cast<std::uint8_t>(month);
    row.byYear = static_cast<std::uint8_t>(year);
    row.byCentury = static_cast<std::uint8_t>(century);
    const bool extraBlock = version >= 8 && version <= 20;
    // Without its extra block the day has no extra number, no A2 and no
    // known operating time.
    const bool noExtra = extraBlock && !extra;
    // The source of value 12 moves with the version: none below 8, the extra block from 8 to 20,
    // byte 56 from 21 to 25, byte 86 from 26 on. A null pointer leaves the value as Clear set it.
    const std::uint8_t* v12 = extraBlock                      ? (noExtra ? nullptr : extra + 2)
                              : version >= 21 && version <= 25 ? r + 56
                              : version >= 26                  ? r + 86
                                                               : nullptr;
    RecordValues(version, scheme, true, r, v12, row);
    float* v = row.fValue;
    if (version >= 26) {
        // Nine words from byte 90 end at byte 107, the last of the 54 registers read for these
        // versions.
        for (int i = 0; i < 9; ++i)
            v[29 + i] = static_cast<float>(Word(r + 90 + 2 * i));
    }
    const std::uint8_t a2 = extraBlock ? (noExtra ? 0 : extra[6]) : version >= 21 ? r[60] : 0;
    SetBytes(v[41], a2, config[49], 0, 0);
    // One number carries both scheme and season: scheme 5 is stored as 5 in winter and as 105 in
    // summer.
    v[42] = static_cast<float>(scheme + (summer ? 100 : 0));
    // Above version 15 the last byte tells the kinds of row apart: 3 for a day, 2 for an hour, 1
    // for current values. Up to version 15 it is 0.
    SetBytes(v[43], r[52], r[53], config[48], version > 15 ? 3 : 0);
    v[44] = v[6] - v[7];
    v[45] = v[0] - v[1];
    if (version >= 8 && !noExtra) {
        const unsigned idle = extraBlock ? Word(extra) : Word(r + 54);
        // The meter counts the minutes it did not work, and the row takes the rest of the day in
        // hours: 90 idle minutes give 1350 / 60 = 22.5. The remainder by 1441 keeps the count
        // within 0 to 1440, so the unsigned subtraction cannot wrap.
        v[46] = static_cast<float>(1440 - idle % 1441) / 60.0f;
    } else {
        v[46] = -1.0f;
    }
    // The installation day is not a full day of operation, so a time counted from 1440 minutes
    // would mislead; it is marked unknown. The array order is day, month, year, century.
    if (day == installDate[0] && month == installDate[1] && year == installDate[2] && century == installDate[3])
        v[46] = -1.0f;
    return true;
}

// Follows DayRow, but the date starts one byte later, at 49, and the hour is in byte 54. Hour 24
// is accepted as well as 0. On false the row is untouched here too.
bool CKalvo3Reader::HourRow(int version, int scheme, bool summer, const std::uint8_t* r, const std::uint8_t* extra,
                            const std::uint8_t* config, ReportRecord& row)
{
    if (!RingWrapped(r[51]))
        return false;
    const int day = BcdToBin(r[49]), month = BcdToBin(r[50]), century = BcdToBin(r[51]), year = BcdToBin(r[52]);
    const int hour = BcdToBin(r[54]);
    if (!ValidDate(day, month, year, century) || hour > 24)
        return false;
    row.Clear();
    row.byDay = static_cast<std::uint8_t>(day);
    row.byMonth = static_cast<std::uint8_t>(month);
    row.byYear = static_cast<std::uint8_t>(year);
    row.byCentury = static_cast<std::uint8_t>(century);
    row.byHour = static_cast<std::uint8_t>(hour);
    // The minute byte carries the operating minutes of the hour.
    row.byMinute = static_cast<std::uint8_t>(r[53] < 60 ? 60 - r[53] : 0);
    // Unlike the day's block, the hour's extra number is never null for versions 19 and 20: the
    // caller passes zeroed bytes when it was not read, and these decode to 0.0.
    const std::uint8_t* v12 = version == 19 || version == 20 ? extra
                              : version >= 21 && version <= 25 ? r + 58
                              : version >= 26                  ? r + 86
                                                               : nullptr;
    RecordValues(version, scheme, false, r, v12, row);
    float* v = row.fValue;
    if (version >= 26) {
        // An hour record has single bytes here, where a day record has words.
        for (int i = 0; i < 9; ++i)
            v[29 + i] = static_cast<float>(r[90 + i]);
    }
    SetBytes(v[41], r[56], config[49], 0, 0);
    v[42] = static_cast<float>(scheme + (summer ? 100 : 0));
    SetBytes(v[43], r[48], r[55], config[48], version > 15 ? 2 : 0);
    return true;
}

// Both years are taken as 20xx and the century bytes are not used. From 10 January to 12 January
// 06:00 is 54 hours, which gives 2 with 86400 seconds a unit and 54 with 3600. A clock before the
// installation date gives a negative span.
int CKalvo3Reader::SpanSince(const std::uint8_t d[64], const std::uint8_t a[36], int secondsPerUnit)
{
    std::tm from{};
    from.tm_year = 100 + BcdToBin(d[15]);
    from.tm_mon = BcdToBin(d[13]) - 1;
    from.tm_mday = BcdToBin(d[12]);
    // With -1 mktime works out for itself whether summer time applies, separately for each of the
    // two dates.
    from.tm_isdst = -1;
    std::tm to{};
    to.tm_year = 100 + BcdToBin(a[3]);
    to.tm_mon = BcdToBin(a[1]) - 1;
    to.tm_mday = BcdToBin(a[0]);
    to.tm_hour = BcdToBin(a[5]);
    to.tm_min = BcdToBin(a[4]);
    to.tm_sec = BcdToBin(a[7]);
    to.tm_isdst = -1;
    const double seconds = std::difftime(std::mktime(&to), std::mktime(&from));
    return static_cast<int>(seconds / secondsPerUnit);
}

// The span takes the place of the newest index worked out from the write pointer. The record of
// the installation day or hour counts as index 0, so a span of 2 stands for three records. On
// false the span keeps its old value.
bool CKalvo3Reader::PortableSpan(int address, const std::uint8_t d[64], int secondsPerUnit, int& span)
{
    std::uint8_t a[36] = {};
    if (Read(address, kBlockAReg, 18, a) != ReadResult::Ok)
        return false;
    span = SpanSince(d, a, secondsPerUnit);
    return true;
}

// The mode's depth is returned as it stands, unchecked against what is available, so callers must
// limit the result. Automatic mode is tested first and wins over portable-device mode. Only the
// last path opens a dialog.
int CKalvo3Reader::ChooseDepth(int available, bool hours, bool hourNote)
{
    if (m_pSession->m_bAutoMode.load())
        return m_pSession->m_nAutoDepth.load();
    // A stored record whose clock stands before its installation date has
    // nothing to read; the reading still hands over its empty archive.
    if (m_pSession->m_bUpdMode.load())
        return std::max(available, 0);
    CArchiveDepthDlg dlg;
    dlg.m_nMode = hours ? 1 : 0;
    dlg.m_bHideHourNote = hourNote ? 0 : 1;
    dlg.m_nMaxDepth = available;
    if (!m_pSession->RunArchiveDepth(dlg))
        return -1;
    return dlg.m_nDepth;
}

// ReadDays posts the same two messages itself, because its operating-time pass has to run between
// them.
void CKalvo3Reader::HandOver(int rows, const std::uint8_t d[64])
{
    Post(WM_INSTALL_DATE, InstallDate(d));
    PostArchive(static_cast<std::uint32_t>(rows), 1);
}

void CKalvo3Reader::ReadDays()
{
    const int address = Start();
    if (!address)
        return;
    // Versions up to 7 give DayRow no idle minutes, so the operating time stays -1 unless it is
    // summed from the hour records.
    const bool passWanted = m_nVersion <= 7 && m_pChannel->m_bRunTimeFromHours != 0;
    ArchiveConfig cfg;
    if (!ReadConfig(address, cfg))
        return;
    std::uint8_t d[64] = {};
    if (Read(address, kBlockDReg, CurrentTotalsRegisters(m_nVersion), d) != ReadResult::Ok)
        return;
    // Block D stores the century before the year, and DayRow compares the year first, so bytes 14
    // and 15 change places here.
    const std::uint8_t installDate[4] = {static_cast<std::uint8_t>(BcdToBin(d[12])),
                                         static_cast<std::uint8_t>(BcdToBin(d[13])),
                                         static_cast<std::uint8_t>(BcdToBin(d[15])),
                                         static_cast<std::uint8_t>(BcdToBin(d[14]))};
    const int depth = DayDepth();
    int newest = NewestDay(m_nVersion, static_cast<int>(Word(cfg.pointers + 2)));
    if (newest < 0) {
        ShowError(plat::Cp("Неверный указатель архива прибора"));
        return;
    }
    std::uint8_t header[108] = {};
    // Reads the last slot of the ring. If it holds a record, the meter has been through the whole
    // ring at least once.
    if (Read(address, kDayReg + depth - 1, 27, header) != ReadResult::Ok)
        return;
    // Raising the index by a depth tells the limits below that older records lie behind slot 0.
    // For version 10, newest 2 becomes 367 and 365 records are available instead of 3; WalkOrder
    // brings the index back to slot 2.
    if (RingWrapped(header[50]))
        newest += depth;
    if (m_pSession->m_bUpdMode.load() && !PortableSpan(address, d, 86400, newest))
        return;
    const int available = newest < depth ? newest + 1 : depth;
    int count = ChooseDepth(available, false, passWanted);
    if (count < 0)
        return;
    // The chosen depth may exceed what exists, and a span may be negative. A count of 0 gives an
    // empty walk, so the division by count in the progress text is not reached.
    count = std::clamp(std::min(count, newest + 1), 0, depth);

    // Any value but 3 makes the next ReadTotals start a new history. A reading cancelled in the
    // depth dialog returns earlier and leaves the history usable.
    m_nLastOp = 2;
    m_nLastSerial = SerialNumber(m_szSerial);
    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();
    int rows = 0;
    int withoutExtra = 0;  // day rows whose extra block did not answer
    CArchiveWalk walk(count);
    bool stopped = false;
    for (int idx : WalkOrder(newest, count, depth)) {
        std::uint8_t record[108] = {}, extra[8] = {};
        const ReadResult r = ReadTries(address, kDayReg + idx, DayRegisters(m_nVersion), record, Tries());
        // The record goes on without an extra block that does not answer.
        bool haveExtra = true;
        // The extra block is asked for only after its record has answered.
        if (r == ReadResult::Ok && m_nVersion >= 8 && m_nVersion <= 20)
            haveExtra = ReadTries(address, kDayExtraReg + idx, 4, extra, Tries()) == ReadResult::Ok;
        // IsStopped is asked as well because a stop during the extra block shows only as haveExtra
        // being false, and the day would be stored as incomplete.
        if (r == ReadResult::Stopped || IsStopped()) {
            stopped = true;
            break;
        }
        if (!walk.Note(r == ReadResult::Ok))
            break;  // the meter has fallen silent
        if (r == ReadResult::Ok) {
            // The record is decoded straight into the next free slot. An empty or invalid one does
            // not advance rows, so the archive has no gaps.
            if (DayRow(m_nVersion, cfg.nScheme, cfg.bSummer, record, haveExtra ? extra : nullptr, cfg.config,
                       installDate, exchange.m_Archive[rows])) {
                ++rows;
                withoutExtra += haveExtra ? 0 : 1;
            }
        }
        SetStatus(Format("Прочитано дней: %d из %d (%d%%)", rows, count, rows * 100 / count));
    }
    Post(WM_INSTALL_DATE, InstallDate(d));
    // The result is not needed: if the pass fails, the days are still handed over with an unknown
    // operating time.
    if (passWanted && !stopped && !walk.IsSilent())
        RunTimePass(address, cfg, d, count, rows);
    // Comes after the pass, which still changes value 46 of the rows. A stopped reading also hands
    // over what it has read so far.
    PostArchive(static_cast<std::uint32_t>(rows), 1);
    if (stopped)
        return;
    // Days whose operating time stayed unknown are an error, as missing
    // records are: the reading ends on saying how many.
    if (withoutExtra > 0) {
        const std::string text = Format("Не прочитано время работы суток: %d из %d", withoutExtra, rows, 0);
        SetStatus(text);
        ShowError(text);
    }
    walk.Finish(*m_pSession);
}

// Collects date and operating minutes only. Empty slots and invalid dates are skipped, so there
// may be fewer entries than count.
bool CKalvo3Reader::ReadHourEntries(int address, int last, int count, std::vector<HourEntry>& entries)
{
    const int depth = HourDepth();
    for (int idx : WalkOrder(last, count, depth)) {
        std::uint8_t r[64] = {};
        const ReadResult result = ReadTries(address, kHourReg + idx, kPassRegisters, r, Tries());
        if (result == ReadResult::Stopped)
            return false;
        // One unanswered record ends the whole pass, unlike in ReadHours, because a day lacking an
        // hour would get too small a sum.
        if (result == ReadResult::Failed) {
            ShowError(plat::Cp("Нет ответа от ТИС"));
            return false;
        }
        if (RingWrapped(r[51])) {
            const int day = BcdToBin(r[49]), month = BcdToBin(r[50]), century = BcdToBin(r[51]);
            const int year = BcdToBin(r[52]), hour = BcdToBin(r[54]);
            char line[64];
            std::snprintf(line, sizeof line, "%04d__%02d.%02d.%02d%02d_%02d\r\n", idx, day, month, century, year,
                          hour);
            Trace(line);
            if (ValidDate(day, month, year, century) && hour <= 24)
                entries.push_back({static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                   static_cast<std::uint8_t>(year), static_cast<std::uint8_t>(century),
                                   60 - r[53]});
        }
        const int h = static_cast<int>(entries.size());
        SetStatus(Format("Прочитано часов: %d из %d (%d%%)", h, count, h * 100 / count));
    }
    return true;
}

// Fills value 46 of the day rows already in the exchange buffer by adding up the operating minutes
// of the hours with the same date. The rows must be in place before the call and are changed only
// at the end, once the hour records have been read.
bool CKalvo3Reader::RunTimePass(int address, const ArchiveConfig& cfg, const std::uint8_t d[64], int days, int rows)
{
    const int depth = HourDepth();
    int first = 0;
    int last = NewestHour(m_nVersion, HourPosition(m_nVersion, cfg.pointers));
    if (last < 0) {
        ShowError(plat::Cp("Неверный указатель архива прибора"));
        return false;
    }
    std::uint8_t header[64] = {};
    const ReadResult r = ReadTries(address, kHourReg + depth - 1, 27, header, Tries());
    if (r == ReadResult::Failed) {
        ShowError(plat::Cp("Нет ответа от ТИС"));
        return false;
    }
    if (r == ReadResult::Stopped)
        return true;  // no hour entries: the days keep an unknown operating time
    // As with the days, a used last slot means a full ring; the oldest record then follows the
    // newest, so newest 4 gives first 5.
    if (RingWrapped(header[51])) {
        first = last + 1;
        last += depth;
    }
    if (m_pSession->m_bUpdMode.load() && !PortableSpan(address, d, 3600, last))
        return false;
    // One day more than asked is allowed for, because the walk begins with the hours of the
    // current day, which has no day record yet. Ten days need up to 264 hours.
    const int count = std::max(0, std::min({last + 1, depth, 24 * (days + 1)}));
    Trace(Line("LastHour = %d\r\n", last));
    Trace(Line("FirstHour = %d\r\n", first));
    Trace(Line("LastHour = %d\r\n", last));
    std::vector<HourEntry> entries;
    entries.reserve(count);
    if (!ReadHourEntries(address, last, count, entries))
        return false;  // stopped or failed: the operating time stays unknown
    const std::uint8_t installDay = static_cast<std::uint8_t>(BcdToBin(d[12]));
    const std::uint8_t installMonth = static_cast<std::uint8_t>(BcdToBin(d[13]));
    const std::uint8_t installYear = static_cast<std::uint8_t>(BcdToBin(d[15]));
    const std::uint8_t installCentury = static_cast<std::uint8_t>(BcdToBin(d[14]));
    // A full day of 24 hours with 60 minutes each gives 1440 / 60 = 24.0. A day without any
    // matching hour and the installation day get -1, not 0.
    for (int i = 0; i < rows; ++i) {
        ReportRecord& row = Exchange().m_Archive[i];
        int minutes = 0;
        bool any = false;
        for (const HourEntry& e : entries)
            if (e.day == row.byDay && e.month == row.byMonth && e.year == row.byYear && e.century == row.byCentury) {
                minutes += e.minutes;
                any = true;
            }
        const bool installed = row.byDay == installDay && row.byMonth == installMonth && row.byYear == installYear &&
                               row.byCentury == installCentury;
        row.fValue[46] = any && !installed ? static_cast<float>(minutes) / 60.0f : -1.0f;
    }
    return true;
}

bool CKalvo3Reader::LocateHours(int address, const ArchiveConfig& cfg, std::uint8_t d[64], int& first, int& last)
{
    // ReadTries is called directly, not Read, because a missing block D does not end an ordinary
    // hour reading and so must not show an error.
    const ReadResult rd = ReadTries(address, kBlockDReg, CurrentTotalsRegisters(m_nVersion), d, Tries());
    if (rd == ReadResult::Stopped)
        return false;
    const bool haveInstall = rd == ReadResult::Ok;
    if (!haveInstall)
        std::memset(d, 0, 64);  // no installation date: posted as 0, which the window ignores
    const int depth = HourDepth();
    first = 0;
    last = NewestHour(m_nVersion, HourPosition(m_nVersion, cfg.pointers));
    if (last < 0) {
        ShowError(plat::Cp("Неверный указатель архива прибора"));
        return false;
    }
    std::uint8_t header[108] = {};
    if (Read(address, kHourReg + depth - 1, m_nVersion >= 21 ? 48 : 27, header) != ReadResult::Ok)
        return false;
    if (RingWrapped(header[51])) {
        first = last + 1;
        last += depth;
    }
    if (!m_pSession->m_bUpdMode.load())
        return true;
    // Without an installation date there is nothing to count the hours from.
    if (!haveInstall) {
        ShowError(plat::Cp("Нет ответа от ТИС"));
        return false;
    }
    return PortableSpan(address, d, 3600, last);
}

void CKalvo3Reader::ReadHours()
{
    const int address = Start();
    if (!address)
        return;
    ArchiveConfig cfg;
    if (!ReadConfig(address, cfg))
        return;
    std::uint8_t d[64] = {};
    int first = 0, last = 0;
    if (!LocateHours(address, cfg, d, first, last))
        return;
    const int depth = HourDepth();
    const int available = last < depth ? last + 1 : depth;
    int count = ChooseDepth(available, true, false);
    if (count < 0)
        return;
    // Limits the depth as ReadDays does; with 0 the loop is skipped and an empty archive is handed
    // over.
    count = std::clamp(std::min(count, last + 1), 0, depth);
    Trace(Line("LastHour = %d\r\n", last));
    Trace(Line("m_LastDay (m_LastHour) = %d\r\n", m_LastHour));
    Trace(Line("FirstHour = %d\r\n", first));
    Trace(Line("LastHour = %d\r\n", last));

    m_nLastOp = 2;
    m_nLastSerial = SerialNumber(m_szSerial);
    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();
    int rows = 0;
    CArchiveWalk walk(count);
    bool stopped = false;
    for (int idx : WalkOrder(last, count, depth)) {
        std::uint8_t record[108] = {}, extra[8] = {};
        const ReadResult r = ReadTries(address, kHourReg + idx, HourRegisters(m_nVersion), record, Tries());
        // When the extra number does not answer, its bytes are zeroed and value 12 becomes 0.0;
        // the hour itself is kept.
        if (r == ReadResult::Ok && (m_nVersion == 19 || m_nVersion == 20) &&
            ReadTries(address, kHourExtraReg + idx, 2, extra, Tries()) != ReadResult::Ok)
            std::memset(extra, 0, sizeof extra);
        if (r == ReadResult::Stopped || IsStopped()) {
            stopped = true;
            break;
        }
        if (!walk.Note(r == ReadResult::Ok))
            break;  // the meter has fallen silent
        if (r == ReadResult::Ok) {
            if (RingWrapped(record[51])) {
                char line[64];
                std::snprintf(line, sizeof line, "%04d__%02d.%02d.%02d%02d_%02d\t", rows, BcdToBin(record[49]),
                              BcdToBin(record[50]), BcdToBin(record[51]), BcdToBin(record[52]),
                              BcdToBin(record[54]));
                Trace(line);
            }
            if (HourRow(m_nVersion, cfg.nScheme, cfg.bSummer, record, extra, cfg.config, exchange.m_Archive[rows]))
                ++rows;
        }
        const std::string progress = Format("Прочитано часов: %d из %d (%d%%)", rows, count, rows * 100 / count);
        Trace(progress + "\r\n");
        SetStatus(progress);
    }
    HandOver(rows, d);
    // A stopped reading keeps the earlier indexes. The remainder turns raised indexes back into
    // slots: for version 10, last 1085 is slot 5 and first 6 stays 6. With last at 1079 before
    // raising, first is 1080 and becomes slot 0.
    if (!stopped) {
        m_LastRecord = first % depth;
        m_LastHour = last % depth;
    }
    Trace(Line("m_CurRec = %d\r\n", m_CurRec));
    Trace(Line("m_LastRecord = %d\r\n", m_LastRecord));
    if (!stopped)
        walk.Finish(*m_pSession);
}
