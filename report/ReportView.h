#pragma once
// The report view's logic without widgets: the selection of rows, the
// column choice and width commands, the templates, the print orientation,
// the selection save and the save into personal storage. The Qt view
// (report/ui) runs the dialogs and file choosers and calls in here.

#include <string>
#include <vector>

#include "report/GridModel.h"
#include "report/OstrelDoc.h"
#include "report/ReportGrid.h"
#include "report/ReportSetupDialogs.h"

class CPersonalStorage;

// The selected run of grid rows: first = the first row from 1 on whose cell
// (row, 1) is selected, last = the end of the run that starts there. 0, 0
// when none is selected.
struct RowSpan {
    int first = 0;
    int last = 0;
    bool Empty() const { return first == 0; }
};
RowSpan FindSelectedRows(const CGridModel& grid);

// The document rows [begin, end) a save of the selection stores: grid rows
// first..last show records first-1..last-1, cut at the document's rows.
struct RecordRange {
    int begin = 0;
    int end = 0;
    int Count() const { return end > begin ? end - begin : 0; }
};
RecordRange SelectionRecords(const RowSpan& span, int recordCount);
// The rows the storage save stores: the selection when it spans at least
// two rows, else every record of the document.
RecordRange StorageRecords(const RowSpan& span, int recordCount);

// How a save into personal storage ended.
enum class StorageSaveResult {
    Saved,
    NotNamed,  // the report has no storage name yet: nothing done, no message
    Empty,     // the document has no rows: nothing stored
    Failed,    // the folder or file could not be made, or the name is unsafe
};

// The report file name in storage: the title, with ".tis" added when the
// title does not contain "tis".
std::string StorageFileName(const std::string& title);

// The save dialogs' default extension: `path` with "." + `ext` added when
// its file name (the part after the last '/') has no extension of its own.
// A dot in a folder name does not count.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);

class COstrelViewCore {
public:
    COstrelViewCore(COstrelDoc& doc, CReportGrid& grid) : m_Doc(doc), m_Grid(grid) {}

    void SetAppFolder(const std::string& folder) { m_strAppFolder = folder; }
    const std::string& AppFolder() const { return m_strAppFolder; }
    // The form file of the open report ("" when it has none).
    std::string FormPath() const;

    // OnUpdate: refills the grid from the document.
    void Refill();

    // Enable rules of the view's commands.
    bool CanEditColumns() const { return !m_Doc.m_arRecords.empty(); }
    bool CanSaveSelection() const { return m_Grid.Grid().GetSelectedCount() > 0; }
    bool CanApplyTemplates() const { return TemplatesApply(m_Doc.m_Header); }

    // --- table columns (dialog 133) ------------------------------------
    // Clears the header's masks, reads the form's title, fills the dialog.
    void PrepareTableColumns();
    // After the dialog: OK saves; a cancel with changed boxes saves when
    // `askSave` (the box "Cохранить изменения?") answers yes.
    // False when the form cannot be written.
    template <class AskSave>
    bool FinishTableColumns(bool ok, AskSave askSave)
    {
        if (ok || (m_dlgColumns.m_bChanged && askSave()))
            return SaveColumnOutput();
        return true;
    }
    bool SaveColumnOutput();

    // --- column widths (dialog 140) ------------------------------------
    void PrepareColumnWidths();
    // After the dialog: OK saves the widths; cancel saves nothing.
    bool FinishColumnWidths(bool ok) { return ok ? SaveColumnWidths() : true; }
    bool SaveColumnWidths();

    // --- templates -------------------------------------------------------
    // Applies template `index` (an index outside 0..9 counts as 0) and
    // refills the grid. False with a text in `errorText` when the template
    // cannot be read or the form cannot be written.
    bool ApplyReportForm(int index, std::string& errorText);

    // --- print setup -----------------------------------------------------
    // Reads the form's orientation into the view (1 when the report has no
    // form) and returns it.
    int UpdatePrintSetup();
    // Writes the chosen orientation into the form.
    bool OnPrintSetup(int orientation);
    int Orientation() const { return m_nOrientation; }

    // --- saves -----------------------------------------------------------
    // Stores the selected records (see SelectionRecords) to `path`. The
    // document's modified flag is not changed, and its next plain save
    // writes every row again.
    bool SaveSelection(const std::string& path, std::string& errorText);
    // Stores the report into personal storage under its storage names.
    StorageSaveResult SaveToPersonalStorage(CPersonalStorage& storage, std::string& errorText);

    CTableColumnsDlg m_dlgColumns;
    CColumnWidthDlg m_dlgWidths;
    std::string m_strFormTitle;  // [HEADER] 1 to write back with the column choice

private:
    COstrelDoc& m_Doc;
    CReportGrid& m_Grid;
    std::string m_strAppFolder;
    int m_nOrientation = 1;
};
