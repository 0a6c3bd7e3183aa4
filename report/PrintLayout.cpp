/*
 * Turns a report form, a header and a choice of records into the texts, rows and page table that a
 * print is drawn from. Prepare runs the steps in the order they depend on each other:
 * LoadReportLayout supplies the columns and page capacities, BuildPrintRows fills the cells of
 * those columns, and Paginate splits the rows into pages. While the cells are formatted, a sum per
 * column is gathered for the totals row, which is added last and counted as a row by the
 * pagination. The free functions build single texts, such as the scheme block and the control
 * code, from the header and record values.
 */
#include "report/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "report/CellFormat.h"
#include "report/ReportGrid.h"
#include "report/ReportSetupDialogs.h"

// CPrintLayout does not read this global; its methods take the choice as the dateByCurrent
// parameter.
bool g_bDateByCurrent = true;

namespace {

// The single-precision constants of the time totals.
constexpr float kOneSixtieth = 1.0f / 60.0f;

// Converting a double outside the int range is undefined behaviour, so the casts of totals and
// hours are guarded by this. The bounds are open and one beyond the int limits because a cast
// drops the fraction: 2147483647.9 still fits, as 2147483647.
bool FitsInt(double x) { return std::isfinite(x) && x > -2147483649.0 && x < 2147483648.0; }

std::string Printf(const char* fmt, int a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// The two integers an operating time in hours prints as (code -11, -16).
bool HoursAndMinutes(float x, int& h, int& m)
{
    // Written as a negated comparison so that NaN, which fails x >= 0, is refused along with
    // negative values.
    if (!(x >= 0) || !FitsInt(x))
        return false;
    h = static_cast<int>(x);
    // The fraction of the hour becomes minutes, rounded down: 2.75 gives 2 and 45.
    m = static_cast<int>((x - static_cast<float>(h)) * 60.0f);
    return true;
}

// A time total "%dч %02dм"; "---" when it cannot be printed.
std::string TimeTotal(double hours, double minutes)
{
    if (!FitsInt(hours) || !FitsInt(minutes))
        return kNoValueText;
    return FormatTwoInts(plat::Cp("%dч %02dм"), static_cast<int>(hours), static_cast<int>(minutes));
}

std::string Cut(std::string text)
{
    // A CP1251 character is one byte, so cutting by bytes cannot split a letter.
    if (text.size() > static_cast<std::size_t>(kMaxPrintCellText))
        text.resize(kMaxPrintCellText);
    return text;
}

}  // namespace

std::vector<int> BuildPageTable(int rows, int n11, int n12, int n21, int n22)
{
    // A capacity of at least one row makes the loop below end, since each full page takes rows
    // away. Small values do occur: a landscape form with the default of 10 rows arrives here as
    // -6.
    n11 = std::max(n11, 1);
    n12 = std::max(n12, 1);
    n21 = std::max(n21, 1);
    n22 = std::max(n22, 1);
    std::vector<int> t{0};
    int n = std::max(rows, 0);
    if (n <= n11 || n <= n12) {
        t.push_back(n);
        return t;
    }
    t.push_back(n12);
    n -= n12;
    // Entries are running totals, so 25 rows with 10 to a page give 0, 10, 20, 25. A full page is
    // cut off when the rest exceeds n22, so at least one row remains for the page after it.
    while (true) {
        if (n <= n21 || n <= n22) {
            t.push_back(t.back() + n);
            break;
        }
        t.push_back(t.back() + n22);
        n -= n22;
    }
    // A lone row on the last page gets company from the page before it,
    // as long as that page keeps a row of its own.
    const std::size_t last = t.size() - 1;
    // With 21 rows and 10 to a page the table 0, 10, 20, 21 becomes 0, 10, 19, 21: the last page
    // prints two rows and the one before it nine. A single page has no page to borrow from, hence
    // last >= 2.
    if (last >= 2 && t[last] - t[last - 1] == 1 && t[last - 1] - t[last - 2] > 1)
        --t[last - 1];
    return t;
}

std::string ControlCodeLine(int control, int channel)
{
    if (control < 0x8000)
        return {};
    const int t = control & 0xFF;
    const int q = channel & 0xFF;
    std::string code;
    // The five digits stand lowest bit first. Control 0x8005 with channel byte 0x04 gives "10200":
    // bit 0 is set in the control byte alone, bit 2 in both. With channel byte 0 or 0xFF the same
    // control gives "10100".
    for (int bit = 0; bit < 5; ++bit) {
        const int mask = 1 << bit;
        int digit = (t & mask) ? 1 : 0;
        // With a channel byte, a bit set in both counts 2.
        if (q != 0 && q != 0xFF && (t & mask) && (q & mask))
            digit = 2;
        code += static_cast<char>('0' + digit);
    }
    return plat::Cp("Код контроля каналов измерения расхода ") + "cntr. = " + code;
}

std::string SchemeText(float s)
{
    const int n = static_cast<int>(s);
    const bool summer = s >= 100;
    // Both 0 and 100 name no numbered scheme and lead to the "заказная" text below, for winter and
    // summer. 5 gives scheme 5 in winter, 105 scheme 5 in summer. The value must fit an int, which
    // SchemeBlockOf checks before it calls.
    if (n != 0 && static_cast<int>(s - 100) != 0) {
        if (summer)
            return plat::Cp("\r\nСхема теплоснабжения ") + Printf("%d", static_cast<int>(s - 100)) + plat::Cp(" (лето)");
        return plat::Cp("\r\nСхема теплоснабжения ") + Printf("%d", n) + plat::Cp(" (зима)");
    }
    return summer ? plat::Cp("\r\nСхема теплоснабжения заказная (лето)")
                  : plat::Cp("\r\nСхема теплоснабжения заказная (зима)");
}

SchemeBlock SchemeBlockOf(const ReportHeader& header, const std::vector<ReportRecord>& records)
{
    SchemeBlock b;
    b.strCaption = plat::Cp("Алгоритмы вычисления тепловой мощности:");
    if (header.Formula(0).empty()) {
        b.bPresent = true;
        b.strScheme = plat::Cp("\r\nСхема теплоснабжения ");
        return b;
    }
    const std::string kind = ReportHeader::GetText(header.szKind);
    // The records test must stand before records.front(), which is undefined on an empty vector.
    if ((kind == "Hours" || kind == "Days") && header.nDeviceType / 1000 == 3 && !records.empty()) {
        const float s = records.front().fValue[42];
        b.bPresent = true;
        // A value that is not a number or does not fit an int is printed as scheme 0, the
        // "заказная (зима)" text.
        b.strScheme = std::isfinite(s) && FitsInt(s) ? SchemeText(s) : SchemeText(0);
        b.bFormulas = true;
        b.arFormula[0] = header.Formula(0);
        b.arFormula[1] = header.Formula(1);
    }
    return b;
}

std::string MeterLine(const ReportHeader& header)
{
    // The thousands of the device type choose the model text; a family outside 4 to 8 has its
    // number appended to the name.
    const int family = header.nDeviceType / 1000;
    std::string model;
    if (family >= 5 && family <= 7)
        model = plat::Cp("КРН-01И");
    else if (family == 8)
        model = plat::Cp("КРН-01");
    else if (family == 4)
        model = plat::Cp("ОРК714");
    else
        model = plat::Cp("Кальво-") + Printf("%d", family);
    std::string line = plat::Cp("ТИС: ") + model + plat::Cp("  № ") + ReportHeader::GetText(header.szSerial);
    const std::string name = ReportHeader::GetText(header.szName);
    if (!name.empty())
        line += plat::Cp("       Объект: ") + name;
    return line;
}

std::string InstallDateText(const ReportHeader& header)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", header.byInstallDay, header.byInstallMonth, header.byInstallYear);
    return plat::Cp("        Дата установки: ") + buf;
}

