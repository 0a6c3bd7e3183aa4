#pragma once
// The station list without its window: the rows of the list control
// `CTisListCtrl`, the device types of Ostrel.ini [TIS_TYPES], Tis.ini load and
// save, the list colours, request building and the two cells the worker
// writes during group reading.
//
// Every text is CP1251 bytes. The model belongs to the user-interface thread;
// the worker reaches ShowAttempt and MarkResult only through calls that run on
// that thread while it waits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TisRequest;
struct ReportHeader;

// A Windows-style colour value, 0x00BBGGRR (0x0000FF is red).
using COLORREF = std::uint32_t;

// One device type of Ostrel.ini [TIS_TYPES].
struct TisTypeEntry {
    int code = 0;      // device type code (nDeviceType)
    std::string name;  // at most 64 characters, shown in column 2
};

// The device type code of a name in a type table: the first exact,
// case-sensitive match; 0 when none matches. The one lookup of a type name
// wherever a station's type is turned into its code.
int TisTypeCodeOf(const std::vector<TisTypeEntry>& types, const std::string& name);

// The 26 columns of a station row.
enum TisColumn : int {
    kColId = 0,        // "№": station ID; after a reading the meter's serial
    kColName,          // station name
    kColType,          // device type name, one of the [TIS_TYPES] names
    kColPhone,         // telephone ("0" direct line) or "IP:host/port"
    kColPort,          // COM port number or "TCPServer"
    kColBaudRate,
    kColByteSize,
    kColParity,        // N, E or O
    kColStopBits,
    kColModemInit,     // modem initialisation string or "User:" + user name
    kColNetAddr,       // meter network address
    kColEnlist,        // "X" when enlisted for group reading
    kColAttempt,       // group-reading round (never saved)
    kColResult,        // result mark (never saved)
    kColFolder,        // storage folder: subscriber "_" name, cleaned (never saved)
    kColAbonent,
    kColAddress,
    kColResponsible,
    kColAbPhone,
    kColParamDays,     // column mask of the daily report
    kColParamHours,    // column mask of the hourly report
    kColParamTotals,   // column mask of the totals report
    kColHCflags,       // alarm-check flags, 16-bit mask
    kColM3max,
    kColM4max,
    kColM5max,
    kTisColumnCount
};

enum class TisAlign { Left, Centre, Right };

// How a column is shown: header text (CP1251), width in pixels, alignment.
struct TisColumnInfo {
    std::string header;
    int width = 0;
    TisAlign align = TisAlign::Left;
};
const TisColumnInfo& TisColumnAt(int col);

// The list's colours for the engine's state.
struct TisListColors {
    COLORREF background = 0;
    COLORREF text = 0;
};
TisListColors TisColorsFor(bool bRequestPending, bool bConnected);

// What request building needs of group reading. The automatic mode provides
// it; without one (nullptr) request building works on the focused row only.
class ITisGroupReading {
public:
    virtual ~ITisGroupReading() = default;
    // The session's group-poll flag.
    virtual bool IsGroupPoll() const = 0;
    // The session's group-over flag.
    virtual bool IsGroupOver() const = 0;
    // SelectForRead's answer while the next row is still being chosen: no
    // request and no message now; the chooser starts the request later.
    static constexpr int kRowPending = -200;
    // The row to read next in group reading; negative when there is none.
    virtual int SelectForRead() = 0;
    // A finished group reading is switched off: the frame's automatic button
    // cleared, the session's group-over, automatic-mode and group-poll flags
    // cleared, its automatic hang-up set.
    virtual void EndGroupReading() = 0;
};

// Outcome of request building. When `ok` is false, `message` is the text to
// show (button OK, caption the application title "Острел") and nothing is to
// be sent to the engine.
struct TisRequestResult {
    bool ok = false;
    std::string message;
};

class CTisListModel {
public:
    struct Row {
        std::array<std::string, kTisColumnCount> cells;
    };

    // The folder of Ostrel.ini and Tis.ini (the program folder), ending with '/'.
    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& Folder() const { return m_strFolder; }
    std::string TisIniPath() const { return m_strFolder + "Tis.ini"; }
    std::string OstrelIniPath() const { return m_strFolder + "Ostrel.ini"; }

    // Device types of Ostrel.ini [TIS_TYPES] (C1/T1, C2/T2, ... up to the first
    // empty key) into m_aTisTypes; a missing file or section leaves it empty.
    void LoadTisTypes();
    // Rows of Tis.ini ("TIS1", "TIS2", ... up to the first empty ID). A missing
    // file gives an empty list and returns false.
    bool LoadTisIni();
    // Rewrites Tis.ini from the rows through a temporary file and a rename.
    // False, with a text for the operator in `error` (CP1251) when given, when
    // the file cannot be written, or when it exists but cannot be read (it is
    // then left as it is); the rows stay as they are.
    bool SaveTisIni(std::string* error = nullptr) const;

