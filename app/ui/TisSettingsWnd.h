#pragma once
// "ТИС": the station settings dialog as widgets over its rules
// (app/TisSettingsDlg.h). The station list fills the rules object, runs the
// dialog and, after OK, copies the members into its row.

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/TisSettingsDlg.h"

class CElidedLabel;
class CTableColumnsDlg;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class CTisSettingsWnd : public QDialog {
    Q_OBJECT
public:
    // Tells whether COM port n is there (plat::PortProbe). The program
    // probes the device behind the number without opening it.
    using PortProbe = std::function<int(int)>;
    // Runs the column choice dialog over its entries; true on OK.
    using ColumnRunner = std::function<bool(CTableColumnsDlg&, QWidget*)>;

    // Initialises the rules (defaults of Ostrel.ini in `appFolder`) and fills
    // the controls from them.
    CTisSettingsWnd(CTisSettingsDlg& dlg, const std::string& appFolder, QWidget* parent = nullptr,
                    PortProbe probe = {});

    void SetColumnRunner(ColumnRunner runner) { m_runColumns = std::move(runner); }

    // OK: the controls into the members; a value that cannot be stored
    // shows its message and keeps the dialog open.
    void accept() override;

    // Control of a dialog id (1000 the name ... 1117 the M5 threshold).
    QWidget* Control(int nId) const;
    // The column buttons (kind 1 days, 2 hours, 3 totals) as the operator
    // presses them.
    void OnParamButton(int kind);
    // The text a refused OK showed last (for the program's message box).
    const QString& LastMessage() const { return m_lastMessage; }

private:
    void Build();
    QWidget* BuildNameGroup();
    QWidget* BuildLineGroup();
    QWidget* BuildFolderGroup();
    QWidget* BuildInfoGroup();
    QWidget* BuildMaskGroup();
    QWidget* BuildAlarmGroup();
    void ToControls();
    void FromControls();
    void OnSelchangeType();
    void OnSelchangePort();
    void OnChangeName();
    void FillCombo(QComboBox* combo, const std::vector<TisListItem>& items, const std::string& value);
    static std::string ComboValue(const QComboBox* combo);
    void Register(int nId, QWidget* w);

    CTisSettingsDlg& m_Dlg;
    std::string m_strAppFolder;
    PortProbe m_probe;
    ColumnRunner m_runColumns;
    std::vector<TisListItem> m_portItems;
    QString m_lastMessage;
    bool m_bFilling = false;

    QLineEdit* m_pName = nullptr;
    QComboBox* m_pType = nullptr;
    QLineEdit* m_pId = nullptr;
    QComboBox* m_pPort = nullptr;
    QComboBox* m_pBaud = nullptr;
    QComboBox* m_pByte = nullptr;
    QComboBox* m_pParity = nullptr;
    QComboBox* m_pStop = nullptr;
    QLineEdit* m_pPhone = nullptr;
    QLineEdit* m_pModemInit = nullptr;
    QLineEdit* m_pNetAddr = nullptr;
    QLineEdit* m_pFolder = nullptr;
    CElidedLabel* m_pStorageRoot = nullptr;
    QCheckBox* m_pEnlist = nullptr;
    QLineEdit* m_pAbonent = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLineEdit* m_pResponsible = nullptr;
    QLineEdit* m_pAbPhone = nullptr;
    std::array<QCheckBox*, 3> m_maskChecks{};
    std::array<QCheckBox*, CTisSettingsDlg::kAlarmCount> m_alarms{};
    std::array<QLineEdit*, 3> m_thresholds{};
    QLineEdit* m_pHost = nullptr;
    QLineEdit* m_pTcpPort = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    std::vector<QWidget*> m_lineFields;  // shown for a COM port
    std::vector<QWidget*> m_tcpFields;   // shown for "TCPServer"
    std::vector<std::pair<int, QWidget*>> m_controls;
};