bool CPrintLayout::LoadReportLayout(const std::string& appFolder, const ReportHeader& header, bool dateByCurrent,
                                    std::time_t now, std::string& errorText)
{
    // Emptied first because the lines and columns below are partly appended, and a layout object
    // may be loaded more than once.
    m_arText1.clear();
    m_arText2.clear();
    m_arColumns.clear();
    const std::string form = ReportFormPath(appFolder, header);
    // One read of the form for the whole print.
    const ReportFormLayout f = ReadFormLayout(form);
    m_nRows11 = f.nRows11;
    m_nRows12 = f.nRows12;
    m_nRows21 = f.nRows21;
    m_nRows22 = f.nRows22;
    // Any value but 2 counts as portrait.
    m_nOrientation = f.nOrientation == 2 ? 2 : 1;
    m_strTitle = f.strTitle;
    m_strDating = DatingLine(dateByCurrent, now);

    const std::string abonent = ReportHeader::GetText(header.szAbonent);
    const std::string address = ReportHeader::GetText(header.szAddress);
    // The form's own first text block is used when the header names neither subscriber nor
    // address. One of them is enough to replace it with the three lines below, where a missing
    // person or phone becomes a line to fill in by hand.
    if (abonent.empty() && address.empty()) {
        m_arText1 = f.arText1;
    } else {
        const std::string person = ReportHeader::GetText(header.szResponsible);
        const std::string phone = ReportHeader::GetText(header.szAbPhone);
        m_arText1.push_back(plat::Cp("Абонент:  ") + abonent);
        m_arText1.push_back(plat::Cp("Адрес:      ") + address);
        m_arText1.push_back(plat::Cp("Лицо, ответственное за учет:  ") +
                            (person.empty() ? std::string("_____________________________") : person) +
                            plat::Cp("       Тел.: ") + (phone.empty() ? std::string("_______________________") : phone));
    }
    m_arText2 = f.arText2;

    ColumnRules rules;
    // Print rules switch off the columns that the grid shows regardless of settings and, without a
    // column mask, ask for an Output of at least 2.
    rules.bForPrint = true;
    m_arColumns = ReadFormColumns(form, header.MaskOfKind(), rules);
    if (m_arColumns.size() > static_cast<std::size_t>(kMaxPrintColumns))
        m_arColumns.resize(kMaxPrintColumns);
    if (m_arColumns.empty()) {
        std::string shown = form;
        // The path is empty here although the header has a kind letter, so the expected file name
        // is rebuilt to give the operator something to look for.
        if (shown.empty() && header.KindLetter() != 0)
            shown = appFolder + ReportFormName(header.nDeviceType, header.KindLetter());
        errorText = plat::Cp("Ошибка чтения ") + plat::Utf8ToCp1251(shown);
        return false;
    }
    return true;
}

