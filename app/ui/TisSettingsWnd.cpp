#include "app/ui/TisSettingsWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/ui/ElidedLabel.h"
#include "platform/AppPaths.h"
#include "platform/SerialProbe.h"
#include "report/ui/ReportSetupDlgs.h"
#include "ui_common/QtText.h"

namespace {

// Dialog ids of the controls the rules refer to.
constexpr int kIdName = 1000, kIdType = 1001, kIdModemInit = 1002, kIdPhone = 1003, kIdPort = 1004;
constexpr int kIdBaud = 1005, kIdByte = 1006, kIdParity = 1007, kIdStop = 1008, kIdId = 1009;
constexpr int kIdNetAddr = 1010, kIdHost = 1011, kIdTcpPort = 1012, kIdUser = 1013, kIdPassword = 1014;
constexpr int kIdFolder = 1029, kIdEnlist = 1031, kIdResponsible = 1032, kIdAbonent = 1033;
constexpr int kIdAddress = 1034, kIdAbPhone = 1035, kIdStorageRoot = 1119;
// Indexed by k = kind - 1, like kMaskCheckIds below; the check ids are not consecutive, so they
// are looked up and not calculated.
constexpr int kMaskButtonIds[3] = {1037, 1038, 1039};
constexpr int kMaskCheckIds[3] = {1030, 1015, 1016};
// Check ids of the alarm bits 0..13 and the threshold edits of bits 9..11.
constexpr int kAlarmIds[14] = {1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1111, 1112, 1110, 1113, 1114};
// Indexed by alarm bit minus 9, the same index as m_thresholds.
constexpr int kThresholdIds[3] = {1115, 1116, 1117};

bool DefaultColumnRunner(CTableColumnsDlg& dlg, QWidget* parent)
{
    CTableColumnsWnd wnd(dlg, parent);
    return wnd.exec() == QDialog::Accepted;
}

int DefaultProbe(int n)
{
    return plat::ProbeComPort(plat::ComDevicePath(n));
}

// The parent owns the new widget, so the pointers kept by the window are never deleted by hand.
// Combo works the same way.
QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

}  // namespace

// An empty probe falls back to DefaultProbe, so a caller can supply its own answers about ports
// without touching real ones. The order of the body matters: the rules are initialised, the port
// list is made, the widgets are built, and only then are they filled.
CTisSettingsWnd::CTisSettingsWnd(CTisSettingsDlg& dlg, const std::string& appFolder, QWidget* parent, PortProbe probe)
    : QDialog(parent),
      m_Dlg(dlg),
      m_strAppFolder(appFolder),
      m_probe(probe ? std::move(probe) : PortProbe(DefaultProbe)),
      m_runColumns(DefaultColumnRunner)
{
    setObjectName(QStringLiteral("TisSettings"));
    setWindowTitle(QStringLiteral("ТИС"));
    m_Dlg.OnInitDialog(m_strAppFolder);
    // The ports are probed once, when the dialog opens.
    m_portItems = m_Dlg.PortItems(m_probe);
    Build();
    ToControls();
}

void CTisSettingsWnd::Register(int nId, QWidget* w)
{
    m_controls.emplace_back(nId, w);
}

// A linear search in order of registration; an id that was never registered gives nullptr, which
// the caller has to check.
QWidget* CTisSettingsWnd::Control(int nId) const
{
    for (const auto& [id, w] : m_controls)
        if (id == nId)
            return w;
    return nullptr;
}

void CTisSettingsWnd::Build()
{
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    top->addLayout(columns);
    left->addWidget(BuildNameGroup());
    left->addWidget(BuildLineGroup());
    left->addStretch(1);
    right->addWidget(BuildInfoGroup());
    right->addWidget(BuildMaskGroup());
    right->addWidget(BuildFolderGroup());
    right->addStretch(1);
    // The alarm checks run across the whole dialog, so that their long
    // caption widens neither column: the dialog fits a 1024 x 768 screen.
    top->addWidget(BuildAlarmGroup());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    connect(m_pType, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeType(); });
    connect(m_pPort, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnSelchangePort(); });
    // The folder is made of the subscriber and the name, so both refresh it.
    connect(m_pName, &QLineEdit::textChanged, this, [this] { OnChangeName(); });
    connect(m_pAbonent, &QLineEdit::textChanged, this, [this] { OnChangeName(); });

    const std::pair<int, QWidget*> ids[] = {
        {kIdName, m_pName}, {kIdType, m_pType}, {kIdModemInit, m_pModemInit}, {kIdPhone, m_pPhone},
        {kIdPort, m_pPort}, {kIdBaud, m_pBaud}, {kIdByte, m_pByte}, {kIdParity, m_pParity}, {kIdStop, m_pStop},
        {kIdId, m_pId}, {kIdNetAddr, m_pNetAddr}, {kIdHost, m_pHost}, {kIdTcpPort, m_pTcpPort},
        {kIdUser, m_pUser}, {kIdPassword, m_pPassword}, {kIdFolder, m_pFolder}, {kIdEnlist, m_pEnlist},
        {kIdResponsible, m_pResponsible}, {kIdAbonent, m_pAbonent}, {kIdAddress, m_pAddress},
        {kIdAbPhone, m_pAbPhone}, {kIdStorageRoot, m_pStorageRoot}};
    for (auto [id, w] : ids)
        Register(id, w);
}

