/*
 * Turns report records into a coloured text table held in the grid model, and turns that table
 * into tab-separated export text. A refill first takes family and thresholds from the header and
 * loads the form's columns, then adds one row per record, sizes the columns and shades rows by
 * date. Each cell's text is formatted first, its colour and mark are derived from the record and
 * that text, and the mark is put in front last. The column list, the parsed formats and the grid
 * columns share one index, so they must be rebuilt together. Grid row 0 is the header, so record i
 * sits in row i + 1.
 */
#include "report/ReportGrid.h"

#include <cmath>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "report/CellFormat.h"

namespace {

// One entry of an alarm-mark table: the alarm-word bits that mark the value
// code, and the bit of the threshold byte that makes the mark "P".
struct MarkEntry {
    int code;
    unsigned mask;
    // Zero means the code has no threshold bit, so its mark can only be "H".
    unsigned tBit;
};

// Current-value rows (kind 1).
const MarkEntry kCurrentMarks[] = {
    {1, 0x80, 0},        {2, 0x40, 0},        {3, 0x8800, 0x01}, {4, 0x4400, 0x02}, {6, 0x20, 0},
    {7, 0x10, 0},        {8, 0x2200, 0x04},   {9, 0x1100, 0x08}, {14, 0x08, 0},     {15, 0x04, 0},
    {16, 0x02, 0},       {17, 0x01, 0},       {19, 0xC00000, 0x10},
};

// Hourly and daily rows (kinds 2 and 3).
const MarkEntry kArchiveMarks[] = {
    {1, 0x80, 0},        {2, 0x40, 0},        {3, 0x20, 0},        {4, 0x10, 0},        {5, 0x08, 0},
    {6, 0x04, 0},        {7, 0x8800, 0x01},   {8, 0x4400, 0x02},   {9, 0x2200, 0x04},   {10, 0x1100, 0x08},
    {13, 0xC00000, 0x10}, {14, 0x02, 0},      {22, 0x8800, 0x01},  {23, 0x4400, 0x02},  {24, 0x2200, 0x04},
    {25, 0x1100, 0x08},
};

// The array is taken by reference so that its length comes from the table itself; a code without
// an entry gives nullptr and therefore no mark.
template <std::size_t N>
const MarkEntry* FindMark(const MarkEntry (&table)[N], int code)
{
    for (const MarkEntry& e : table)
        if (e.code == code)
            return &e;
    return nullptr;
}

// |a - b| / a reaches 4 %. The difference is taken in single precision and
// the ratio in double, so 4 of 100 is exactly 4 %. A zero divisor gives an
// infinite ratio when the difference is not zero, and no result (false)
// when it is.
bool DiffersByFourPercent(float a, float b)
{
    const double diff = std::fabs(static_cast<double>(a - b));
    return diff / static_cast<double>(a) >= 0.04;
}

// The threshold a value code is checked against, by row kind; 0 for none.
float ThresholdOf(int code, unsigned kind, const CellColourContext& ctx)
{
    // The same code can mean another threshold in another row kind: 9 is checked against fM3max in
    // hourly and daily rows but against fM4max in current ones.
    if (kind == 2 || kind == 3) {
        if (code == 9 || code == 24)
            return ctx.fM3max;
        if (code == 10 || code == 25)
            return ctx.fM4max;
        if (code == 13)
            return ctx.fM5max;
    } else if (kind == 1) {
        if (code == 8 || code == 23)
            return ctx.fM3max;
        if (code == 9 || code == 24)
            return ctx.fM4max;
        if (code == 19)
            return ctx.fM5max;
    }
    return 0;
}

// The text colour of the special value codes; CLR_DEFAULT for none.
COLORREF SpecialCodeColour(const ReportRecord& r, int code, const std::string& text)
{
    const float* v = r.fValue;
    bool red = false;
    switch (code) {
    case -9:
        red = r.byMinute < 60;
        break;
    case -11:
    case -16:
        // The text is compared with the no-value placeholder, so it must arrive here without a
        // mark in front.
        red = text != kNoValueText && v[46] >= 0 && v[46] < 24;
        break;
    case -12:
        red = v[0] - v[1] < 0;
        break;
    case -13:
        red = DiffersByFourPercent(v[6], v[7]);
        break;
    case -14:
        // Unlike code -13, this is one-sided: 100 against 110 turns red, while 110 against 100
        // differs by 9 % and stays uncoloured.
        red = DiffersByFourPercent(v[8], v[9]) && v[8] < v[9];
        break;
    case -17:
        red = DiffersByFourPercent(v[20], v[21]);
        break;
    case -18:
        red = DiffersByFourPercent(v[22], v[23]) && v[22] < v[23];
        break;
    default:
        break;
    }
    return red ? kAlarmColour : CLR_DEFAULT;
}

std::string Heading(const ReportColumn& c)
{
    std::string heading = ReportHeader::GetText(c.Caption1);
    std::string caption2 = ReportHeader::GetText(c.Caption2);
    if (!caption2.empty())
        heading += " (" + caption2 + ")";
    return heading;
}

}  // namespace

