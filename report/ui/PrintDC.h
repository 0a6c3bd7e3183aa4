#pragma once
// Drawing on a printed page in tenths of a millimetre: a font of the print
// face, text boxes, lines and rectangles, over a QPainter on any device (a
// printer, the print preview, a PDF, a recording device in tests). Values
// are converted through the device's own resolution, so the same page
// comes out the same size everywhere. One lives on the stack for a page;
// the painter's state is given back when it goes.

#include <QFont>
#include <QPainter>
#include <QRect>

#include <string>

#include "report/GridModel.h"  // DT_LEFT, DT_CENTER

// Text formats of DrawTextBox, as the layout code names them.
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;

// A rectangle in tenths of a millimetre (right and bottom exclusive).
struct PrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CPrintDC {
public:
    // `deviceRect`: the drawing rectangle in device units.
    CPrintDC(QPainter& painter, const QRect& deviceRect);
    virtual ~CPrintDC();
    CPrintDC(const CPrintDC&) = delete;
    CPrintDC& operator=(const CPrintDC&) = delete;

    void SetFontSize(int points);
    int FontSize() const { return m_nPointSize; }

    // A straight line; a pen width above 0 draws with a solid black pen of
    // that width, 0 with the current (thinnest) pen.
    void Line(int x1, int y1, int x2, int y2, int penWidth);
    // A rectangle outline, same pen rule, never filled.
    void Rect(int x1, int y1, int x2, int y2, int penWidth);
    // Draws CP1251 `text` (CR LF or LF break lines unless DT_SINGLELINE)
    // into `r`. With a bottom of 0 the text is measured and the bottom of
    // the drawn text is returned; otherwise `r.bottom`.
    int DrawTextBox(const PrintRect& r, const std::string& text, unsigned format);

    // Conversions between tenths of a millimetre and device units.
    int ToDeviceX(int tenths) const;
    int ToDeviceY(int tenths) const;
    int FromDeviceX(int units) const;
    int FromDeviceY(int units) const;

protected:
    QPainter& m_Painter;
    QRect m_DeviceRect;

private:
    void SelectFont();

    QString m_strFace;
    int m_nPointSize = 10;
    double m_dDpiX;
    double m_dDpiY;
};