QWidget* CTisSettingsWnd::BuildNameGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Наименование объекта (узла учёта), где установлен прибор"), this);
    auto* grid = new QGridLayout(box);
    m_pName = Edit(box, "Name");
    m_pType = Combo(box, "Type");
    m_pId = Edit(box, "Id");
    // For display only: ToControls fills it and FromControls does not read it back.
    m_pId->setEnabled(false);
    m_pNetAddr = Edit(box, "NetAddr");
    grid->addWidget(new QLabel(QStringLiteral("ТИС"), box), 0, 0);
    grid->addWidget(m_pName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Тип"), box), 1, 0);
    grid->addWidget(m_pType, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("№"), box), 1, 2);
    grid->addWidget(m_pId, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Сетевой адрес прибора"), box), 2, 0, 1, 2);
    grid->addWidget(m_pNetAddr, 2, 3);
    return box;
}

QWidget* CTisSettingsWnd::BuildFolderGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Имя папки хранения документов ТИС (Личное хранилище)"), this);
    auto* rows = new QVBoxLayout(box);
    m_pFolder = Edit(box, "Folder");
    m_pFolder->setReadOnly(true);
    // The storage root may be a long path: it is shortened to the room there
    // is, and shown whole as the tool tip.
    m_pStorageRoot = new CElidedLabel(box);
    m_pStorageRoot->setObjectName(QStringLiteral("StorageRoot"));
    m_pEnlist = new QCheckBox(QStringLiteral("Включить ТИС в список (групповой опрос приборов)"), box);
    m_pEnlist->setObjectName(QStringLiteral("Enlist"));
    rows->addWidget(m_pStorageRoot);
    rows->addWidget(m_pFolder);
    rows->addWidget(m_pEnlist);
    return box;
}

QWidget* CTisSettingsWnd::BuildInfoGroup()
{
    auto* box = new QGroupBox(QStringLiteral(" Информация об узле учёта [заносится в отчётый документ] "), this);
    auto* grid = new QGridLayout(box);
    m_pAbonent = Edit(box, "Abonent");
    m_pAddress = Edit(box, "Address");
    m_pResponsible = Edit(box, "Responsible");
    m_pAbPhone = Edit(box, "AbPhone");
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Абонент", m_pAbonent}, {"Адрес", m_pAddress},
        {"Лицо, ответственное за учет", m_pResponsible}, {"Контактный телефон", m_pAbPhone}};
    int r = 0;
    // Label and edit share one grid row; r moves on only in the second addWidget.
    for (auto [label, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), box), r, 0);
        grid->addWidget(edit, r++, 1);
    }
    return box;
}

QWidget* CTisSettingsWnd::BuildMaskGroup()
{
    auto* box = new QGroupBox(QStringLiteral("Настройка списков отображения параметров в отчётах"), this);
    auto* row = new QHBoxLayout(box);
    const char* const texts[3] = {"Суточные", "Часовые", "Тотальные"};
    for (int k = 0; k < 3; ++k) {
        auto* button = new QPushButton(QString::fromUtf8(texts[k]), box);
        button->setObjectName(QStringLiteral("Param%1").arg(k + 1));
        // Otherwise Enter in one of the edits could press this button, since a QDialog gives Enter
        // to an auto-default button.
        button->setAutoDefault(false);
        m_maskChecks[k] = new QCheckBox(box);
        m_maskChecks[k]->setObjectName(QStringLiteral("ParamSet%1").arg(k + 1));
        m_maskChecks[k]->setEnabled(false);  // shows whether the mask is set
        // k is captured by value because the loop variable is gone by the time of the click. Kinds
        // count from 1, so button 0 opens kind 1.
        connect(button, &QPushButton::clicked, this, [this, k] { OnParamButton(k + 1); });
        row->addWidget(button);
        row->addWidget(m_maskChecks[k]);
        Register(kMaskButtonIds[k], button);
        Register(kMaskCheckIds[k], m_maskChecks[k]);
    }
    row->addStretch(1);
    return box;
}