bool CPrintLayout::BuildPrintRows(const std::vector<ReportRecord>& records, const ReportHeader& header, int first,
                                  int last, std::string& errorText)
{
    if (first <= 0) {
        errorText = plat::Cp("Нет выбранных строк");
        return false;
    }
    const int count = static_cast<int>(records.size());
    // first and last are 1-based grid rows, so the record index is one less. The check comes
    // before the old rows are cleared: a refused choice leaves the previous rows as they were.
    if (first - 1 >= count || last - 1 >= count || last < first) {
        errorText = plat::Cp("Неверный выбор");
        return false;
    }
    m_arRows.clear();
    m_bTotals = false;
    m_nControl = 0;
    m_nChannel = 0;
    m_strMeterLine = MeterLine(header);

    // Only the family whose readers write alarm bytes carries marks and the
    // control code, as on screen.
    const bool alarms = header.nDeviceType / 1000 == 3;
    std::vector<double> acc(m_arColumns.size(), 0.0);
    // Each column's Format parsed once for all its cells.
    std::vector<CCellFormat> formats;
    formats.reserve(m_arColumns.size());
    for (const ReportColumn& c : m_arColumns)
        formats.emplace_back(ReportHeader::GetText(c.Format));

    // Room for the chosen rows plus the totals row.
    m_arRows.reserve(static_cast<std::size_t>(last - first + 2));
    for (int r = first - 1; r <= last - 1; ++r) {
        const ReportRecord& rec = records[r];
        const AlarmBytes alarm = alarms ? AlarmBytesOf(rec) : AlarmBytes{};
        PrintRow row;
        row.nRecord = r;
        row.arCells.reserve(m_arColumns.size());
        for (std::size_t k = 0; k < m_arColumns.size(); ++k) {
            const int p = m_arColumns[k].Position;
            bool endsRow = false;
            std::string text = formats[k].Cell(rec, p, endsRow);
            // Ends this record's row early: the current text is dropped, and the remaining columns
            // get neither a cell nor a share in the sums. A row can thus hold fewer cells than
            // there are columns.
            if (endsRow)
                break;
            // Positions 1 to 48 are record values, stored from index 0. Negative positions are
            // computed cells, and those without a branch here add nothing to the sums.
            if (p >= 1 && p <= 48) {
                if (const char mark = AlarmMark(alarm, p))
                    text.insert(text.begin(), mark);
                acc[k] += rec.fValue[p - 1];
                // Overwritten by each value cell, so the last one printed decides what ControlLine
                // shows. Adding 0x8000 marks the code as present even when the threshold byte is
                // 0.
                m_nControl = alarm.nKind != 0 ? static_cast<int>(alarm.nT) + 0x8000 : 0;
                unsigned char bytes[4];
                // The value is wanted as raw bytes, not as a number; memcpy reads them without
                // breaking the aliasing rules.
                std::memcpy(bytes, &rec.fValue[41], 4);
                m_nChannel = alarms ? bytes[1] : 0;
            } else if (p == -9) {
                acc[k] += rec.byMinute;
            } else if (p == -11 || p == -16) {
                int h = 0, m = 0;
                // Adds the minutes as they are printed, with the fraction dropped, so the total
                // agrees with the cells above it: 2.75 hours adds 165.
                if (HoursAndMinutes(rec.fValue[46], h, m))
                    acc[k] += h * 60.0 + m;
            } else if (p == -15) {
                // NaN fails this comparison too, so neither it nor a negative value enters the
                // sum.
                if (rec.fValue[46] >= 0)
                    acc[k] += rec.fValue[46];
            }
            row.arCells.push_back(Cut(std::move(text)));
        }
        m_arRows.push_back(std::move(row));
    }
    // The row count is that of the whole choice, including rows that ended early, and averages are
    // divided by it.
    BuildTotalsRow(acc, last - first + 1);
    return true;
}

