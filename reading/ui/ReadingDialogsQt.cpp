/*
 * Puts Qt widgets over the GUI-free dialog objects and runs them modally for the reading session.
 * Each dialog constructor calls the logic's OnInitDialog and builds its controls from the result;
 * accept passes the choice back through OnOK before closing. The number edit holds its text twice,
 * in the QLineEdit and in CNumEdit, so every handled key copies the widget's state to the logic,
 * and filtered characters are then copied back by Refresh. Results stay in the caller's logic
 * object, which is why the dialogs themselves can be temporary.
 */
#include "reading/ui/ReadingDialogsQt.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_common/QtText.h"

namespace {
// For the UTF-8 literals here; texts from the logic objects are CP1251 and go through FromCp
// instead.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

CNumEditWidget::CNumEditWidget(CNumEdit& logic, QWidget* parent) : QLineEdit(parent), m_logic(logic)
{
    // Pasting would bypass the key filter.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    Refresh();
}

void CNumEditWidget::Refresh()
{
    // The text goes first because setText drops the selection and moves the cursor to the end.
    setText(QString::fromLatin1(m_logic.GetText().c_str()));
    if (m_logic.GetSelStart() != m_logic.GetSelEnd())
        setSelection(m_logic.GetSelStart(), m_logic.GetSelEnd() - m_logic.GetSelStart());
    else
        setCursorPosition(m_logic.GetCaret());
}

void CNumEditWidget::keyPressEvent(QKeyEvent* event)
{
    // Swallowed whole, so the shortcuts cannot change the text around the filter either.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return;
    const QString text = event->text();
    // Every printable character goes through the filter, letters of any
    // keyboard layout included; only control characters are the edit's own.
    const bool typed = !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F;
    // Backspace is tested by key because its text is a control character, which would otherwise
    // send it to the line edit's own handling.
    if (event->key() != Qt::Key_Backspace && !typed) {
        // Cursor keys, Delete, Home/End, select-all, copy: the edit's own handling.
        QLineEdit::keyPressEvent(event);
        // The line edit may have changed text, caret or selection by itself, so the logic is
        // brought level before the next character is filtered. The text is set before the
        // positions that refer to it.
        m_logic.SetText(this->text().toStdString());
        if (hasSelectedText())
            m_logic.SetSelection(selectionStart(), selectionStart() + int(selectedText().size()));
        else
            m_logic.SetCaret(cursorPosition());
        return;
    }
    FeedChar(event->key() == Qt::Key_Backspace ? 8u : static_cast<unsigned>(text[0].unicode()));
}

void CNumEditWidget::inputMethodEvent(QInputMethodEvent* event)
{
    // Text an input method composes is typed character by character through
    // the filter; nothing is pre-edited into the text.
    for (QChar c : event->commitString())
        FeedChar(c.unicode());
    event->accept();
}

void CNumEditWidget::FeedChar(unsigned c)
{
    // Take the widget's state, let the filter act, show the result.
    const std::function<void()> notify = m_logic.m_onChange;
    // The callback is silenced while the current text is merely copied in, and restored before
    // OnChar, so that only a real edit is reported. The copy above is needed because this line
    // empties the original.
    m_logic.m_onChange = nullptr;
    m_logic.SetText(this->text().toStdString());
    m_logic.m_onChange = notify;
    if (hasSelectedText())
        m_logic.SetSelection(selectionStart(), selectionStart() + int(selectedText().size()));
    else
        m_logic.SetCaret(cursorPosition());
    m_logic.OnChar(c);
    Refresh();
}

CArchiveDepthDialog::CArchiveDepthDialog(CArchiveDepthDlg& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(U("Выбор глубины архива"));
    // Must run before the widgets are made: the edit's constructor displays the starting depth at
    // once, and the labels below copy the prepared texts.
    m_logic.OnInitDialog();
    m_edit = new CNumEditWidget(m_logic.m_Edit, this);
    m_noteValue = new QLabel(this);
    auto* maxDepth = new QLineEdit(FromCp(m_logic.m_strMaxDepth), this);
    maxDepth->setReadOnly(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("Прочитать параметры за последние"), this), 0, 0);
    grid->addWidget(m_edit, 0, 1);
    grid->addWidget(new QLabel(FromCp(m_logic.m_strUnit), this), 0, 2);
    grid->addWidget(new QLabel(U("Архив прибора содержит параметры за "), this), 1, 0);
    grid->addWidget(maxDepth, 1, 1);
    grid->addWidget(new QLabel(FromCp(m_logic.m_strUnit), this), 1, 2);
    auto* daysNote = new QLabel(FromCp(m_logic.m_strDaysNote), this);
    daysNote->setWordWrap(true);
    auto* hoursNote = new QLabel(FromCp(m_logic.m_strHoursNote), this);
    m_noteUnit = new QLabel(U("суток"), this);
    grid->addWidget(daysNote, 2, 0);
    grid->addWidget(hoursNote, 3, 0);
    // The number and its unit span both note rows, so one pair serves whichever note is visible.
    grid->addWidget(m_noteValue, 2, 1, 2, 1);
    grid->addWidget(m_noteUnit, 2, 2, 2, 1);
    daysNote->setVisible(m_logic.m_bShowDaysNote);
    hoursNote->setVisible(m_logic.m_bShowHoursNote);
    const bool anyNote = m_logic.m_bShowDaysNote || m_logic.m_bShowHoursNote;
    m_noteValue->setVisible(anyNote);
    // The unit follows the note's number in both modes: "... 31 суток" of
    // hourly parameters, "это соответствует 2.00 суток".
    m_noteUnit->setVisible(anyNote);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Replaces the callback OnInitDialog installed, so it must be set after that call. It still
    // recomputes the note first, then copies it to the label.
    m_logic.m_Edit.m_onChange = [this] {
        m_logic.OnChangeDepth();
        ShowNote();
    };
    // The starting note was computed before this callback existed, so the label is filled once by
    // hand.
    ShowNote();
}

