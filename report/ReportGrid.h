#pragma once
// The report table on screen, without drawing: the header row from the
// report form, one row per report record with cell texts, colours that flag
// suspicious values, row shading by date, and the text export. It fills a
// CGridModel; the widget (report/ui) shows the model and does the parts that
// need a screen (column sizes, scrolling, message boxes) through
// IReportGridHost.
//
// The display never writes into the document's rows.

#include <cstdint>
#include <string>
#include <vector>

#include "reading/Records.h"
#include "report/GridModel.h"
#include "report/CellFormat.h"
#include "report/ReportForm.h"
#include "report/ReportHeader.h"

// Colours of the report grid (COLORREF).
constexpr COLORREF kZeroValueColour = 0xFF55FF;
constexpr COLORREF kThresholdColour = 0x7777FF;
constexpr COLORREF kAlarmColour = 0x0000FF;
constexpr COLORREF kShadeWhite = 0xFFFFFF;
constexpr COLORREF kShadeGrey = 0xE7E7E0;
constexpr int kGridRowHeight = 15;

// What the grid needs from its window. The defaults do nothing, so the
// logic runs without one.
class IReportGridHost {
public:
    virtual ~IReportGridHost() = default;
    // "Режим не поддерживается: FRM..." and the like (CP1251). The host
    // shows a box, or a status text while a group reading runs.
    virtual void ShowMessage(const std::string& text) {}
    virtual void AutoSizeColumns() {}
    virtual void ExpandLastColumn() {}
    virtual void ExpandColumnsToFit() {}
    virtual bool IsCellVisible(int row, int col) { return false; }
    virtual void EnsureCellVisible(int row, int col) {}
    virtual void ScrollToBottom() {}
    // A row was added outside a refill: columns narrower than its cells grow.
    virtual void FitRow(int row) {}
};

// The alarm word and mark tables of the rows that carry alarm bytes.
struct AlarmBytes {
    unsigned nWord = 0;  // A0 + 256 A1 + 65536 A2
    unsigned nT = 0;     // threshold byte
    unsigned nKind = 0;  // row kind K: 1 current, 2 hourly, 3 daily, 0 none
};
AlarmBytes AlarmBytesOf(const ReportRecord& r);
// The mark of value code `code` (1..48) in a row: 'P', 'H' or 0 (none).
char AlarmMark(const AlarmBytes& a, int code);

// Everything the colour and mark rules need besides the row.
struct CellColourContext {
    int nFamily = 0;  // device type code / 1000
    float fM3max = 0, fM4max = 0, fM5max = 0;
};
// Text colour (CLR_DEFAULT for none) and mark of a cell. `text` is the
// cell text without mark.
struct CellLook {
    COLORREF crFg = CLR_DEFAULT;
    char cMark = 0;
};
CellLook CellColour(const ReportRecord& r, int code, const std::string& text, const CellColourContext& ctx);

class CReportGrid {
public:
    CReportGrid(CGridModel& grid, IReportGridHost* host = nullptr) : m_Grid(grid), m_pHost(host) {}

    // Program folder (trailing '/') the forms are read from, and the two
    // display options of the grid rules.
    void SetAppFolder(const std::string& folder) { m_strAppFolder = folder; }
    void SetDisplayOptions(bool showT1T2M1M2, bool showM3M4)
    {
        m_bShowT1T2M1M2 = showT1T2M1M2;
        m_bShowM3M4 = showM3M4;
    }
    void SetHost(IReportGridHost* host) { m_pHost = host; }

    // The column list from the header's form (grid rules). False without a
    // kind text (no message) or when no column is taken ("Режим не
    // поддерживается: FRM<code><kind>" to the host).
    bool LoadColumns(const ReportHeader& header);
    // Clears the grid and builds the header row; takes the report's family
    // and thresholds. True when at least one column was added.
    bool SetupHeader(const ReportHeader& header);
    // Rebuilds the whole table from the records.
    void FillFromDocument(const std::vector<ReportRecord>& records, const ReportHeader& header);
    // Appends one data row; returns its index. Only list entries that have
    // a grid column get a cell (never the filler column).
    int AddRecordRow(const ReportRecord& r);
    // Takes the row waiting in the mailbox (anything with
    // int GetRecord(ReportRecord&)), appends it to `records` and to the
    // grid and shows it. An empty mailbox adds nothing. Returns the grid
    // row, or -1 when nothing was added.
    template <class Mailbox>
    int AddCurrentRecord(Mailbox& mailbox, std::vector<ReportRecord>& records)
    {
        ReportRecord r;
        r.Clear();
        if (mailbox.GetRecord(r) != 1)
            return -1;
        records.push_back(r);
        int row = AddRecordRow(r);
        FinishAppendedRow(row);
        if (m_pHost)
            m_pHost->EnsureCellVisible(row, 0);
        return row;
    }
    // After a row was appended outside a refill, the table looks as a
    // refill would leave it: sized columns and the filler column once the
    // first row is in, columns that grow to fit each later row.
    void FinishAppendedRow(int row);
    void ColourRowsByDate(const std::vector<ReportRecord>& records, const std::string& kind);
    void SetRowColour(int row, COLORREF colour);

    // The export text (CP1251 bytes, CR LF line ends).
    std::string ExportText() const;
    // Writes the export to `path` (UTF-8 name) through a temporary file and
    // a rename. False with "Не удается открыть файл <path>" in `errorText`.
    bool ExportToFile(const std::string& path, std::string& errorText) const;

    const std::vector<ReportColumn>& Columns() const { return m_arColumns; }
    CGridModel& Grid() { return m_Grid; }
    const CGridModel& Grid() const { return m_Grid; }
    int Family() const { return m_Colour.nFamily; }

private:
    void ClearGrid();
    void SizeColumnsAndAddFiller();

    CGridModel& m_Grid;
    IReportGridHost* m_pHost;
    std::string m_strAppFolder;
    bool m_bShowT1T2M1M2 = false;
    bool m_bShowM3M4 = false;
    std::vector<ReportColumn> m_arColumns;
    std::vector<CCellFormat> m_arFormats;  // each column's Format, parsed once
    int m_nHeaderColumns = 0;  // grid columns of the list (entries before a Width 0)
    CellColourContext m_Colour;
};