AlarmBytes AlarmBytesOf(const ReportRecord& r)
{
    // Two float slots of the record carry raw bytes instead of numbers; memcpy reads them without
    // converting the value.
    unsigned char flags[4];
    unsigned char third[4];
    std::memcpy(flags, &r.fValue[43], 4);
    std::memcpy(third, &r.fValue[41], 4);
    AlarmBytes a;
    // With flag bytes 0x00 and 0x08 and a third byte of 0x40 the word is 0x400800. Mask 0xC00000
    // therefore tests the top two bits of the third byte.
    a.nWord = flags[0] + 256u * flags[1] + 65536u * third[0];
    a.nT = flags[2];
    a.nKind = flags[3];
    return a;
}

char AlarmMark(const AlarmBytes& a, int code)
{
    const MarkEntry* e = nullptr;
    if (a.nKind == 1)
        e = FindMark(kCurrentMarks, code);
    else if (a.nKind == 2 || a.nKind == 3)
        e = FindMark(kArchiveMarks, code);
    if (!e || (e->mask & a.nWord) == 0)
        return 0;
    // In a current row, code 3 with word 0x0800 gives 'P' when nT has bit 0x01 and 'H' when it has
    // not.
    return (e->tBit & a.nT) != 0 ? 'P' : 'H';
}

CellLook CellColour(const ReportRecord& r, int code, const std::string& text, const CellColourContext& ctx)
{
    CellLook look;
    // Codes outside 1..48 have no slot of their own in fValue. They must leave before the indexing
    // below, and they never get a mark.
    if (code < 1 || code > 48) {
        look.crFg = SpecialCodeColour(r, code, text);
        return look;
    }
    const float value = r.fValue[code - 1];
    // The colours are set in rising priority: zero value, then exceeded threshold, then alarm
    // mark, each overwriting the one before.
    if (value == 0)
        look.crFg = kZeroValueColour;
    const AlarmBytes alarm = AlarmBytesOf(r);
    if (ctx.nFamily == 3) {
        const float threshold = ThresholdOf(code, alarm.nKind, ctx);
        // The threshold is scaled by 24 for daily rows: with a threshold of 10, a daily value is
        // coloured only above 240.
        const float factor = alarm.nKind == 3 ? 24.0f : 1.0f;
        if (threshold > 0 && value > threshold * factor)
            look.crFg = kThresholdColour;
    }
    look.cMark = AlarmMark(alarm, code);
    if (look.cMark)
        look.crFg = kAlarmColour;
    return look;
}

void CReportGrid::ClearGrid()
{
    m_Grid.DeleteAllItems();
    // Column 0 is deleted repeatedly until the model reports that nothing was removed, which also
    // takes the filler column.
    while (m_Grid.DeleteColumn(0)) {
    }
    m_nHeaderColumns = 0;
}

