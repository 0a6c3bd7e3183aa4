#pragma once
// One printed page: its drawing rectangle in tenths of a millimetre, text
// from a point and text centred across the page.

#include <string>

#include "report/ui/PrintDC.h"

class CPrintPage : public CPrintDC {
public:
    // `deviceRect`: the page's drawing rectangle in device units.
    CPrintPage(QPainter& painter, const QRect& deviceRect);

    // Text from (x, y), not clipped; returns the bottom of the text.
    int TextLine(int x, int y, const std::string& text);
    // Text centred between the page's left and right edges; returns the
    // bottom of the text.
    int TextRow(int y, const std::string& text);

    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
};
