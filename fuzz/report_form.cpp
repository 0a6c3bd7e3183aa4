// Report forms: any form file reads without a memory error, and any Format
// text a form gives a column is contained: the formatter never hands it to
// printf, so hostile conversions give plain text, never a crash.

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "report/CellFormat.h"
#include "report/ReportForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint32_t mask = in.U32();
    ReportRecord row{};
    const std::string_view seed = in.Rest();
    std::memcpy(&row, seed.data(), std::min(seed.size(), sizeof row));
    const std::string path = fuzz::Folder() + "/FRM3000D.INI";
    fuzz::WriteFile(path, seed);

    ColumnRules rules;
    rules.bForPrint = (mask & 1) != 0;
    const std::vector<ReportColumn> columns = ReadFormColumns(path, mask, rules);
    FUZZ_CHECK(columns.size() <= static_cast<std::size_t>(kMaxFormColumns));
    for (const ReportColumn& c : columns) {
        FUZZ_CHECK(std::memchr(c.Format, 0, sizeof c.Format) != nullptr);
        FUZZ_CHECK(std::memchr(c.Caption1, 0, sizeof c.Caption1) != nullptr);
        const CCellFormat format(c.Format);
        bool endsRow = false;
        const std::string cell = format.Cell(row, c.Position, endsRow);
        FUZZ_CHECK(cell.size() < 4096);
        (void)format.Float(static_cast<double>(row.fValue[0]));
        (void)format.TwoInts(row.byHour, row.byMinute);
    }
    const ReportFormLayout layout = ReadFormLayout(path);
    FUZZ_CHECK(layout.arText1.size() <= 30 && layout.arText2.size() <= 10);
    (void)ReadReportTemplate(path);
    (void)ReadOutputChoices(path);
    return 0;
}
