#pragma once
// "Параметры запроса данных через модемную связь": the automatic-mode
// dialog as a Qt widget over its GUI-free rules (app/ModemAutoDlg.h).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class CModemAutoDlg;
class CNumEditWidget;

class CModemAutoDialog : public QDialog {
public:
    // The rules' OnInitDialog has run; OK copies the controls back into them.
    CModemAutoDialog(CModemAutoDlg& logic, QWidget* parent = nullptr);
    ~CModemAutoDialog() override;

    QCheckBox* HangUpBox() const { return m_hangUp; }
    QComboBox* DepthList() const { return m_depth; }
    QCheckBox* GroupBox() const { return m_group; }
    CNumEditWidget* AttemptsEdit() const { return m_attempts; }
    QLabel* AttemptsLabel() const { return m_attemptsLabel; }
    QCheckBox* SkipBox() const { return m_skip; }

    void accept() override;

private:
    // The controls the group box switches, shown as the rules say.
    void ShowControls();

    CModemAutoDlg& m_logic;
    QCheckBox* m_hangUp;
    QComboBox* m_depth;
    QCheckBox* m_group;
    CNumEditWidget* m_attempts;
    QLabel* m_attemptsLabel;
    QCheckBox* m_skip;
};