void CPrintLayout::BuildTotalsRow(const std::vector<double>& acc, int rowCount)
{
    PrintRow totals;
    bool marked = false;
    for (std::size_t k = 0; k < m_arColumns.size(); ++k) {
        const ReportColumn& c = m_arColumns[k];
        const int p = c.Position;
        const std::string format = ReportHeader::GetText(c.Format);
        const double a = acc[k];
        std::string text;
        // A label column does not set marked, so "Всего" by itself does not bring a totals row
        // about.
        if (c.Sum == -1) {
            text = plat::Cp("Всего");
        } else if (c.Average > 0) {
            if (p >= 1 && p <= 48) {
                text = FormatFloat(format, a / rowCount);
                marked = true;
            }
        } else if (c.Sum > 0) {
            if (p >= 1 && p <= 48) {
                // Large sums lose their decimals to stay short: 12345.6 prints as 12345, while
                // 9999 and below use the column's format.
                text = a > 9999 && FitsInt(a) ? Printf("%d", static_cast<int>(a)) : FormatFloat(format, a);
                marked = true;
            } else if (p == -9 || p == -15) {
                // Minutes: of the hour (-9) or of operation (-15).
                const double m = p == -9 ? a : a + 0.4;
                // 135 minutes print as 2 hours 15. The single-precision 1/60 lies slightly above
                // the exact value, so 120 minutes give just over 2 hours and are not cut down to
                // 1.
                text = FitsInt(m) ? TimeTotal(a * kOneSixtieth, static_cast<int>(m) % 60) : kNoValueText;
                marked = true;
            } else if (p == -11 || p == -16) {
                // Both count minutes of hours and minutes printed.
                const double hours = a / 60;
                // A sum of 165 gives 2.75 hours, hence 45 minutes. The added 0.001 makes up for a
                // product that lands just below a whole minute and would be cut to the one before.
                text = FitsInt(hours) ? TimeTotal(a * kOneSixtieth, (hours - static_cast<int>(hours)) * 60 + 0.001)
                                      : kNoValueText;
                marked = true;
            }
        }
        // Each column adds a cell, even an empty one, which keeps the totals under their columns.
        totals.arCells.push_back(Cut(std::move(text)));
    }
    if (!marked)
        return;
    totals.nRecord = 0;
    // Must be the last row added, because IsTotalsRow recognises it by its place at the end.
    m_arRows.push_back(std::move(totals));
    m_bTotals = true;
}

void CPrintLayout::Paginate()
{
    m_arPageTable = BuildPageTable(static_cast<int>(m_arRows.size()), m_nRows11, m_nRows12, m_nRows21, m_nRows22);
}

PrintPrepareResult CPrintLayout::Prepare(const std::string& appFolder, const std::vector<ReportRecord>& records,
                                         const ReportHeader& header, int first, int last, bool dateByCurrent,
                                         std::time_t now, std::string& errorText)
{
    // A failed step returns at once, so Paginate is not reached and the page table still belongs
    // to the previous print, if there was one.
    if (!LoadReportLayout(appFolder, header, dateByCurrent, now, errorText))
        return PrintPrepareResult::NoColumns;
    if (!BuildPrintRows(records, header, first, last, errorText))
        return first <= 0 ? PrintPrepareResult::NoSelection : PrintPrepareResult::BadSelection;
    Paginate();
    return PrintPrepareResult::Ok;
}
