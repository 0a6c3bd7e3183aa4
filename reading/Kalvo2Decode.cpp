// Кальво-2 reader: report rows from the meter's bytes (current values,
// totals, day and hour records, the bank images of portable-device mode).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "reading/Kalvo2Reader.h"

namespace {

// Building the word from single bytes makes the result independent of the host's byte order and of
// the alignment of `p`; memcpy then reinterprets the bits without a numeric conversion.
float FloatAt(const std::uint8_t* p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// A value truncated toward zero, or false when it is no number or lies
// outside the integer range (it is then not converted at all).
bool Truncate(double v, int* out)
{
    // The limits are those of the truncated value: -2147483648.5 still passes because it becomes
    // -2147483648. Converting anything beyond them to int would be undefined.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Takes packed BCD bytes. Year 0x24 gives 2024 and year 0x97 gives 1997.
void SetDate(ReportRecord& row, std::uint8_t day, std::uint8_t month, std::uint8_t year)
{
    row.byDay = static_cast<std::uint8_t>(BcdToBin(day));
    row.byMonth = static_cast<std::uint8_t>(BcdToBin(month));
    row.byYear = static_cast<std::uint8_t>(BcdToBin(year));
    row.byCentury = row.byYear < 90 ? 20 : 19;
}

// Values 0 to S - 5 from record words 4 to S - 1.
void CopyValues(ReportRecord& row, const std::uint8_t* record, int S)
{
    // Words 0 to 3 are not copied. The second condition keeps long records within the 48 values
    // that are filled here.
    for (int k = 4; k < S && k - 4 < 48; ++k)
        row.fValue[k - 4] = FloatAt(record + 4 * k);
}

constexpr int kDateTable = 0x80;   // image offset of device address 0x2080
constexpr int kDayRecords = 0xC00; // image offset of device address 0x2C00
constexpr int kImage16k = 16384;

}  // namespace

ReportRecord CKalvo2Reader::CurrentRow(const std::uint8_t values[192], const std::uint8_t clock[8])
{
    ReportRecord row;
    row.Clear();
    for (int k = 0; k < 48; ++k)
        row.fValue[k] = FloatAt(values + 4 * k);
    // The clock runs second, minute, hour, then day, month and year from byte 4; byte 3 is passed
    // over.
    row.bySecond = static_cast<std::uint8_t>(BcdToBin(clock[0]));
    row.byMinute = static_cast<std::uint8_t>(BcdToBin(clock[1]));
    row.byHour = static_cast<std::uint8_t>(BcdToBin(clock[2]));
    SetDate(row, clock[4], clock[5], clock[6]);
    return row;
}

ReportRecord CKalvo2Reader::TotalsRow(const std::uint8_t totals[128], const std::uint8_t clock[8], int n)
{
    ReportRecord row;
    row.Clear();
    for (int k = 0; k < 32; ++k)
        row.fValue[k] = FloatAt(totals + 4 * k);
    SetDate(row, clock[4], clock[5], clock[6]);
    // With `n` outside this range the row is returned with its values and date but without a time
    // from the totals.
    if (n < 5 || n > 32)
        return row;
    int t = 0, s = 0;
    // Word n - 4 holds minutes and word n - 3 seconds; with n = 20 these are values 16 and 17. 135
    // minutes become 2:15.
    if (Truncate(row.fValue[n - 4], &t)) {
        row.byMinute = static_cast<std::uint8_t>(t % 60);
        row.byHour = static_cast<std::uint8_t>(t / 60);
    }
    if (Truncate(row.fValue[n - 3], &s))
        row.bySecond = static_cast<std::uint8_t>(s);
    return row;
}

ReportRecord CKalvo2Reader::DayRow(const std::uint8_t entry[4], const std::uint8_t* record, int S)
{
    ReportRecord row;
    row.Clear();
    CopyValues(row, record, S);
    int m = 0;
    // Word 1 of the record is a time in minutes, rounded to the nearest one. 1439.7 rounds to
    // 1440, which the folding below turns into 0:00. A value that cannot be used leaves the time
    // as Clear set it.
    if (Truncate(static_cast<double>(FloatAt(record + 4)) + 0.5, &m) && m >= 0) {
        if (m >= 1440)
            m %= 1440;
        row.byMinute = static_cast<std::uint8_t>(m % 60);
        row.byHour = static_cast<std::uint8_t>(m / 60);
    }
    // The date comes from the bank's date table, not from the record.
    SetDate(row, entry[0], entry[1], entry[2]);
    return row;
}

ReportRecord CKalvo2Reader::HourRow(const std::uint8_t* record, int S)
{
    ReportRecord row;
    row.Clear();
    CopyValues(row, record, S);
    // An hour is labelled by its end: 0x09 becomes 10, and 0x23 becomes 24 on the same date.
    row.byHour = static_cast<std::uint8_t>(BcdToBin(record[0]) + 1);
    SetDate(row, record[1], record[2], record[3]);
    return row;
}

void CKalvo2Reader::DecodeDayBank(const std::uint8_t* image, int S, std::vector<ReportRecord>& rows)
{
    if (S < 5 || S > kMaxRecordWords)
        return;
    for (int i = 0; i < DaySlots(S); ++i) {
        const std::uint8_t* entry = image + kDateTable + 4 * i;
        // 0xFF in the fourth byte ends the table; later entries are not looked at.
        if (entry[3] == 0xFF)
            break;
        const int offset = kDayRecords + 4 * S * i;
        ReportRecord row = DayRow(entry, image + offset, S);
        // Values 31 and 32 are words 35 and 36 counted from the record's
        // start, also where those lie in the next record; beyond the image
        // they stay 0.
        for (int w = 35; w <= 36; ++w)
            row.fValue[w - 4] = offset + 4 * w + 4 <= kImage16k ? FloatAt(image + offset + 4 * w) : 0.0f;
        rows.push_back(row);
    }
}

void CKalvo2Reader::DecodeHourBank(const std::uint8_t* image, int S, int first, int end,
                                   std::vector<ReportRecord>& rows)
{
    if (S < 5 || S > kMaxRecordWords)
        return;
    // `end` is exclusive and is cut to the slots of one bank, so a caller may pass a larger
    // number.
    end = std::min(end, HourSlots(S));
    for (int index = std::max(first, 0); index < end; ++index) {
        const std::uint8_t* record = image + 4 * S * index;
        // A zero day byte marks an empty slot. It is skipped rather than ending the loop, since
        // filled slots may follow.
        if (record[1] == 0)
            continue;
        rows.push_back(HourRow(record, S));
    }
}

std::uint16_t CKalvo2Reader::PrevHourPointer(std::uint16_t p, int S)
{
    // The low 14 bits are the record index and the top two the bank: 0x8005 is record 5 of bank 2,
    // and its predecessor is 0x8004.
    int index = p & 0x3FFF;
    int bank = p >> 14;
    if (index > 0) {
        --index;
    } else {
        // The banks form a ring of 1, 2 and 3, so going back from bank 1 leads to bank 3.
        bank = bank == 1 ? 3 : bank - 1;
        index = 8192 / S - 2;
    }
    return static_cast<std::uint16_t>(bank * 16384 + index);
}

// Starts with the bank that `P` points into and goes back round the same ring as PrevHourPointer:
// 0x8005 gives 2, 1, 3.
std::vector<int> CKalvo2Reader::HourBankOrder(std::uint16_t P)
{
    if (P < 0x8000)
        return {1, 3, 2};
    if (P < 0xC000)
        return {2, 1, 3};
    return {3, 2, 1};
}

// Byte 131 is the fourth byte of the first date table entry (0x80 + 3). If several banks carry the
// 'U', the highest number wins; 0 means none does. images[0] is not used.
int CKalvo2Reader::CurrentDayBank(const std::uint8_t* const images[4])
{
    for (int bank : {3, 2, 1})
        if (images[bank][131] == 'U')
            return bank;
    return 0;
}

void CKalvo2Reader::SortNewestFirst(std::vector<ReportRecord>& rows)
{
    // The key strings the fields together as decimal digits: 5 March 2024, 17:42:10 gives
    // 20240305174210, which needs more than 32 bits. Hour 24 still sorts before hour 1 of the next
    // day.
    auto key = [](const ReportRecord& r) {
        const long long year = r.byCentury * 100LL + r.byYear;
        return ((((year * 100 + r.byMonth) * 100 + r.byDay) * 100 + r.byHour) * 100 + r.byMinute) * 100 +
               r.bySecond;
    };
    // The stable sort keeps rows of equal time in the order they were added.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ReportRecord& a, const ReportRecord& b) { return key(a) > key(b); });
}
