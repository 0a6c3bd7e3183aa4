/*
 * Turns a toolbar command id into its button picture. ToolBarIcon takes some pictures from the
 * widget style, builds others as a coloured plate with a short label, and has the rest painted by
 * a small function handed to Draw. Both drawing routes work in the 27 by 16 units that
 * ToolBarIconSize reports, whatever the pixel density behind them.
 */
#include "app/ui/ToolBarIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "app/CommandRules.h"

namespace {

constexpr int kWidth = 27;
constexpr int kHeight = 16;
constexpr qreal kScale = 2.0;  // drawn at twice the size, sharp on dense screens

using Painter = void (*)(QPainter&);

QPixmap Draw(Painter paint)
{
    // The pixmap holds 54 by 32 pixels, but the device pixel ratio makes the painter count 27 by
    // 16, so paint functions can ignore the scale.
    QPixmap pm(static_cast<int>(kWidth * kScale), static_cast<int>(kHeight * kScale));
    pm.setDevicePixelRatio(kScale);
    // A new pixmap's contents are undefined, so it must be cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pm;
}

// A short label on a coloured plate: the read commands and the modes.
QPixmap Plate(const QColor& colour, const QString& label)
{
    QPixmap pm(static_cast<int>(kWidth * kScale), static_cast<int>(kHeight * kScale));
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The half-unit inset keeps the one-unit outline inside the pixmap: it covers 0 to 1 on the
    // left and 26 to 27 on the right.
    p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 3, 3);
    QFont f(QStringLiteral("DejaVu Sans"));
    // Three letters such as "Сут" take the smaller font to fit the width; "Рм" and "?" get 10.
    f.setPixelSize(label.size() > 2 ? 8 : 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, kWidth, kHeight), Qt::AlignCenter, label);
    return pm;
}

void Page(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // Text lines start 3 below the top and stop short of the bottom: a sheet from 1.5 to 14.5 gets
    // five, at 4.5 to 12.5.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void PaintPreview(QPainter& p)
{
    Page(p, QRectF(5.5, 1.5, 10, 13));
    p.setPen(QPen(QColor(30, 60, 140), 2));
    // Partly transparent, so the page's edge and lines show through the lens.
    p.setBrush(QColor(200, 220, 255, 180));
    p.drawEllipse(QPointF(16, 8), 4, 4);
    p.drawLine(QPointF(19, 11), QPointF(23, 15));
}

void PaintPrint(QPainter& p)
{
    Page(p, QRectF(8.5, 0.5, 10, 7));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(170, 170, 170));
    // Drawn after the sheet, so the body covers its lower edge.
    p.drawRoundedRect(QRectF(4.5, 6.5, 18, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 11.5, 10, 4));
    p.setBrush(QColor(40, 170, 40));
    p.drawEllipse(QPointF(20, 8.5), 0.8, 0.8);
}

// A telephone handset, green to connect, red and crossed out to hang up.
void Handset(QPainter& p, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(6, 6);
    path.cubicTo(9, 1, 18, 1, 21, 6);
    path.lineTo(19, 9);
    path.lineTo(16, 7);
    path.lineTo(16, 5.5);
    path.cubicTo(14, 4.8, 13, 4.8, 11, 5.5);
    path.lineTo(11, 7);
    path.lineTo(8, 9);
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(path);
    // Pen and brush are still the handset's, so the base matches it.
    p.drawRoundedRect(QRectF(8.5, 9.5, 10, 5), 1.5, 1.5);
}

void PaintConnect(QPainter& p)
{
    Handset(p, QColor(40, 160, 60));
}

void PaintDisconnect(QPainter& p)
{
    Handset(p, QColor(200, 50, 40));
    p.setPen(QPen(QColor(120, 20, 20), 1.6));
    p.drawLine(QPointF(5, 15), QPointF(22, 1));
}

}  // namespace

QSize ToolBarIconSize()
{
    return {kWidth, kHeight};
}

QIcon ToolBarIcon(int nId, const QStyle& style)
{
    const QColor read(40, 100, 170);
    const QColor mode(150, 100, 30);
    switch (nId) {
    case cmd::kFileNew: return style.standardIcon(QStyle::SP_FileIcon);
    case cmd::kFileOpen: return style.standardIcon(QStyle::SP_DialogOpenButton);
    case cmd::kFileSave: return style.standardIcon(QStyle::SP_DialogSaveButton);
    case cmd::kStop: return style.standardIcon(QStyle::SP_MediaStop);
    case cmd::kSaveToStorage: return style.standardIcon(QStyle::SP_DriveHDIcon);
    case cmd::kHelpContents: return Plate(QColor(60, 120, 60), QStringLiteral("?"));
    case cmd::kFilePreview: return Draw(PaintPreview);
    case cmd::kFilePrint: return Draw(PaintPrint);
    case cmd::kReadDays: return Plate(read, QStringLiteral("Сут"));
    case cmd::kReadHours: return Plate(read, QStringLiteral("Час"));
    case cmd::kReadCurrent: return Plate(read, QStringLiteral("Тек"));
    case cmd::kReadTotals: return Plate(read, QStringLiteral("Тот"));
    case cmd::kConnect: return Draw(PaintConnect);
    case cmd::kDisconnect: return Draw(PaintDisconnect);
    case cmd::kAutoMode: return Plate(mode, QStringLiteral("Авт"));
    case cmd::kUpdMode: return Plate(mode, QStringLiteral("УПД"));
    case cmd::kRadioModem: return Plate(mode, QStringLiteral("Рм"));
    // An id without a picture gets a null icon, which callers can test with isNull().
    default: return {};
    }
}