void CArchiveDepthDialog::ShowNote() { m_noteValue->setText(FromCp(m_logic.m_strNoteValue)); }

void CArchiveDepthDialog::accept()
{
    // The depth is stored before the dialog closes, so it is ready when exec returns. Cancel does
    // not come through here and leaves m_nDepth as the caller had it.
    m_logic.OnOK();
    m_edit->Refresh();
    QDialog::accept();
}

CChooseRecordDialog::CChooseRecordDialog(CChooseRecordDlg& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(U("Выберите запись"));
    m_logic.OnInitDialog();
    m_combo = new QComboBox(this);
    for (const std::string& line : m_logic.m_Lines)
        m_combo->addItem(FromCp(line));
    // An empty list has the selection -1, which the combo box takes as no current item.
    m_combo->setCurrentIndex(m_logic.m_nCurSel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(buttons);
    m_showNoData = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationName(), text);
    };
}

void CChooseRecordDialog::accept()
{
    // The logic learns the selection only now; changes in the combo box are not tracked before OK.
    // With no item the index is -1, and OnOK answers Stay.
    m_logic.m_nCurSel = m_combo->currentIndex();
    switch (m_logic.OnOK()) {
    case CChooseRecordDlg::OkResult::Accept:
        QDialog::accept();
        break;
    case CChooseRecordDlg::OkResult::NoData:
        // Calling an empty std::function would throw, so clearing the hook simply suppresses the
        // box.
        if (m_showNoData)
            m_showNoData(FromCp(CChooseRecordDlg::NoDataText()));
        break;
    case CChooseRecordDlg::OkResult::Stay:
        break;
    }
}

// The box's own result is ignored: closing it by Escape also returns 1.
int CQtReadingDialogs::ShowErrorBox(QWidget* parent, const std::string& text)
{
    QMessageBox::warning(parent, QStringLiteral("Ostrel"), FromCp(text), QMessageBox::Ok);
    return 1;
}

bool CQtReadingDialogs::RunArchiveDepthDialog(QWidget* parent, CArchiveDepthDlg& dlg)
{
    // The dialog lives only for this call, while the chosen depth remains in dlg. exec runs a
    // nested event loop, so the caller is held until the operator answers.
    CArchiveDepthDialog dialog(dlg, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool CQtReadingDialogs::RunChooseRecordDialog(QWidget* parent, CChooseRecordDlg& dlg)
{
    CChooseRecordDialog dialog(dlg, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The parent is asked for at each call, so the box follows the current main window; without a
// parent function it has none.
int CQtReadingDialogs::MessageBox(const std::string& text) { return ShowErrorBox(Parent(), text); }
bool CQtReadingDialogs::RunArchiveDepth(CArchiveDepthDlg& dlg) { return RunArchiveDepthDialog(Parent(), dlg); }
bool CQtReadingDialogs::RunChooseRecord(CChooseRecordDlg& dlg) { return RunChooseRecordDialog(Parent(), dlg); }
void CQtReadingDialogs::Beep() { QApplication::beep(); }