bool CReportGrid::LoadColumns(const ReportHeader& header)
{
    m_arColumns.clear();
    m_arFormats.clear();
    if (header.KindLetter() == 0)
        return false;
    ColumnRules rules;
    rules.bShowT1T2M1M2 = m_bShowT1T2M1M2;
    rules.bShowM3M4 = m_bShowM3M4;
    m_arColumns = ReadFormColumns(ReportFormPath(m_strAppFolder, header), header.MaskOfKind(), rules);
    if (m_arColumns.empty()) {
        if (m_pHost) {
            std::string name = ReportFormName(header.nDeviceType, header.KindLetter());
            name.resize(name.size() - 4);  // without ".INI"
            m_pHost->ShowMessage(plat::Cp("Режим не поддерживается: ") + name);
        }
        return false;
    }
    // Entry k holds the parsed Format of column k; AddRecordRow relies on both lists having the
    // same order and length.
    m_arFormats.reserve(m_arColumns.size());
    for (const ReportColumn& c : m_arColumns)
        m_arFormats.emplace_back(ReportHeader::GetText(c.Format));
    return true;
}

bool CReportGrid::SetupHeader(const ReportHeader& header)
{
    ClearGrid();
    // The rows of this report, current values included, are coloured with
    // its own family and thresholds.
    m_Colour.nFamily = header.nDeviceType / 1000;
    m_Colour.fM3max = header.fM3max;
    m_Colour.fM4max = header.fM4max;
    m_Colour.fM5max = header.fM5max;
    if (!LoadColumns(header))
        return false;
    for (const ReportColumn& c : m_arColumns) {
        // Stopping here, rather than skipping the entry, keeps grid column k equal to list entry
        // k. Later entries stay in the list without a grid column.
        if (c.Caption1[0] == 0 || c.Width == 0)
            break;
        m_Grid.InsertColumn(Heading(c), DT_CENTER);
        m_Grid.SetFixedRowCount(1);
        m_Grid.SetRowHeight(0, kGridRowHeight);
        ++m_nHeaderColumns;
    }
    return m_nHeaderColumns > 0;
}

void CReportGrid::FillFromDocument(const std::vector<ReportRecord>& records, const ReportHeader& header)
{
    if (!SetupHeader(header))
        return;
    // With no records the header row is removed again, so an empty report leaves an empty grid.
    if (records.empty()) {
        ClearGrid();
        return;
    }
    for (const ReportRecord& r : records)
        AddRecordRow(r);
    // Shading comes after this call because SetRowColour runs over the columns that exist, and the
    // filler must be shaded too.
    SizeColumnsAndAddFiller();
    ColourRowsByDate(records, ReportHeader::GetText(header.szKind));
    if (m_pHost)
        m_pHost->ScrollToBottom();
}

void CReportGrid::SizeColumnsAndAddFiller()
{
    if (m_pHost)
        m_pHost->AutoSizeColumns();
    // The filler is not counted in m_nHeaderColumns; FinishAppendedRow uses that difference to
    // tell whether it has been added.
    m_Grid.InsertColumn("", DT_LEFT);  // filler up to the window's edge
    if (m_pHost) {
        m_pHost->ExpandLastColumn();
        if (m_pHost->IsCellVisible(1, m_Grid.GetColumnCount() - 1))
            m_pHost->ExpandColumnsToFit();
    }
}

void CReportGrid::FinishAppendedRow(int row)
{
    // Equal counts mean there is no filler yet, so this happens once per header setup.
    if (m_Grid.GetColumnCount() == m_nHeaderColumns)
        SizeColumnsAndAddFiller();  // the first row: as a refill of one row
    else if (m_pHost)
        m_pHost->FitRow(row);
}

