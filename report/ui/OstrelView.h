#pragma once
// The report view: the report grid over the whole area, and the report
// commands (column choice and widths, templates, print setup orientation,
// selection save, save into personal storage, text export). The main
// window hosts it and calls OnUpdate whenever the document changed.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "report/OstrelDoc.h"
#include "report/PrintLayout.h"
#include "report/ReportView.h"
#include "report/ui/ReportGridCtrl.h"

class CPersonalStorage;
class QMessageBox;
class QPrinter;

class COstrelView : public QWidget {
    Q_OBJECT
public:
    COstrelView(COstrelDoc& doc, const std::string& appFolder, QWidget* parent = nullptr);
    ~COstrelView() override;

    COstrelDoc& GetDocument() { return m_Doc; }
    CReportGridCtrl& Grid() { return *m_pGrid; }
    COstrelViewCore& Core() { return m_Core; }

    // The two display options of the grid ("Показывать T1-T2, M1-M2",
    // "Показывать M3-M4"); the caller refills with OnUpdate.
    void SetDisplayOptions(bool showT1T2M1M2, bool showM3M4);
    // While set, messages go to the status sink instead of boxes.
    void SetQuiet(bool quiet) { m_pGrid->SetQuiet(quiet); }
    void SetStatusSink(std::function<void(const std::string&)> sink) { m_pGrid->SetStatusSink(std::move(sink)); }

    // Refills the grid from the document.
    void OnUpdate();
    // The frame's current-value handling: header for an empty grid, then
    // the mailbox row. Returns true when a row was added.
    template <class Mailbox>
    bool AddCurrentRecord(Mailbox& mailbox)
    {
        if (m_pGrid->Model().GetRowCount() == 0)
            m_pGrid->Report().SetupHeader(m_Doc.m_Header);
        const bool added = m_pGrid->Report().AddCurrentRecord(mailbox, m_Doc.m_arRecords) >= 0;
        m_pGrid->Sync();
        return added;
    }
    bool SetupHeader()
    {
        const bool ok = m_pGrid->Report().SetupHeader(m_Doc.m_Header);
        m_pGrid->Refresh();
        return ok;
    }

    // Commands.
    void OnTableColumns();
    // The question after a cancelled column choice with changed boxes:
    // "Cохранить изменения?", Yes and No, the exclamation icon.
    static QMessageBox* NewSaveChoiceBox(QWidget* parent);
    void OnColumnWidths();
    void OnSaveSelection();
    void OnReportForm(int index);
    void OnPrintSetup();
    // "Печать...": lays the selected rows out, then Qt's print dialog (the
    // CUPS printers and printing to a PDF file) and the pages.
    void OnFilePrint();
    // "Предварительный просмотр": the dating question, every row when fewer
    // than two are selected, then Qt's print preview of the pages.
    // `previewMode` (when given) hears true as the preview opens and false
    // as it closes.
    void OnFilePrintPreview(const std::function<void(bool)>& previewMode = {});

    // The print path shared by the print dialog, the preview and the tests:
    // PreparePrinting lays out the selected rows by the report's form (a
    // message and false when that fails); PrintTo prints the prepared pages
    // (the printer's page range, or all) on `printer`.
    bool PreparePrinting();
    bool PrintTo(QPrinter& printer);
    const CPrintLayout& PrintLayout() const { return m_PrintLayout; }
    // The program's printer: print setup, print and preview share its
    // settings.
    QPrinter& Printer();
    void OnExport() { m_pGrid->OnExport(); }
    // Saves into personal storage; messages as the grid's (quiet during a
    // group reading). Returns the outcome.
    StorageSaveResult SaveToPersonalStorage(CPersonalStorage& storage);

private:
    void ShowError(const std::string& text) { m_pGrid->ShowMessage(text); }

    COstrelDoc& m_Doc;
    CReportGridCtrl* m_pGrid;
    COstrelViewCore m_Core;
    CPrintLayout m_PrintLayout;
    std::unique_ptr<QPrinter> m_pPrinter;
};
