#pragma once
// The report document: the report header and the report's rows, and the
// .tis report file they are stored in.
//
// File layout ("TIS2", little-endian): the magic bytes "TIS2", the header
// length 504 (32-bit), the 504-byte ReportHeader, then 200-byte rows to the
// end of the file. The older "TIS1" files (length 80, an 80-byte header)
// are read and converted, never written.
//
// Texts (title, error texts) are CP1251 like every core text; file paths are
// the UTF-8 names of the file system.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/Records.h"
#include "report/ReportHeader.h"

constexpr std::uint32_t kTis2Magic = 0x32534954;  // "TIS2"
constexpr std::uint32_t kTis1Magic = 0x31534954;  // "TIS1"
constexpr std::uint32_t kTis2HeaderLength = 504;
constexpr std::uint32_t kTis1HeaderLength = 80;

// How a load ended.
enum class TisLoadResult {
    Ok,         // loaded (a file cut short loads what it holds whole)
    BadFormat,  // neither TIS2 nor TIS1, or a header length that does not fit its magic
    CannotOpen, // the file could not be read
};

class COstrelDoc {
public:
    COstrelDoc();

    std::vector<ReportRecord> m_arRecords;  // the report's rows in display order
    ReportHeader m_Header;                  // all zero for a new report
    int m_nSaveEnd = 0;    // end of the save range (exclusive); 0 = up to the last row
    int m_nSaveStart = 0;  // first row of the save range

    // --- store and load ------------------------------------------------
    // The bytes of a report file holding the save range. The range applies
    // to this store only: afterwards it is reset, so the next plain save
    // writes every row again. A range beyond the last row is cut there.
    std::string StoreToBytes();
    // Replaces the report with the file's content. On BadFormat the report
    // is left empty. The header's texts are cut to their fields.
    TisLoadResult LoadFromBytes(std::string_view bytes);

    // Opens a report file. On success the document takes the path and its
    // file name as title and is unmodified. On failure the document is left
    // exactly as it was (its rows, header, path and title), and `errorText`
    // holds the text to show: "Неверный формат файла" for a bad file;
    // "Не удается открыть файл" followed by the path for a file that cannot
    // be read and for anything that is no regular file (a folder, a FIFO, a
    // device), which is never read and never waited for. Nothing throws.
    bool OpenFile(const std::string& path, std::string& errorText);
    // Stores the document (plain save: every row, unless a range was set just
    // before) to `path` through a temporary file and a rename. On success the
    // document takes the path and title and is unmodified; on failure the old
    // file is untouched and `errorText` says so.
    bool SaveFile(const std::string& path, std::string& errorText);
    // Stores rows first..end-1 to `path` (the selection and storage saves);
    // path, title and modified flag of the document stay as they are.
    bool SaveRangeToFile(const std::string& path, int first, int end, std::string& errorText);

    // --- new report ----------------------------------------------------
    // Empties the report: header zero, no rows, save range reset, no path,
    // title "Нет данных", unmodified; then the views are updated. True.
    bool OnNewDocument();
    // Command "Новый": runs OnNewDocument directly (no save question here;
    // the frame asks before it sends the command).
    void OnFileNew() { OnNewDocument(); }

    // --- framework state -----------------------------------------------
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    const std::string& GetTitle() const { return m_strTitle; }  // CP1251
    void SetTitle(const std::string& titleCp1251) { m_strTitle = titleCp1251; }
    const std::string& GetPathName() const { return m_strPathName; }  // UTF-8
    // Sets the path and makes its file name (as CP1251) the title.
    void SetPathName(const std::string& path);

    // The views' refresh: the Qt side installs a function that refills them.
    void SetUpdateHandler(std::function<void()> handler) { m_onUpdate = std::move(handler); }
    void UpdateAllViews() const
    {
        if (m_onUpdate)
            m_onUpdate();
    }

    // Empties header, rows and save range (no title or path change).
    void DeleteContents();

private:
    bool m_bModified = false;
    std::string m_strTitle;
    std::string m_strPathName;
    std::function<void()> m_onUpdate;
};
