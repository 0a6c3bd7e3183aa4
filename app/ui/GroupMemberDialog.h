#pragma once
// "Участие ТИС в группе автоматического считывания": the right click's
// membership dialog as a Qt widget over its rules (app/GroupMemberDlg.h).

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class CGroupMemberDlg;

class CGroupMemberDialog : public QDialog {
public:
    // The caller has filled the rules' name, enlisted and exclude members.
    CGroupMemberDialog(CGroupMemberDlg& logic, QWidget* parent = nullptr);

    QRadioButton* IncludedButton() const { return m_included; }
    QRadioButton* NotIncludedButton() const { return m_notIncluded; }
    QCheckBox* ExcludeBox() const { return m_exclude; }
    QGroupBox* SessionFrame() const { return m_session; }

    void accept() override;

private:
    void OnMemberRadio();

    CGroupMemberDlg& m_logic;
    QRadioButton* m_included;
    QRadioButton* m_notIncluded;
    QGroupBox* m_session;
    QCheckBox* m_exclude;
};
