/*
 * Builds the widgets of the three setup dialogs and passes the user's choices to a logic object,
 * which each window holds by reference and which must therefore outlive it. A constructor reads
 * the starting state from that object. OK then runs the window's accept, which first gives the
 * result to the logic and only then lets QDialog close. The column and width dialogs report Cancel
 * in the same way, while the dating dialog leaves its logic untouched on Cancel.
 */
#include "report/ui/ReportSetupDlgs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui_common/QtText.h"

namespace {

// The connections name QDialog::accept and reject, but both are virtual, so a click still reaches
// the override of the window passed in. The box is a child of `dlg` and is deleted with it.
QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

}  // namespace

CTableColumnsWnd::CTableColumnsWnd(CTableColumnsDlg& dlg, QWidget* parent) : QDialog(parent), m_Dlg(dlg)
{
    setWindowTitle(QStringLiteral("Формирование таблицы"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const auto boxes = m_Dlg.BoxesOnOpen();
    for (int k = 0; k < CTableColumnsDlg::kBoxCount; ++k) {
        m_boxes[k] = new QCheckBox(FromCp(boxes[k].text), this);
        m_boxes[k]->setChecked(boxes[k].nState == kBoxChecked);
        m_boxes[k]->setEnabled(boxes[k].bEnabled);
        // Fills the grid column by column, ten boxes high: box 9 ends the first column, box 10
        // goes to row 0 of column 1.
        grid->addWidget(m_boxes[k], k % 10, k / 10);
    }
    layout->addLayout(grid);
    layout->addWidget(OkCancel(this));
}

std::array<int, CTableColumnsDlg::kBoxCount> CTableColumnsWnd::States() const
{
    std::array<int, CTableColumnsDlg::kBoxCount> states{};
    for (int k = 0; k < CTableColumnsDlg::kBoxCount; ++k) {
        switch (m_boxes[k]->checkState()) {
        case Qt::Checked: states[k] = kBoxChecked; break;
        case Qt::PartiallyChecked: states[k] = kBoxIndeterminate; break;
        default: states[k] = kBoxUnchecked; break;
        }
    }
    return states;
}

void CTableColumnsWnd::accept()
{
    m_Dlg.OnOK(States());
    QDialog::accept();
}

// Escape and the window's close button also end in reject, so the logic hears of these too.
void CTableColumnsWnd::reject()
{
    m_Dlg.OnCancel(States());
    QDialog::reject();
}

CColumnWidthWnd::CColumnWidthWnd(CColumnWidthDlg& dlg, QWidget* parent) : QDialog(parent), m_Dlg(dlg)
{
    setWindowTitle(QStringLiteral("Настройка ширины столбцов отчёта"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_Dlg.OnInitDialog();
    const auto rows = m_Dlg.RowsOnOpen();
    for (int k = 0; k < CColumnWidthDlg::kRowCount; ++k) {
        m_labels[k] = new QLabel(FromCp(rows[k].caption), this);
        // The widget works on the logic's own edit, so OnOK needs no widths passed to it.
        m_edits[k] = new CNumEditWidget(m_Dlg.m_Edits[k], this);
        m_edits[k]->setObjectName(QStringLiteral("Width%1").arg(CColumnWidthDlg::kEditIds[k]));
        m_edits[k]->setMaximumWidth(m_edits[k]->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        m_labels[k]->setEnabled(rows[k].bEnabled);
        m_edits[k]->setEnabled(rows[k].bEnabled);
        // Nine rows to a block, and two grid columns to a block for caption and edit: k = 10 puts
        // its caption at row 1, column 2 and its edit in column 3.
        const int col = (k / 9) * 2, row = k % 9;
        grid->addWidget(m_labels[k], row, col);
        grid->addWidget(m_edits[k], row, col + 1);
    }
    layout->addLayout(grid);
    layout->addWidget(OkCancel(this));
}

void CColumnWidthWnd::accept()
{
    m_Dlg.OnOK();
    QDialog::accept();
}

void CColumnWidthWnd::reject()
{
    m_Dlg.OnCancel();
    QDialog::reject();
}

CReportDatingWnd::CReportDatingWnd(CReportDatingDlg& dlg, QWidget* parent) : QDialog(parent), m_Dlg(dlg)
{
    setWindowTitle(QStringLiteral("Датировка"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Как датировать отчёт?"), this));
    m_pCurrent = new QRadioButton(FromCp(m_Dlg.m_strCurrentText), this);
    m_pBlank = new QRadioButton(FromCp(CReportDatingDlg::SecondChoiceText()), this);
    (m_Dlg.m_bChoice ? m_pCurrent : m_pBlank)->setChecked(true);
    layout->addWidget(m_pCurrent);
    layout->addWidget(m_pBlank);
    auto* buttons = OkCancel(this);
    // Replaces the caption that OkCancel has just set, so this must follow that call.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
}

void CReportDatingWnd::accept()
{
    // One flag is enough: radio buttons with the same parent exclude each other, so if this one is
    // off, the other is on.
    m_Dlg.OnOK(m_pCurrent->isChecked());
    QDialog::accept();
}