QWidget* CTisSettingsWnd::BuildLineGroup()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    m_pPort = Combo(box, "Port");
    m_pBaud = Combo(box, "BaudRate");
    m_pByte = Combo(box, "ByteSize");
    m_pParity = Combo(box, "Parity");
    m_pStop = Combo(box, "StopBits");
    m_pPhone = Edit(box, "Phone");
    m_pModemInit = Edit(box, "ModemInit");
    m_pHost = Edit(box, "Host");
    m_pTcpPort = Edit(box, "TcpPort");
    m_pTcpPort->setValidator(new QIntValidator(0, 99999, m_pTcpPort));
    m_pUser = Edit(box, "User");
    m_pPassword = Edit(box, "Password");
    m_pPassword->setEchoMode(QLineEdit::Password);

    grid->addWidget(new QLabel(QStringLiteral("Порт"), box), 0, 0);
    grid->addWidget(m_pPort, 1, 0);
    const std::pair<const char*, QComboBox*> line[] = {
        {"Скорость", m_pBaud}, {"Размер", m_pByte}, {"Четность", m_pParity}, {"Стоп", m_pStop}};
    int col = 1;
    for (auto [text, combo] : line) {
        auto* label = new QLabel(QString::fromUtf8(text), box);
        grid->addWidget(label, 0, col);
        grid->addWidget(combo, 1, col++);
        m_lineFields.insert(m_lineFields.end(), {label, combo});
    }
    const std::pair<const char*, QLineEdit*> modem[] = {
        {"Телефон", m_pPhone}, {"Строка инициализации модема", m_pModemInit}};
    int row = 2;
    for (auto [text, edit] : modem) {
        auto* label = new QLabel(QString::fromUtf8(text), box);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1, 1, 4);
        m_lineFields.insert(m_lineFields.end(), {label, edit});
    }
    const std::pair<const char*, QLineEdit*> tcp[] = {
        {"Интернет адрес IP:", m_pHost}, {"Порт", m_pTcpPort}, {"Имя", m_pUser}, {"Пароль", m_pPassword}};
    for (auto [text, edit] : tcp) {
        auto* label = new QLabel(QString::fromUtf8(text), box);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1, 1, 4);
        m_tcpFields.insert(m_tcpFields.end(), {label, edit});
    }
    return box;
}

QWidget* CTisSettingsWnd::BuildAlarmGroup()
{
    auto* box = new QGroupBox(
        QStringLiteral("Включение требования анализирования данных на наличие нештатных ситуаций"), this);
    auto* grid = new QGridLayout(box);
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box);
    for (int i = 0; i < 14; ++i) {
        const TisAlarmCheck& c = kTisAlarmChecks[i];
        auto* check = new QCheckBox(QString::fromUtf8(c.text), box);
        check->setObjectName(QStringLiteral("Alarm%1").arg(c.bit));
        m_alarms[static_cast<std::size_t>(c.bit)] = check;
        Register(kAlarmIds[i], check);
        if (c.bit >= 9 && c.bit <= 11) {
            const int t = c.bit - 9;
            m_thresholds[t] = Edit(box, "");
            m_thresholds[t]->setObjectName(QStringLiteral("Threshold%1").arg(c.bit));
            m_thresholds[t]->setValidator(digits);
            m_thresholds[t]->setMaximumWidth(90);
            Register(kThresholdIds[t], m_thresholds[t]);
            auto* row = new QHBoxLayout;
            row->addWidget(check);
            row->addWidget(m_thresholds[t]);
            row->addWidget(new QLabel(QStringLiteral("т/ч (м3/час)"), box));
            row->addStretch(1);
            grid->addLayout(row, t, 2);
            const int bit = c.bit;
            connect(check, &QCheckBox::clicked, this, [this, bit](bool on) {
                FromControls();
                m_Dlg.OnThreshold(bit, on);
                ToControls();
            });
        } else {
            if (c.bit < 9)
                grid->addWidget(check, c.bit % 5, c.bit / 5);
            else
                grid->addWidget(check, 3 + c.bit - 12, 2);
        }
    }
    return box;
}

