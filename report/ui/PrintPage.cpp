/*
 * Converts the page's device rectangle to tenths and places text on it; both text calls pass a
 * bottom of 0, so DrawTextBox measures the text and the result can position the next line.
 */
#include "report/ui/PrintPage.h"

CPrintPage::CPrintPage(QPainter& painter, const QRect& deviceRect) : CPrintDC(painter, deviceRect)
{
    m_nLeft = FromDeviceX(deviceRect.left());
    m_nTop = FromDeviceY(deviceRect.top());
    m_nRight = FromDeviceX(deviceRect.left() + deviceRect.width());
    m_nBottom = FromDeviceY(deviceRect.top() + deviceRect.height());
}

int CPrintPage::TextLine(int x, int y, const std::string& text)
{
    return DrawTextBox(PrintRect{x, y, 0, 0}, text, DT_NOCLIP);
}

int CPrintPage::TextRow(int y, const std::string& text)
{
    return DrawTextBox(PrintRect{m_nLeft, y, m_nRight, 0}, text, DT_NOCLIP | DT_CENTER);
}
