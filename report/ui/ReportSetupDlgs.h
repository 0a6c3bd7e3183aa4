#pragma once
// The three report setup dialogs as widgets over their GUI-free logic.

#include <QDialog>

#include <array>

#include "reading/ui/ReadingDialogsQt.h"
#include "report/ReportSetupDialogs.h"

class QCheckBox;
class QLabel;
class QRadioButton;

// "Формирование таблицы": 50 check boxes. Returns QDialog's result; the
// logic object holds the choices and the changed flag afterwards.
class CTableColumnsWnd : public QDialog {
    Q_OBJECT
public:
    CTableColumnsWnd(CTableColumnsDlg& dlg, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;
    QCheckBox* Box(int k) { return m_boxes[k]; }

private:
    std::array<int, CTableColumnsDlg::kBoxCount> States() const;
    CTableColumnsDlg& m_Dlg;
    std::array<QCheckBox*, CTableColumnsDlg::kBoxCount> m_boxes{};
};

// "Настройка ширины столбцов отчёта": 27 rows of a caption and a width;
// the widths are the dialog logic's numeric edits.
class CColumnWidthWnd : public QDialog {
    Q_OBJECT
public:
    CColumnWidthWnd(CColumnWidthDlg& dlg, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;
    CNumEditWidget* Edit(int k) { return m_edits[k]; }
    QLabel* Label(int k) { return m_labels[k]; }

private:
    CColumnWidthDlg& m_Dlg;
    std::array<QLabel*, CColumnWidthDlg::kRowCount> m_labels{};
    std::array<CNumEditWidget*, CColumnWidthDlg::kRowCount> m_edits{};
};

// "Датировка": how the printout is dated.
class CReportDatingWnd : public QDialog {
    Q_OBJECT
public:
    CReportDatingWnd(CReportDatingDlg& dlg, QWidget* parent = nullptr);
    void accept() override;

private:
    CReportDatingDlg& m_Dlg;
    QRadioButton* m_pCurrent;
    QRadioButton* m_pBlank;
};
