/*
 * Draws text, lines and outlines on a QPainter from page coordinates in tenths of a millimetre,
 * scaling x and y by the device's own resolution on each axis. The constructor saves the painter's
 * state and sets a thin black pen, no brush and the font; the destructor restores that state, so
 * the painter must stay alive and active until then. Text is converted from CP1251 and its DT_
 * bits to Qt flags before it is drawn and, when the caller leaves the bottom at 0, measured.
 */
#include "report/ui/PrintDC.h"

#include <QPaintDevice>
#include <QPen>

#include <cmath>

#include "report/ui/PrintFaces.h"
#include "ui_common/QtText.h"

namespace {

// Tenths of a millimetre in an inch.
constexpr double kTenthsPerInch = 254.0;

// Device units of a length in tenths at `dpi`, rounded as a mapping would.
int ToDevice(int tenths, double dpi) { return static_cast<int>(std::lround(tenths * dpi / kTenthsPerInch)); }

// Tenths of a length in device units: first to hundredths (rounded), then
// tenths cut toward zero.
int FromDevice(int units, double dpi)
{
    // At 600 dpi, 100 units are 423.3 hundredths, rounded to 423 and cut to 42 tenths. ToDevice
    // turns 42 back into 99, so a round trip can lose a unit.
    const long hundredths = std::lround(units * kTenthsPerInch * 10.0 / dpi);
    return static_cast<int>(hundredths / 10);
}

int QtFlags(unsigned format)
{
    int flags = 0;
    // Centre is tested first, so it wins when the right bit is set too; with neither bit the text
    // goes left. The vertical bits below work the same way, with top as the fallback.
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    return flags;
}

QString PageText(const std::string& cp1251, unsigned format)
{
    QString s = FromCp(cp1251);
    // The pairs go first: replacing lone CRs before them would turn each CR LF into two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (format & DT_SINGLELINE)
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

}  // namespace

CPrintDC::CPrintDC(QPainter& painter, const QRect& deviceRect)
    : m_Painter(painter),
      m_DeviceRect(deviceRect),
      m_strFace(PrintFaceFor(QString::fromLatin1(kPrintFaceName))),
      m_dDpiX(painter.device() ? painter.device()->logicalDpiX() : kTenthsPerInch),
      m_dDpiY(painter.device() ? painter.device()->logicalDpiY() : kTenthsPerInch)
{
    m_Painter.save();
    m_Painter.setBackgroundMode(Qt::TransparentMode);
    m_Painter.setBrush(Qt::NoBrush);
    // The thinnest line the device can draw.
    QPen pen(Qt::black);
    pen.setWidth(0);
    pen.setCosmetic(true);
    m_Painter.setPen(pen);
    SelectFont();
}

CPrintDC::~CPrintDC() { m_Painter.restore(); }

void CPrintDC::SelectFont()
{
    QFont font(m_strFace);
    font.setPointSize(m_nPointSize);
    font.setStyleStrategy(QFont::PreferMatch);
    font.setHintingPreference(QFont::PreferNoHinting);
    m_Painter.setFont(font);
}

void CPrintDC::SetFontSize(int points)
{
    // QFont does not accept a point size of zero or less, so the smallest size is 1.
    m_nPointSize = points > 0 ? points : 1;
    SelectFont();
}

int CPrintDC::ToDeviceX(int tenths) const { return ToDevice(tenths, m_dDpiX); }
int CPrintDC::ToDeviceY(int tenths) const { return ToDevice(tenths, m_dDpiY); }
int CPrintDC::FromDeviceX(int units) const { return FromDevice(units, m_dDpiX); }
int CPrintDC::FromDeviceY(int units) const { return FromDevice(units, m_dDpiY); }

void CPrintDC::Line(int x1, int y1, int x2, int y2, int penWidth)
{
    const QPoint a(ToDeviceX(x1), ToDeviceY(y1));
    const QPoint b(ToDeviceX(x2), ToDeviceY(y2));
    if (penWidth <= 0) {
        m_Painter.drawLine(a, b);
        return;
    }
    const QPen previous = m_Painter.pen();
    m_Painter.setPen(QPen(Qt::black, ToDeviceX(penWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_Painter.drawLine(a, b);
    m_Painter.setPen(previous);
}

void CPrintDC::Rect(int x1, int y1, int x2, int y2, int penWidth)
{
    // The size is the difference of the two converted edges, not a converted width, so an edge
    // lands on the same device coordinate as a Line drawn at the same tenths.
    const QRect r(QPoint(ToDeviceX(x1), ToDeviceY(y1)), QSize(ToDeviceX(x2) - ToDeviceX(x1), ToDeviceY(y2) - ToDeviceY(y1)));
    const QPen previous = m_Painter.pen();
    if (penWidth > 0)
        m_Painter.setPen(QPen(Qt::black, ToDeviceX(penWidth), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    m_Painter.setBrush(Qt::NoBrush);
    m_Painter.drawRect(r);
    if (penWidth > 0)
        m_Painter.setPen(previous);
}

int CPrintDC::DrawTextBox(const PrintRect& r, const std::string& text, unsigned format)
{
    const int left = ToDeviceX(r.left);
    const int top = ToDeviceY(r.top);
    // A caller that gives just a point passes a right and bottom of 0, which would make the sizes
    // negative. The box shrinks to zero instead, and DT_NOCLIP lets the text run out of it.
    const int width = std::max(ToDeviceX(r.right) - left, 0);
    const int height = std::max(ToDeviceY(r.bottom) - top, 0);
    const QRect box(left, top, width, height);
    const QString s = PageText(text, format);
    const int flags = QtFlags(format);
    m_Painter.drawText(box, flags, s);
    if (r.bottom != 0)
        return r.bottom;
    const QRectF measured = m_Painter.boundingRect(QRectF(box), flags, s);
    return FromDeviceY(static_cast<int>(std::lround(measured.top() + measured.height())));
}
