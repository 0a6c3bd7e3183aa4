#pragma once
// The questions and choosers the main window and the station list put to
// the operator. The program uses the Qt boxes and file dialogs; tests hand
// in scripted answers.

#include <QString>

class QWidget;

class IFrameDialogs {
public:
    enum class SaveAnswer { Yes, No, Cancel };

    virtual ~IFrameDialogs() = default;
    // "Сохранить изменения в  <title>?"
    virtual SaveAnswer AskSaveChanges(QWidget* parent, const QString& title) = 0;
    // A report file to open; empty when cancelled.
    virtual QString AskOpenPath(QWidget* parent) = 0;
    // Where to save the report, starting from `suggested`; empty when cancelled.
    virtual QString AskSavePath(QWidget* parent, const QString& suggested) = 0;
    // A box with an OK button, captioned with the application title.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // A box with OK and Cancel; true on OK.
    virtual bool Confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A question with Yes and No, captioned with the application title; true on Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // Where to save the Кальво-2 memory images ("*.bin"); empty when cancelled.
    virtual QString AskImagePath(QWidget* parent) = 0;
};

// The real boxes and file dialogs.
class CQtFrameDialogs : public IFrameDialogs {
public:
    SaveAnswer AskSaveChanges(QWidget* parent, const QString& title) override;
    QString AskOpenPath(QWidget* parent) override;
    QString AskSavePath(QWidget* parent, const QString& suggested) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& caption, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    QString AskImagePath(QWidget* parent) override;
};
