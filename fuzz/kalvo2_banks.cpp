// Кальво-2 memory images: the object table, the day and hour bank images of
// portable-device mode, the hour ring pointer, and the rows and volumes of
// single records, from any bytes. Rows stay within the bank's slots, the
// ring pointer within the ring, object entries within their fields.
//
// Input: record size S, device type - 2000, flags, first and end slot of
// the hour bank, the hour pointer, the totals count; the 512-byte object
// table; the bank image (padded with zeros to 32 KiB).

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo2Reader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

namespace {

class Ui : public IUiLink, public IReadingDialogs {
public:
    void Post(UiMessage) override {}
    void Invoke(const std::function<void()>& fn) override { fn(); }
    int MessageBox(const std::string&) override { return 1; }
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }
};

constexpr int kImage = 32768;

void CheckObjects(const std::uint8_t* table)
{
    static Ui ui;
    static auto exchange = std::make_unique<CExchangeBuffer>();
    static std::atomic<std::int32_t> stop{0};
    static CReadSession session(ui, ui, *exchange, &stop);
    static CKalvo2Reader reader(&session, &session.m_Channel, &stop);
    std::memcpy(reader.m_ObjTable, table, sizeof reader.m_ObjTable);
    for (int k = -2; k < 90; ++k) {
        const Kalvo2ObjectEntry e = reader.ObjectEntry(k);
        if (e.nNumber < 0)
            continue;
        FUZZ_CHECK(k >= 0 && e.nNumber <= 0x1FFF && e.nBank >= 0 && e.nBank <= 7);
        FUZZ_CHECK(e.nAddress >= 0 && e.nAddress <= 0xFFFF && e.nLength >= 0 && e.nLength <= 0xFFFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const int S = in.Byte();
    const int type = 2000 + in.Byte();
    const std::uint8_t flags = in.Byte();
    const int first = in.Byte() | in.Byte() << 8;
    const int end = in.Byte() | in.Byte() << 8;
    const std::uint16_t P = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
    const int n = in.Byte();
    std::uint8_t table[512];
    for (auto& b : table)
        b = in.Byte();
    const std::string_view rest = in.Rest();
    if (rest.size() > static_cast<std::size_t>(kImage))
        return 0;
    std::vector<std::uint8_t> image(kImage, 0);
    std::copy(rest.begin(), rest.end(), image.begin());
    const bool sized = S >= 5 && S <= CKalvo2Reader::kMaxRecordWords;

    CheckObjects(table);

    std::vector<ReportRecord> rows;
    // A day bank image is 16 KiB: the decoder gets no more.
    std::vector<std::uint8_t> day(image.begin(), image.begin() + 16384);
    CKalvo2Reader::DecodeDayBank(day.data(), S, rows);
    FUZZ_CHECK(rows.size() <= static_cast<std::size_t>(sized ? CKalvo2Reader::DaySlots(S) : 0));
    const std::size_t days = rows.size();
    CKalvo2Reader::DecodeHourBank(image.data(), S, first, end, rows);
    FUZZ_CHECK(rows.size() - days <= static_cast<std::size_t>(sized ? CKalvo2Reader::HourSlots(S) : 0));
    CKalvo2Reader::SortNewestFirst(rows);

    if (sized && (P >> 14) != 0 && (P & 0x3FFF) < CKalvo2Reader::HourSlots(S)) {
        const std::uint16_t prev = CKalvo2Reader::PrevHourPointer(P, S);
        FUZZ_CHECK((prev >> 14) >= 1 && (prev & 0x3FFF) < CKalvo2Reader::HourSlots(S));
    }
    std::vector<int> order = CKalvo2Reader::HourBankOrder(P);
    std::sort(order.begin(), order.end());
    FUZZ_CHECK((order == std::vector<int>{1, 2, 3}));
    const std::uint8_t* const banks[4] = {image.data(), image.data() + 8192, image.data() + 16384,
                                          image.data() + 24576};
    const int current = CKalvo2Reader::CurrentDayBank(banks);
    FUZZ_CHECK(current >= 0 && current <= 3);

    if (sized) {
        ReportRecord row = CKalvo2Reader::DayRow(image.data() + 0x80, image.data() + 0xC00, S);
        FUZZ_CHECK(row.byHour * 60 + row.byMinute < 1440);
        CKalvo2Reader::ArchiveVolumes(image.data() + 0xC00, S, flags & 1, row, type);
        row = CKalvo2Reader::HourRow(image.data(), S);
        CKalvo2Reader::ArchiveVolumes(image.data(), S, flags & 1, row, type);
    }
    (void)CKalvo2Reader::CurrentRow(image.data(), image.data() + 192);
    // The totals row's time bytes take the meter's values as they come
    // (hours of operation beyond a day, the second's low byte).
    (void)CKalvo2Reader::TotalsRow(image.data(), image.data() + 192, n);
    return 0;
}
