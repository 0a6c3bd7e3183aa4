/*
 * Shows the automatic-mode settings and writes the edited values back to the rules object it was
 * given. The constructor fills the controls from the rules, then connects the group box and the
 * attempts edit, whose changes reach the rules at once. The hang-up, depth and skip choices stay
 * in the widgets until accept copies them, so Escape leaves those fields as they were. The rules
 * also decide which controls are visible, and ShowControls applies that. They must outlive the
 * dialog, which keeps only a reference.
 */
#include "app/ui/ModemAutoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ModemAutoDlg.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "ui_common/QtText.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

CModemAutoDialog::CModemAutoDialog(CModemAutoDlg& logic, QWidget* parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(U("Параметры запроса данных через модемную связь"));

    auto* about = new QLabel(
        U("Кнопка AUTOMATIC предназначена для упрощения считывания данных с приборов учёта через модемную "
          "связь. ЕСЛИ КНОПКА НАЖАТА,\n"
          "• модемное соединение будет устанавливаться автоматически перед началом запроса данных с прибора;\n"
          "• после считывания данных разрыв соединения будет выполняться автоматически, если установлен "
          "флажок либо выбран режим группового опроса;\n"
          "• при считывании данных из суточных или часовых архивов с приборов Кальво-3 будет выполняться "
          "запрос указанного здесь количества записей."),
        this);
    about->setWordWrap(true);

    m_hangUp = new QCheckBox(U("автоматически разрывать связь после выполнения считывания"), this);
    m_hangUp->setObjectName(QStringLiteral("CheckHangUp"));
    m_hangUp->setChecked(m_logic.m_bCheckHangUp);

    auto* depthBox = new QGroupBox(U(" ( Только для приборов Кальво-3 ) "), this);
    m_depth = new QComboBox(depthBox);
    m_depth->setObjectName(QStringLiteral("DepthList"));
    for (const std::string& item : CModemAutoDlg::DepthItems())
        m_depth->addItem(FromCp(item));
    // findText gives -1 when no item equals the depth. The text is then appended, so its index is
    // count() - 1: after five listed items it becomes index 5.
    const int at = m_depth->findText(FromCp(m_logic.m_strDepth));
    if (at >= 0) {
        m_depth->setCurrentIndex(at);
    } else {
        // A depth outside the list (set elsewhere) is shown as it is.
        m_depth->addItem(FromCp(m_logic.m_strDepth));
        m_depth->setCurrentIndex(m_depth->count() - 1);
    }
    auto* depthRow = new QHBoxLayout(depthBox);
    depthRow->addWidget(new QLabel(U("Считывать данные из архива за последние"), depthBox));
    depthRow->addWidget(m_depth);
    depthRow->addWidget(new QLabel(U("суток/часов"), depthBox));
    depthRow->addStretch();

    m_group = new QCheckBox(U("ГРУППОВОЙ ОПРОС ПРИБОРОВ"), this);
    m_group->setObjectName(QStringLiteral("GroupPoll"));
    m_attemptsLabel = new QLabel(U("Число попыток считывания"), this);
    m_attemptsLabel->setObjectName(QStringLiteral("AttemptsLabel"));
    m_attempts = new CNumEditWidget(m_logic.m_editAttempts, this);
    m_attempts->setObjectName(QStringLiteral("Attempts"));
    m_attempts->setMaximumWidth(60);
    m_skip = new QCheckBox(U("Не опрашивать приборы, имеющие на данный момент отметку об успешном считывании"),
                           this);
    m_skip->setObjectName(QStringLiteral("SkipRead"));
    m_skip->setChecked(m_logic.m_bSkipRead);
    auto* attemptsRow = new QHBoxLayout;
    attemptsRow->addWidget(m_group);
    attemptsRow->addStretch();
    attemptsRow->addWidget(m_attemptsLabel);
    attemptsRow->addWidget(m_attempts);

    // The one button; Escape closes without OK.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addWidget(m_hangUp);
    layout->addWidget(depthBox);
    layout->addLayout(attemptsRow);
    layout->addWidget(m_skip);
    layout->addWidget(buttons);

    // The rules go first, because Refresh and ShowControls display what OnGroupPoll leaves in
    // them.
    connect(m_group, &QCheckBox::toggled, this, [this](bool on) {
        m_logic.OnGroupPoll(on);
        m_attempts->Refresh();
        ShowControls();
    });
    // The edit's own corrections (an emptied text, a value above ten) show
    // once the edit has finished handling the key.
    m_logic.m_editAttempts.m_onChange = [this] {
        m_logic.OnChangeAttempts();
        // The timer's context is m_attempts, so a refresh still pending when that widget is
        // destroyed is dropped.
        QTimer::singleShot(0, m_attempts, [this] { m_attempts->Refresh(); });
    };
    // No toggle has happened yet, so the first visibility has to be set here.
    ShowControls();
}

CModemAutoDialog::~CModemAutoDialog()
{
    // The rules outlive the dialog: their edit no longer reaches it.
    CModemAutoDlg* logic = &m_logic;
    // The constructor's callback captured this. The replacement holds only the rules' address, so
    // later changes still run OnChangeAttempts without touching destroyed widgets.
    m_logic.m_editAttempts.m_onChange = [logic] { logic->OnChangeAttempts(); };
}

// Hiding a control does not reset it: its value stays, and accept copies it back whether or not it
// is shown.
void CModemAutoDialog::ShowControls()
{
    m_hangUp->setVisible(m_logic.m_bShowHangUp);
    m_attemptsLabel->setVisible(m_logic.m_bShowAttempts);
    m_attempts->setVisible(m_logic.m_bShowAttempts);
    m_skip->setVisible(m_logic.m_bShowSkip);
}

void CModemAutoDialog::accept()
{
    m_logic.m_bCheckHangUp = m_hangUp->isChecked();
    // At most four bytes are kept: 12345 would be stored as 1234, a shorter text whole.
    m_logic.m_strDepth = ToCp(m_depth->currentText()).substr(0, 4);
    m_logic.m_bSkipRead = m_skip->isChecked();
    m_logic.m_editAttempts.SetText(m_attempts->text().toStdString());
    // The base call closes the dialog, so it comes last, when the rules already hold the final
    // values.
    QDialog::accept();
}
