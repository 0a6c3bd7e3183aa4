#pragma once
// The reading dialogs as Qt widgets over their GUI-free logic
// (reading/ReadingDialogs.h, reading/NumEdit.h), and the Qt side of the
// worker's blocking calls. Texts cross the widget edge as CP1251 <-> UTF-8.

#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "reading/NumEdit.h"
#include "reading/ReadingDialogs.h"
#include "reading/ReadingLinks.h"

class QComboBox;
class QLabel;

// A line edit whose typing goes through CNumEdit's key filter.
class CNumEditWidget : public QLineEdit {
public:
    CNumEditWidget(CNumEdit& logic, QWidget* parent = nullptr);
    // Shows the logic's text, caret and selection.
    void Refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // One typed character through CNumEdit's filter (8: backspace).
    void FeedChar(unsigned c);

    CNumEdit& m_logic;
};

// "Выбор глубины архива".
class CArchiveDepthDialog : public QDialog {
public:
    CArchiveDepthDialog(CArchiveDepthDlg& logic, QWidget* parent = nullptr);
    CNumEditWidget* Edit() const { return m_edit; }
    QLabel* NoteValue() const { return m_noteValue; }
    QLabel* NoteUnit() const { return m_noteUnit; }
    void accept() override;

private:
    void ShowNote();

    CArchiveDepthDlg& m_logic;
    CNumEditWidget* m_edit;
    QLabel* m_noteValue;
    QLabel* m_noteUnit;
};

// "Выберите запись".
class CChooseRecordDialog : public QDialog {
public:
    CChooseRecordDialog(CChooseRecordDlg& logic, QWidget* parent = nullptr);
    QComboBox* Combo() const { return m_combo; }
    void accept() override;

    // The "no data" box; tests replace it.
    std::function<void(const QString&)> m_showNoData;

private:
    CChooseRecordDlg& m_logic;
    QComboBox* m_combo;
};

// The worker's message boxes and dialogs on the UI thread (the session
// runs these through IUiLink::Invoke). `parent` gives the main window.
class CQtReadingDialogs : public IReadingDialogs {
public:
    explicit CQtReadingDialogs(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}

    int MessageBox(const std::string& text) override;
    bool RunArchiveDepth(CArchiveDepthDlg& dlg) override;
    bool RunChooseRecord(CChooseRecordDlg& dlg) override;
    void Beep() override;

    // The same, callable without an object.
    static int ShowErrorBox(QWidget* parent, const std::string& text);
    static bool RunArchiveDepthDialog(QWidget* parent, CArchiveDepthDlg& dlg);
    static bool RunChooseRecordDialog(QWidget* parent, CChooseRecordDlg& dlg);

private:
    QWidget* Parent() const { return m_parent ? m_parent() : nullptr; }
    std::function<QWidget*()> m_parent;
};
