/*
 * Runs the report view's commands on the document, the grid and the form file, leaving the dialogs
 * to the caller. Column commands come in pairs: a Prepare method loads a dialog object from the
 * form file, the caller runs the dialog, and the matching Save method writes the choices back and
 * refills the grid. The save commands map selected grid rows to document records, where row 1
 * shows record 0, and let the document write that range.
 */
#include "report/ReportView.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/CodePage.h"
#include "report/PersonalStorage.h"

RowSpan FindSelectedRows(const CGridModel& grid)
{
    RowSpan span;
    const int rows = grid.GetRowCount();
    // Row 0 is never looked at, which leaves 0 free to mean no selection. With rows 3 to 5 and 8
    // selected, the span is 3 to 5.
    int r = 1;
    while (r < rows && !grid.IsCellSelected(r, 1))
        ++r;
    if (r >= rows)
        return span;
    span.first = r;
    while (r + 1 < rows && grid.IsCellSelected(r + 1, 1))
        ++r;
    span.last = r;
    return span;
}

RecordRange SelectionRecords(const RowSpan& span, int recordCount)
{
    RecordRange range;
    if (span.Empty())
        return range;
    // Rows 3 to 5 give records [2, 5), that is 2, 3 and 4. With 4 records the end is cut to 4, and
    // a span wholly past the records gives an empty range.
    range.begin = std::clamp(span.first - 1, 0, recordCount);
    range.end = std::clamp(span.last, 0, recordCount);
    return range;
}

RecordRange StorageRecords(const RowSpan& span, int recordCount)
{
    // A single selected row counts as no selection here, whereas SaveSelection stores just that
    // row.
    if (!span.Empty() && span.first < span.last)
        return SelectionRecords(span, recordCount);
    return RecordRange{0, recordCount};
}

std::string StorageFileName(const std::string& title)
{
    if (title.find("tis") != std::string::npos)
        return title;
    return title + ".tis";
}

std::string WithDefaultExtension(const std::string& path, const std::string& ext)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', nameStart) != std::string::npos)
        return path;
    return path + "." + ext;
}

std::string COstrelViewCore::FormPath() const { return ReportFormPath(m_strAppFolder, m_Doc.m_Header); }

void COstrelViewCore::Refill() { m_Grid.FillFromDocument(m_Doc.m_arRecords, m_Doc.m_Header); }

void COstrelViewCore::PrepareTableColumns()
{
    m_Doc.m_Header.ClearMasks();
    const std::string form = FormPath();
    // The title is kept because SaveColumnOutput hands it back to the form together with the
    // choices.
    m_strFormTitle = ReadFormTitle(form);
    m_dlgColumns.SetChoices(ReadOutputChoices(form));
}

bool COstrelViewCore::SaveColumnOutput()
{
    // Without the leading :: the name would find this member function instead of the free one.
    bool ok = ::SaveColumnOutput(FormPath(), m_dlgColumns.m_arChoices, m_dlgColumns.m_nCount, m_strFormTitle);
    Refill();
    return ok;
}

void COstrelViewCore::PrepareColumnWidths()
{
    int count = 0;
    std::vector<ColumnChoice> choices = ReadWidthChoices(FormPath(), m_Doc.m_Header.MaskOfKind(), count);
    m_dlgWidths.SetChoices(std::move(choices), count);
}

bool COstrelViewCore::SaveColumnWidths()
{
    bool ok = ::SaveColumnWidths(FormPath(), m_dlgWidths.m_arChoices, m_dlgWidths.m_nCount);
    Refill();
    return ok;
}

bool COstrelViewCore::ApplyReportForm(int index, std::string& errorText)
{
    std::vector<ColumnChoice> choices;
    // Emptied first, so that a template that fails leaves no columns of the previous form in the
    // dialog.
    m_dlgColumns.SetChoices({});
    bool ok = ::ApplyReportForm(m_strAppFolder, index, m_Doc.m_Header, choices, errorText);
    if (ok)
        m_dlgColumns.SetChoices(std::move(choices));
    Refill();
    return ok;
}

int COstrelViewCore::UpdatePrintSetup()
{
    m_nOrientation = ReadFormOrientation(FormPath());
    return m_nOrientation;
}

bool COstrelViewCore::OnPrintSetup(int orientation)
{
    m_nOrientation = orientation;
    return WriteFormOrientation(FormPath(), orientation);
}

bool COstrelViewCore::SaveSelection(const std::string& path, std::string& errorText)
{
    const RecordRange range = SelectionRecords(FindSelectedRows(m_Grid.Grid()), static_cast<int>(m_Doc.m_arRecords.size()));
    if (range.Count() == 0) {
        errorText = plat::Cp("Нет выделенных строк");
        return false;
    }
    return m_Doc.SaveRangeToFile(path, range.begin, range.end, errorText);
}

StorageSaveResult COstrelViewCore::SaveToPersonalStorage(CPersonalStorage& storage, std::string& errorText)
{
    // These are tested just for being set; both report paths are worked out anew below from the
    // title and the header.
    if (storage.m_strStorageRoot.empty() || storage.m_strReportFolderPath.empty() ||
        storage.m_strReportFilePath.empty())
        return StorageSaveResult::NotNamed;

    const int records = static_cast<int>(m_Doc.m_arRecords.size());
    const RecordRange range = StorageRecords(FindSelectedRows(m_Grid.Grid()), records);
    if (range.Count() == 0) {
        errorText = plat::Cp("Отчёт пуст: в Личное хранилище ничего не записано");
        return StorageSaveResult::Empty;
    }

    const std::string name = StorageFileName(m_Doc.GetTitle());
    storage.m_strObjectFolder = CPersonalStorage::ObjectFolderOf(m_Doc.m_Header);
    const std::string folder =
        CPersonalStorage::JoinInsideRoot(storage.m_strStorageRoot, storage.m_strDateFolder, storage.m_strObjectFolder, {});
    const std::string file =
        CPersonalStorage::JoinInsideRoot(storage.m_strStorageRoot, storage.m_strDateFolder, storage.m_strObjectFolder, name);
    // Either path coming back empty ends the save before the storage's two report paths are
    // replaced.
    if (folder.empty() || file.empty()) {
        errorText = plat::Cp("Имя отчёта не помещается в Личное хранилище: ") + name;
        return StorageSaveResult::Failed;
    }
    storage.m_strReportFolderPath = folder + "/";
    storage.m_strReportFilePath = file;

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows in the file's creation
    if (!m_Doc.SaveRangeToFile(file, range.begin, range.end, errorText))
        return StorageSaveResult::Failed;
    // Reached after a successful write alone, so a failed save does not mark the document as
    // stored.
    m_Doc.SetModifiedFlag(false);
    return StorageSaveResult::Saved;
}