    // Rows and cells.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    bool IsRow(int row) const { return row >= 0 && row < RowCount(); }
    // The text of a cell; empty for a cell that does not exist.
    const std::string& CellText(int row, int col) const;
    // Sets a cell; nothing happens for a cell that does not exist. A new
    // text in column 3 also sets how the station is reached: "IP:host/port"
    // (split at the last "/") makes it a TCP station, any other text a line
    // station; the same text again changes nothing.
    void SetCellText(int row, int col, const std::string& text);
    // Appends a row of empty cells and returns its index.
    int AppendRow();
    // Inserts a row of empty cells before `row` (at the end when row is past it).
    int InsertRow(int row);
    // Deletes a row; its password goes with it. False when there is no such row.
    bool DeleteRow(int row);
    void Clear();

    // The TCP password of a row: kept beside the row, never a column.
    const std::string& GetRowPassword(int row) const;
    // Setting the password the row already has changes nothing; any other
    // value replaces a stored protected password that could not be decoded.
    void SetRowPassword(int row, const std::string& password);
    // True when the row's stored protected password could not be decoded for
    // this user: it is kept and written back unchanged until a new password
    // is set.
    bool HasUndecodedPassword(int row) const;

    // Selection as the list window shows it. The window keeps these in step
    // with its own; request building uses the focused row.
    int SelectedRow() const { return m_nSelectedRow; }
    int FocusedRow() const { return m_nFocusedRow; }
    bool HasSelection() const { return IsRow(m_nSelectedRow); }
    // Selects and focuses a row (-1: none).
    void SetSelectedRow(int row);
    void SetFocusedRow(int row);

    // The decimal form of the text's leading integer ("" and "abc" give "0",
    // "12.7" gives "12").
    static void NormalizeNumber(const std::string& text, std::string& out);
    // True when a column 3 text names a TCP station ("IP:...").
    static bool IsTcpPhone(std::string_view phone);

    // How a row's station is reached, kept beside the row: loaded from
    // IsEthernet, IsEthernetAddress and IsEthernetPort (never guessed from the
    // telephone text) and saved back as the same values.
    bool IsRowTcp(int row) const;
    const std::string& RowTcpHost(int row) const;
    const std::string& RowTcpPort(int row) const;
    // Makes the row a TCP station with column 3 showing "IP:host/port". A
    // port that is not a number from 1 to 65535 is refused: false, with a text
    // for the operator (CP1251) in `error`, and nothing changes.
    bool SetRowTcp(int row, const std::string& host, const std::string& port, std::string* error = nullptr);
    // The TCP port of a stored text; 0 when it is not a number from 1 to 65535.
    static int TcpPortNumber(std::string_view port);

    // Colours for the engine's state. `bRepaint` is set when the pending or
    // connected state differs from the previous call (the first call takes
    // the current values), so the window redraws its rows.
    TisListColors UpdateColors(bool bRequestPending, bool bConnected, bool* bRepaint = nullptr);

    // Fills the request and the report header from a station row: the row of
    // group reading when it runs, else the focused row. Sets m_nRequestRow.
    TisRequestResult BuildRequest(TisRequest& request, ReportHeader& header, std::string_view kind,
                                  ITisGroupReading* group = nullptr);

    // Group-reading cells of the request row, written for the worker:
    // ShowAttempt puts m_nGroupRound into column 12; MarkResult puts "+" (not
    // failed), "/\/\" (failed while the modem line had failed) or ":(" (failed)
    // into column 13. The caller checks the session's done flag first and
    // raises the engine's next-member flag itself. Nothing happens when the
    // request row does not exist.
    void ShowAttempt();
    void MarkResult(bool bFailed, bool bLineError);

    // The device type code of a name in m_aTisTypes (first exact, case-
    // sensitive match), 0 when none matches.
    int TypeCodeOf(const std::string& name) const;

    int m_nRequestRow = -1;   // row of the last request; -1 until one was built
    int m_nGroupCursor = 0;   // the row group reading handles now
    int m_nGroupRound = 1;    // current group-reading round, from 1
    std::vector<TisTypeEntry> m_aTisTypes;

private:
    struct Secret {
        std::string password;       // the clear password, in memory only
        std::string keptProtected;  // stored protected text that could not be decoded
        bool tcp = false;           // reached over TCP (IsEthernet=OK)
        std::string host;           // IsEthernetAddress
        std::string port;           // IsEthernetPort, as stored
    };

    std::string m_strFolder;
    std::vector<Row> m_rows;
    std::vector<Secret> m_secrets;  // one per row, in step with m_rows
    int m_nSelectedRow = -1;
    int m_nFocusedRow = -1;
    bool m_bColorsKnown = false;
    bool m_bLastPending = false;
    bool m_bLastConnected = false;
};

// Result marks of column 13 (CP1251; the marks are ASCII).
extern const char* const g_strMarkOk;        // "+"
extern const char* const g_strMarkFail;      // ":("
extern const char* const g_strMarkModemFail; // "/\/\"
extern const char* const g_strMarkExcluded;  // "###"
