/*
 * Shows a station's group membership and its session exclusion, and passes the operator's choices
 * back to a separate rules object. The rules are loaded into their own fields first, and the
 * widgets are filled from those. Each radio change goes to the rules, which decide whether the
 * exclusion box is shown. OK copies the final state back and lets the rules store it.
 */
#include "app/ui/GroupMemberDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/GroupMemberDlg.h"
#include "ui_common/QtText.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

CGroupMemberDialog::CGroupMemberDialog(CGroupMemberDlg& logic, QWidget* parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(U("Участие ТИС в группе автоматического считывания"));
    m_logic.DoDataExchange(false);

    auto* name = new QLabel(FromCp(m_logic.m_strName), this);
    name->setObjectName(QStringLiteral("MemberName"));
    name->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* membership = new QGroupBox(U(" Членство в группе автоматического считывания "), this);
    m_included = new QRadioButton(U("Прибор включён в состав группы"), membership);
    m_notIncluded = new QRadioButton(U("Прибор исключён из состава группы"), membership);
    // Both buttons are set explicitly, so one of them is checked from the start; sharing a parent
    // makes them exclusive afterwards.
    m_included->setChecked(m_logic.m_bIncludedChecked);
    m_notIncluded->setChecked(!m_logic.m_bIncludedChecked);
    auto* radios = new QVBoxLayout(membership);
    radios->addWidget(m_included);
    radios->addWidget(m_notIncluded);

    m_session = new QGroupBox(U(" В текущем сеансе работы:  "), this);
    m_exclude = new QCheckBox(U("Исключить из списка опрашиваемых"), m_session);
    m_exclude->setChecked(m_logic.m_bExcludeChecked);
    auto* sessionLayout = new QVBoxLayout(m_session);
    sessionLayout->addWidget(m_exclude);

    // OK only: the dialog is cancelled with Escape or the close box.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(membership);
    layout->addWidget(m_session);
    layout->addWidget(buttons);

    // Connected only now because the handler uses m_session, and the setChecked calls above must
    // not reach it half-built. The direct call below sets the first visibility.
    connect(m_included, &QRadioButton::toggled, this, [this] { OnMemberRadio(); });
    connect(m_notIncluded, &QRadioButton::toggled, this, [this] { OnMemberRadio(); });
    OnMemberRadio();
}

// One click toggles both buttons and so may run this twice; that is harmless, as the state is read
// afresh each time.
void CGroupMemberDialog::OnMemberRadio()
{
    m_logic.m_bIncludedChecked = m_included->isChecked();
    m_logic.OnMemberRadio();
    m_session->setVisible(m_logic.m_bShowExclude);
}

// Only OK comes here. Escape leaves through reject(), so DoDataExchange(true) is not run, although
// the radio handler may already have changed m_bIncludedChecked.
void CGroupMemberDialog::accept()
{
    m_logic.m_bIncludedChecked = m_included->isChecked();
    m_logic.m_bExcludeChecked = m_exclude->isChecked();
    m_logic.DoDataExchange(true);
    QDialog::accept();
}