// Each item shows its text and carries its value as item data, which ComboValue reads back. A
// value that is not in the list gives a negative index, and the combo is left with nothing
// selected.
void CTisSettingsWnd::FillCombo(QComboBox* combo, const std::vector<TisListItem>& items, const std::string& value)
{
    combo->clear();
    for (const TisListItem& item : items)
        combo->addItem(FromCp(item.text), FromCp(item.value));
    combo->setCurrentIndex(CTisSettingsDlg::IndexOf(items, value));
}

std::string CTisSettingsWnd::ComboValue(const QComboBox* combo)
{
    // No selection becomes an empty string, so a combo whose stored value was not in its list
    // writes back an empty value on the next FromControls.
    return combo->currentIndex() < 0 ? std::string() : ToCp(combo->currentData().toString());
}

void CTisSettingsWnd::ToControls()
{
    m_bFilling = true;
    m_pName->setText(FromCp(m_Dlg.m_strName));
    FillCombo(m_pType, m_Dlg.TypeItems(), m_Dlg.m_strTypeName);
    m_pId->setText(FromCp(m_Dlg.m_strId));
    if (CTisSettingsDlg::IndexOf(m_portItems, m_Dlg.m_strPort) < 0)
        m_portItems = m_Dlg.PortItems(m_probe);
    FillCombo(m_pPort, m_portItems, m_Dlg.m_strPort);
    FillCombo(m_pBaud, m_Dlg.BaudRateItems(), m_Dlg.m_strBaudRate);
    FillCombo(m_pByte, m_Dlg.ByteSizeItems(), m_Dlg.m_strByteSize);
    FillCombo(m_pParity, m_Dlg.ParityItems(), m_Dlg.m_strParity);
    FillCombo(m_pStop, m_Dlg.StopBitsItems(), m_Dlg.m_strStopBits);
    m_pPhone->setText(FromCp(m_Dlg.m_strPhone));
    m_pModemInit->setText(FromCp(m_Dlg.m_strModemInit));
    m_pNetAddr->setText(FromCp(m_Dlg.m_strNetAddr));
    m_pEnlist->setChecked(m_Dlg.m_bEnlist);
    m_pAbonent->setText(FromCp(m_Dlg.m_strAbonent));
    m_pAddress->setText(FromCp(m_Dlg.m_strAddress));
    m_pResponsible->setText(FromCp(m_Dlg.m_strResponsible));
    m_pAbPhone->setText(FromCp(m_Dlg.m_strAbPhone));
    for (int k = 0; k < 3; ++k)
        m_maskChecks[k]->setChecked(m_Dlg.MaskSet(k + 1));
    for (int i = 0; i < CTisSettingsDlg::kAlarmCount; ++i)
        if (m_alarms[i])
            m_alarms[i]->setChecked(m_Dlg.m_abAlarm[i]);
    m_thresholds[0]->setText(FromCp(m_Dlg.m_strM3max));
    m_thresholds[1]->setText(FromCp(m_Dlg.m_strM4max));
    m_thresholds[2]->setText(FromCp(m_Dlg.m_strM5max));
    m_pHost->setText(FromCp(m_Dlg.m_strHost));
    m_pTcpPort->setText(QString::number(m_Dlg.m_nTcpPort));
    m_pUser->setText(FromCp(m_Dlg.m_strUser));
    m_pPassword->setText(FromCp(m_Dlg.m_strPassword));
    m_pFolder->setText(FromCp(m_Dlg.FolderName()));
    m_pStorageRoot->SetFullText(QString::fromStdString(m_Dlg.m_strStorageRoot));
    m_bFilling = false;
    OnSelchangePort();
}

