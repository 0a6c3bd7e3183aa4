// Кальво-3 records: the meter's number format, day and hour rows by firmware
// version, ring positions and walk orders, current values, totals and the
// span since installation, from any register bytes. Rows carry a valid
// date or are refused; ring indexes stay inside the ring.

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "reading/Kalvo3Reader.h"

namespace {

// Applied only to rows the decoder accepted. The year is two digits, with the century held apart.
void CheckDate(const ReportRecord& row)
{
    FUZZ_CHECK(row.byDay >= 1 && row.byDay <= 31);
    FUZZ_CHECK(row.byMonth >= 1 && row.byMonth <= 12);
    FUZZ_CHECK(row.byYear <= 99);
    FUZZ_CHECK(row.byCentury == 19 || row.byCentury == 20);
}

// Checks that a walk back from `newest` yields exactly `count` indexes, each inside a ring of
// `depth` slots. A negative `newest` means there is no newest record, so there is nothing to walk.
void CheckWalk(int newest, int count, int depth)
{
    if (newest < 0)
        return;
    const std::vector<int> order = CKalvo3Reader::WalkOrder(newest, count, depth);
    FUZZ_CHECK(order.size() == static_cast<std::size_t>(count));
    for (int index : order)
        FUZZ_CHECK(index >= 0 && index < depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Input hands out zeros once the data run out, so a short input still reaches each decoder.
    // The blocks below take 347 bytes with the leading values; further bytes are ignored. Changing
    // the order of reads changes what a saved input means.
    fuzz::Input in(data, size);
    const int version = in.Byte();
    const int scheme = in.Byte();
    const bool summer = in.Byte() & 1;
    const int count = (in.Byte() | in.Byte() << 8) % 2000;
    std::uint8_t install[4], pointers[6], record[108], extra[8], config[56], a[36], b[56], c[4], d[64];
    // The two arrays decay to pointers in this list, so their sizes (4 and 6) are picked again by
    // comparing addresses.
    for (std::uint8_t* block : {install, pointers})
        for (int i = 0; i < (block == install ? 4 : 6); ++i)
            block[i] = in.Byte();
    auto fill = [&](std::uint8_t* p, int n) {
        for (int i = 0; i < n; ++i)
            p[i] = in.Byte();
    };
    fill(record, sizeof record);
    fill(extra, sizeof extra);
    fill(config, sizeof config);
    fill(a, sizeof a);
    fill(b, sizeof b);
    fill(c, sizeof c);
    fill(d, sizeof d);

    const float f = CKalvo3Reader::DeviceFloatAt(record);
    // A second byte of 0 or 1 has to decode to exactly zero, whatever the other bytes hold.
    if (record[1] <= 1)
        FUZZ_CHECK(f == 0.0f);

    ReportRecord row{};
    if (CKalvo3Reader::DayRow(version, scheme, summer, record, extra, config, install, row))
        CheckDate(row);
    // The row is reused from the day decoder, so its fields mean something only when this call
    // returns true.
    if (CKalvo3Reader::HourRow(version, scheme, summer, record, extra, config, row)) {
        CheckDate(row);
        FUZZ_CHECK(row.byHour <= 24 && row.byMinute <= 60);
    }

    const int dayDepth = CKalvo3Reader::DayDepthFor(version);
    const int hourDepth = CKalvo3Reader::HourDepthFor(version);
    // Low byte first: 0x2C and 0x01 give 300.
    const int newestDay = CKalvo3Reader::NewestDay(version, pointers[2] | pointers[3] << 8);
    FUZZ_CHECK(newestDay >= -1 && newestDay < dayDepth);
    // The remainder runs from 0 to the depth itself, so both an empty walk and a full ring occur;
    // with a depth of 60, a count of 1999 becomes 47.
    CheckWalk(newestDay, count % (dayDepth + 1), dayDepth);
    const int newestHour = CKalvo3Reader::NewestHour(version, CKalvo3Reader::HourPosition(version, pointers));
    FUZZ_CHECK(newestHour >= -1 && newestHour < hourDepth);
    CheckWalk(newestHour, count % (hourDepth + 1), hourDepth);

    (void)CKalvo3Reader::CurrentRow(version, a, b, c, config);
    (void)CKalvo3Reader::TotalsRow(version, d, a);
    (void)CKalvo3Reader::InstallDate(d);
    (void)CKalvo3Reader::SpanSince(d, a, 86400);
    (void)CKalvo3Reader::SpanSince(d, a, 3600);
    // The results of the five calls above are dropped, so those decoders are only run to see that
    // they finish without a crash.
    return 0;
}
