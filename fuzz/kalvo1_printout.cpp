// Кальво-1 printouts: any bytes the meter prints parse into a row only when
// they carry a real date and time, and the parse reads nothing past them.

#include "fuzz/FuzzSupport.h"
#include "reading/Kalvo1Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    ReportRecord row{};
    if (!CKalvo1Reader::ParsePrintout(text, static_cast<int>(size), row))
        return 0;
    FUZZ_CHECK(size >= 100 && text[0] == '?');
    FUZZ_CHECK(row.byDay >= 1 && row.byDay <= 31);
    FUZZ_CHECK(row.byMonth >= 1 && row.byMonth <= 12);
    FUZZ_CHECK(row.byYear <= 99);
    FUZZ_CHECK(row.byCentury == 19 || row.byCentury == 20);
    FUZZ_CHECK(row.byHour <= 23 && row.byMinute <= 59 && row.bySecond <= 59);
    return 0;
}
