/*
 * Connects the report commands to Qt: it runs the dialogs, file choosers and printing, and passes
 * the decisions to m_Core, which works on the document and the form file. A command that alters
 * the grid's contents lets m_Core refill the grid and then calls Refresh on the widget. Printing
 * has its own path: PreparePrinting builds m_PrintLayout from the selected rows, and print and
 * preview then draw from that layout, so it has to succeed before either starts. The printer
 * object and the dating choice are kept between commands.
 */
#include "report/ui/OstrelView.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <ctime>
#include <memory>

#include "platform/CodePage.h"
#include "report/PersonalStorage.h"
#include "report/ui/ReportPrinter.h"
#include "report/ui/ReportSetupDlgs.h"
#include "ui_common/QtText.h"

// m_Core is bound to the report inside m_pGrid, so m_pGrid has to be declared before m_Core in the
// class: members are built in declaration order, whatever the order of this list.
COstrelView::COstrelView(COstrelDoc& doc, const std::string& appFolder, QWidget* parent)
    : QWidget(parent), m_Doc(doc), m_pGrid(new CReportGridCtrl(this)), m_Core(doc, m_pGrid->Report())
{
    setObjectName(QStringLiteral("ReportView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    m_Core.SetAppFolder(appFolder);
    m_pGrid->Report().SetAppFolder(appFolder);
}

COstrelView::~COstrelView() = default;

void COstrelView::SetDisplayOptions(bool showT1T2M1M2, bool showM3M4)
{
    m_pGrid->Report().SetDisplayOptions(showT1T2M1M2, showM3M4);
}

void COstrelView::OnUpdate()
{
    m_Core.Refill();
    m_pGrid->Refresh();
}

void COstrelView::OnTableColumns()
{
    m_Core.PrepareTableColumns();
    CTableColumnsWnd dlg(m_Core.m_dlgColumns, this);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // The question is asked from inside FinishTableColumns, when the dialog was cancelled and a
    // box differed. The message box is deleted right after the answer instead of living on as a
    // child of the view.
    const bool saved = m_Core.FinishTableColumns(ok, [this] {
        std::unique_ptr<QMessageBox> box(NewSaveChoiceBox(this));
        return box->exec() == QMessageBox::Yes;
    });
    m_pGrid->Refresh();
    // The message is built in CP1251, so the UTF-8 path is converted before it is joined on.
    if (!saved)
        ShowError(plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(m_Core.FormPath()));
}

QMessageBox* COstrelView::NewSaveChoiceBox(QWidget* parent)
{
    // An exclamation box with Yes and No, as the column choice always asked.
    return new QMessageBox(QMessageBox::Warning, QStringLiteral("Формирование таблицы"),
                           QStringLiteral("Cохранить изменения?"), QMessageBox::Yes | QMessageBox::No, parent);
}

void COstrelView::OnColumnWidths()
{
    m_Core.PrepareColumnWidths();
    CColumnWidthWnd dlg(m_Core.m_dlgWidths, this);
    const bool ok = dlg.exec() == QDialog::Accepted;
    const bool saved = m_Core.FinishColumnWidths(ok);
    m_pGrid->Refresh();
    if (!saved)
        ShowError(plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(m_Core.FormPath()));
}

void COstrelView::OnSaveSelection()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Report Files (*.tis)"));
    if (path.isEmpty())
        return;
    std::string error;
    if (!m_Core.SaveSelection(WithDefaultExtension(path.toStdString(), "tis"), error))
        ShowError(error);
}

void COstrelView::OnReportForm(int index)
{
    std::string error;
    const bool ok = m_Core.ApplyReportForm(index, error);
    m_pGrid->Refresh();
    // A failure that brings no text is passed over silently.
    if (!ok && !error.empty())
        ShowError(error);
}

// Made on first use and then kept, so that settings made in one command carry over to the next.
QPrinter& COstrelView::Printer()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void COstrelView::OnPrintSetup()
{
    QPrinter& printer = Printer();
    // The form's orientation replaces the printer's before the dialog opens; 2 is landscape, other
    // values portrait. A cancel leaves the form unwritten.
    printer.setPageOrientation(m_Core.UpdatePrintSetup() == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    if (!m_Core.OnPrintSetup(orientation))
        ShowError(plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(m_Core.FormPath()));
}

StorageSaveResult COstrelView::SaveToPersonalStorage(CPersonalStorage& storage)
{
    std::string error;
    const StorageSaveResult result = m_Core.SaveToPersonalStorage(storage, error);
    // NotNamed shows no message; the caller learns of it from the result.
    if (result == StorageSaveResult::Empty || result == StorageSaveResult::Failed)
        ShowError(error);
    return result;
}

bool COstrelView::PreparePrinting()
{
    const RowSpan span = FindSelectedRows(m_pGrid->Model());
    std::string error;
    const PrintPrepareResult result =
        m_PrintLayout.Prepare(m_Core.AppFolder(), m_Doc.m_arRecords, m_Doc.m_Header, span.first, span.last,
                              g_bDateByCurrent, std::time(nullptr), error);
    if (result != PrintPrepareResult::Ok) {
        ShowError(error);
        return false;
    }
    return true;
}

namespace {

// The printed document's name: the report's title without ".tis", so that
// the print dialog proposes "<title>.pdf" for printing to a file.
QString PrintDocName(const std::string& title)
{
    QString name = FromCp(title);
    if (name.endsWith(QStringLiteral(".tis"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

}  // namespace

bool COstrelView::PrintTo(QPrinter& printer)
{
    printer.setDocName(PrintDocName(m_Doc.GetTitle()));
    return CReportPrinter(m_PrintLayout, m_Doc.m_arRecords, m_Doc.m_Header).PrintPages(printer);
}

void COstrelView::OnFilePrint()
{
    if (!PreparePrinting())
        return;
    QPrinter& printer = Printer();
    CReportPrinter(m_PrintLayout, m_Doc.m_arRecords, m_Doc.m_Header).PrepareDevice(printer);
    // 0, 0 means no page range. The printer object is shared, so a range chosen for an earlier
    // print would otherwise remain.
    printer.setFromTo(0, 0);
    printer.setDocName(PrintDocName(m_Doc.GetTitle()));
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, m_PrintLayout.PageCount());
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!PrintTo(printer))
        ShowError(plat::Cp("Не удается напечатать отчёт"));
}

void COstrelView::OnFilePrintPreview(const std::function<void(bool)>& previewMode)
{
    CReportDatingDlg dating;
    dating.m_bChoice = g_bDateByCurrent;
    dating.m_strCurrentText = CReportDatingDlg::CurrentMonthText(std::time(nullptr));
    CReportDatingWnd datingWnd(dating, this);
    // A cancel here keeps the earlier dating choice, and the preview still goes ahead.
    if (datingWnd.exec() == QDialog::Accepted)
        g_bDateByCurrent = dating.m_bChoice;

    // With no selection or a single row the preview covers the whole grid. selectAll has to come
    // before PreparePrinting, which reads the selection again.
    const RowSpan span = FindSelectedRows(m_pGrid->Model());
    if (span.Empty() || span.first >= span.last)
        m_pGrid->selectAll();
    if (!PreparePrinting())
        return;
    QPrinter& printer = Printer();
    printer.setFromTo(0, 0);
    CReportPrinter(m_PrintLayout, m_Doc.m_arRecords, m_Doc.m_Header).PrepareDevice(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // The preview asks for painting again when its settings change, so PrintTo may run several
    // times on the one prepared layout.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    // Both calls lie after the early return, so true is followed by false once exec, which blocks,
    // has returned.
    if (previewMode)
        previewMode(true);
    preview.exec();
    if (previewMode)
        previewMode(false);
}
