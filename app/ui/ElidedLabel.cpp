#include "app/ui/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent)
{
    // The layout decides the width; the text adapts to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void CElidedLabel::SetFullText(const QString& text)
{
    m_strFull = text;
    setToolTip(text);
    Elide();
}

void CElidedLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    Elide();
}

void CElidedLabel::Elide()
{
    const QString shown = fontMetrics().elidedText(m_strFull, Qt::ElideMiddle, contentsRect().width());
    if (shown != text())
        setText(shown);
}
