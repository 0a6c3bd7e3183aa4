// Кальво-1 memory images: the day ring, the day table, the hour ring and the
// totals from any image bytes (the input, padded with zeros to the image
// size). Slots stay inside the rings, counts inside the callers' tables,
// and every archive row carries a valid date.

#include <algorithm>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "reading/Kalvo1Image.h"

namespace {

void CheckDate(const ReportRecord& row)
{
    FUZZ_CHECK(row.byDay >= 1 && row.byDay <= 31);
    FUZZ_CHECK(row.byMonth >= 1 && row.byMonth <= 12);
    FUZZ_CHECK(row.byYear <= 99);
    FUZZ_CHECK(row.byCentury == 19 || row.byCentury == 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(CKalvo1Image::kSize))
        return 0;
    // The image on the heap at its exact size: a read past it is caught.
    std::vector<std::uint8_t> bytes(CKalvo1Image::kSize, 0);
    std::copy(data, data + size, bytes.begin());
    const CKalvo1Image image(bytes.data());
    const int ring = image.DayRingSize();

    int slots[CKalvo1Image::kMaxDays];
    FUZZ_CHECK(image.DaySlots(slots) == ring);
    for (int k = 0; k < ring; ++k)
        FUZZ_CHECK(slots[k] >= 0 && slots[k] < ring);

    static std::vector<ReportRecord> days(CKalvo1Image::kMaxDays);
    const int nDays = image.DecodeDays(days.data());
    FUZZ_CHECK(nDays >= 0 && nDays <= ring);
    for (int i = 0; i < nDays; ++i) {
        CheckDate(days[i]);
        FUZZ_CHECK(days[i].byHour * 60 + days[i].byMinute <= 1440);
    }

    Kalvo1DayDate table[CKalvo1Image::kMaxDays];
    const int count = image.BuildDayTable(table);
    FUZZ_CHECK(count >= 0 && count <= ring);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(table[i].nDayNumber >= 0);
        if (table[i].bDay == 0)
            continue;
        FUZZ_CHECK(table[i].bDay <= 31 && table[i].bMonth >= 1 && table[i].bMonth <= 12);
        FUZZ_CHECK(table[i].bYear <= 99 && (table[i].bCentury == 19 || table[i].bCentury == 20));
    }

    static std::vector<ReportRecord> hours(62 * 24);
    const int nHours = image.DecodeHours(table, count, hours.data());
    FUZZ_CHECK(nHours >= 0 && nHours <= image.HourDays() * 24);
    for (int i = 0; i < nHours; ++i) {
        CheckDate(hours[i]);
        FUZZ_CHECK(hours[i].byHour >= 1 && hours[i].byHour <= 24);
    }

    // The totals row carries the meter's clock as it stands.
    (void)image.TotalsRow();
    return 0;
}
