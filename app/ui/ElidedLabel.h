#pragma once
// A one-line label for a text that may be longer than the room it has, a
// folder path for one: it takes the width its layout gives it, never asks
// for the width of its text, shows the text shortened in the middle with
// "…" when it does not fit, and gives the whole text as its tool tip.

#include <QLabel>
#include <QString>

class CElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CElidedLabel(QWidget* parent = nullptr);

    // The whole text; text() is what the label shows of it.
    void SetFullText(const QString& text);
    const QString& FullText() const { return m_strFull; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Elide();

    QString m_strFull;
};