int CReportGrid::AddRecordRow(const ReportRecord& record)
{
    // Only rows of the family that writes alarm bytes carry marks; the rule
    // works on a copy, the document's row stays as it is.
    ReportRecord r = record;
    // Clearing this slot makes the row kind 0, for which AlarmMark finds no table.
    if (m_Colour.nFamily != 3)
        std::memset(&r.fValue[43], 0, sizeof r.fValue[43]);

    const int row = m_Grid.InsertRow("");
    m_Grid.SetRowHeight(row, kGridRowHeight);
    const int columns = std::min<int>(m_nHeaderColumns, static_cast<int>(m_arColumns.size()));
    for (int k = 0; k < columns; ++k) {
        const ReportColumn& c = m_arColumns[k];
        bool endsRow = false;
        std::string text = m_arFormats[static_cast<std::size_t>(k)].Cell(r, c.Position, endsRow);
        // The remaining cells of the row stay blank.
        if (endsRow)
            break;
        CellLook look = CellColour(r, c.Position, text, m_Colour);
        if (look.cMark)
            text.insert(text.begin(), look.cMark);
        m_Grid.SetItemText(row, k, text);
        m_Grid.SetItemFormat(row, k, DT_CENTER);
        if (look.crFg != CLR_DEFAULT)
            m_Grid.SetItemFgColour(row, k, look.crFg);
    }
    return row;
}

void CReportGrid::ColourRowsByDate(const std::vector<ReportRecord>& records, const std::string& kind)
{
    const bool hours = kind == "Hours";
    const bool days = kind == "Days";
    if (!hours && !days)
        return;
    COLORREF shade = kShadeWhite;
    // For "Hours" with days 1, 1, 2, 2, 3, row 2 is white, rows 3 and 4 are grey and row 5 is
    // white again. Row 1 has no predecessor and is not coloured here.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const ReportRecord& a = records[i - 1];
        const ReportRecord& b = records[i];
        const bool newMonth = a.byMonth != b.byMonth || a.byYear != b.byYear;
        // Including the month change catches neighbours with the same day number in different
        // months.
        const bool newDay = newMonth || a.byDay != b.byDay;
        if ((hours && newDay) || (days && newMonth))
            shade = shade == kShadeWhite ? kShadeGrey : kShadeWhite;
        SetRowColour(static_cast<int>(i) + 1, shade);
    }
}

void CReportGrid::SetRowColour(int row, COLORREF colour)
{
    for (int c = 0; c < m_Grid.GetColumnCount(); ++c)
        m_Grid.SetItemBkColour(row, c, colour);
}

std::string CReportGrid::ExportText() const
{
    std::size_t n = 0;
    while (n < m_arColumns.size() && m_arColumns[n].Position != 0)
        ++n;
    std::string out;
    // The count is unsigned, so n - 1 must not be computed for an empty list.
    if (n > 1)
        out.append(n - 1, '\t');
    out += "\r\n";
    for (int r = 0; r < m_Grid.GetRowCount(); ++r) {
        for (std::size_t k = 0; k < n; ++k) {
            std::string t = m_Grid.GetItemText(r, static_cast<int>(k));
            if (t.empty())
                t = "-";
            if (k > 0)
                out += '\t';
            // Each cell becomes two fields, mark and value: "P12.5" is split into "P" and "12.5",
            // while "12.5" gets a blank mark field. Row 0 is excluded so that captions beginning
            // with these letters stay whole.
            if (r > 0 && (t[0] == 'P' || t[0] == 'H')) {
                out += t[0];
                out += '\t';
                out.append(t, 1);
            } else {
                out += " \t";
                out += t;
            }
        }
        out += "\r\n";
    }
    return out;
}

bool CReportGrid::ExportToFile(const std::string& path, std::string& errorText) const
{
    if (!plat::WriteFileAtomically(path, ExportText())) {
        errorText = plat::Cp("Не удается открыть файл") + plat::Utf8ToCp1251(path);
        return false;
    }
    return true;
}
