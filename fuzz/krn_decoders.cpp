// КРН-01 and КРН-01И decoders: rows from any register bytes, and archive
// walks from any ring pointer and wrap state that stay inside the ring.

#include "fuzz/FuzzSupport.h"
#include "reading/Qrn01IReader.h"
#include "reading/Qrn01Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t a[4], b[4], record[10];
    for (auto& v : a)
        v = in.Byte();
    for (auto& v : b)
        v = in.Byte();
    for (auto& v : record)
        v = in.Byte();
    const std::uint8_t flags = in.Byte();
    // The sixteen bits give pointers from 0 to 65535 and are not reduced to the ring's size, so
    // WalkOrder has to cope with a pointer beyond the last record.
    const int pointer = in.Byte() | in.Byte() << 8;

    (void)CQrn01Reader::CurrentRow(a, b);
    (void)CQrn01Reader::TotalsRow(a, b);
    (void)CQrn01IReader::CurrentRow(a, b);
    (void)CQrn01IReader::TotalsRow(a, b);
    (void)CQrn01IReader::InstallDate(a);

    const CQrn01IReader::Ring& ring = (flags & 1) ? CQrn01IReader::kDayRing : CQrn01IReader::kHourRing;
    ReportRecord row{};
    // The month and day hold a promise only when RecordRow accepts the bytes; a refused record
    // leaves row unchecked.
    if (CQrn01IReader::RecordRow(ring, record, row)) {
        FUZZ_CHECK(row.byMonth >= 1 && row.byMonth <= 12);
        FUZZ_CHECK(row.byDay >= 1 && row.byDay <= 31);
    }
    bool valid = false;
    const std::vector<int> order = CQrn01IReader::WalkOrder(ring, pointer, (flags & 2) != 0, &valid);
    // A walk visits at most one full turn of the ring. An invalid walk has to come back empty,
    // while a valid one may be empty too.
    FUZZ_CHECK(order.size() <= static_cast<std::size_t>(ring.nRecords));
    FUZZ_CHECK(valid || order.empty());
    for (int index : order)
        FUZZ_CHECK(index >= 0 && index < ring.nRecords);
    return 0;
}