// The counterpart of ToControls for what the operator can edit. The folder name and the number are
// not read back, the masks are already stored by OnParamButton, and the TCP port is passed to
// Validate as text.
void CTisSettingsWnd::FromControls()
{
    m_Dlg.m_strName = ToCp(m_pName->text());
    m_Dlg.m_strTypeName = ComboValue(m_pType);
    m_Dlg.m_strPort = ComboValue(m_pPort);
    m_Dlg.m_strBaudRate = ComboValue(m_pBaud);
    m_Dlg.m_strByteSize = ComboValue(m_pByte);
    m_Dlg.m_strParity = ComboValue(m_pParity);
    m_Dlg.m_strStopBits = ComboValue(m_pStop);
    m_Dlg.m_strPhone = ToCp(m_pPhone->text());
    m_Dlg.m_strModemInit = ToCp(m_pModemInit->text());
    m_Dlg.m_strNetAddr = ToCp(m_pNetAddr->text());
    m_Dlg.m_bEnlist = m_pEnlist->isChecked();
    m_Dlg.m_strAbonent = ToCp(m_pAbonent->text());
    m_Dlg.m_strAddress = ToCp(m_pAddress->text());
    m_Dlg.m_strResponsible = ToCp(m_pResponsible->text());
    m_Dlg.m_strAbPhone = ToCp(m_pAbPhone->text());
    for (int i = 0; i < CTisSettingsDlg::kAlarmCount; ++i)
        if (m_alarms[i])
            m_Dlg.m_abAlarm[i] = m_alarms[i]->isChecked();
    m_Dlg.m_strM3max = ToCp(m_thresholds[0]->text());
    m_Dlg.m_strM4max = ToCp(m_thresholds[1]->text());
    m_Dlg.m_strM5max = ToCp(m_thresholds[2]->text());
    // Spaces around a pasted host are dropped; the user name and password are kept exactly as
    // typed.
    m_Dlg.m_strHost = ToCp(m_pHost->text().trimmed());
    m_Dlg.m_strUser = ToCp(m_pUser->text());
    m_Dlg.m_strPassword = ToCp(m_pPassword->text());
}

void CTisSettingsWnd::OnSelchangeType()
{
    // This already stores the new type name, so m_strTypeName no longer holds the previous type
    // when the rule below runs. ToControls then shows whatever the rule changed in the other
    // fields.
    FromControls();
    m_Dlg.OnSelchangeType(ComboValue(m_pType));
    ToControls();
}

void CTisSettingsWnd::OnSelchangePort()
{
    if (m_bFilling)
        return;
    // Stored before IsTcp() is asked, so that the answer is for the port just chosen.
    m_Dlg.m_strPort = ComboValue(m_pPort);
    const bool tcp = m_Dlg.IsTcp();
    for (QWidget* w : m_tcpFields)
        w->setVisible(tcp);
    // Hidden fields keep their contents and are still collected by FromControls, so switching the
    // port back and forth loses nothing typed.
    for (QWidget* w : m_lineFields)
        w->setVisible(!tcp);
}

void CTisSettingsWnd::OnChangeName()
{
    if (m_bFilling)
        return;
    m_Dlg.m_strName = ToCp(m_pName->text());
    m_Dlg.m_strAbonent = ToCp(m_pAbonent->text());
    m_pFolder->setText(FromCp(m_Dlg.FolderName()));
    m_pStorageRoot->SetFullText(QString::fromStdString(m_Dlg.m_strStorageRoot));
}

void CTisSettingsWnd::OnParamButton(int kind)
{
    FromControls();
    std::uint32_t base = 0;
    CTableColumnsDlg columns;
    columns.SetChoices(m_Dlg.ColumnChoices(kind, m_strAppFolder, base));
    const bool ok = m_runColumns(columns, this);
    const std::uint32_t mask = ok ? CTisSettingsDlg::MaskOf(columns.m_arChoices) : base;
    m_Dlg.SetMask(kind, mask);
    m_maskChecks[kind - 1]->setChecked(mask != 0);
}

// Values go into m_Dlg before they are checked, and other handlers store theirs while the window
// is open. After a refused OK followed by Cancel, m_Dlg therefore holds edited values, and a
// caller may use it only when exec() returned Accepted.
void CTisSettingsWnd::accept()
{
    FromControls();
    CTisSettingsDlg::Field field = CTisSettingsDlg::Field::None;
    const std::string message = m_Dlg.Validate(ToCp(m_pTcpPort->text()), field);
    if (message.empty()) {
        // An accepted dialog leaves no message behind from an earlier refused attempt.
        m_lastMessage.clear();
        QDialog::accept();
        return;
    }
    m_lastMessage = FromCp(message);
    // The casts give the branches one common type, since the members are different widget classes.
    // An error in any other field leaves the focus alone.
    QWidget* focus = field == CTisSettingsDlg::Field::Type      ? static_cast<QWidget*>(m_pType)
                     : field == CTisSettingsDlg::Field::Host    ? static_cast<QWidget*>(m_pHost)
                     : field == CTisSettingsDlg::Field::TcpPort ? static_cast<QWidget*>(m_pTcpPort)
                                                                : nullptr;
    QMessageBox box(QMessageBox::Warning, AppTitle(), m_lastMessage, QMessageBox::Ok, this);
    box.exec();
    // Done after the message box has closed, as the box holds the focus while it is open. The
    // window stays open because QDialog::accept was not reached.
    if (focus)
        focus->setFocus();
}
