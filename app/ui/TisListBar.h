#pragma once
// The station-list bar: the station list in a strip under the toolbar, above
// the report, 4 pixels of margin around the list, its height changed by
// dragging the 5-pixel splitter along its lower edge. It never floats and
// never moves to another side. Focus given to the bar goes to the list.

#include <QWidget>

class QSplitter;
class CTisListCtrl;

class CTisListBar : public QWidget {
public:
    static constexpr int kInitialHeight = 130;  // pixels
    static constexpr int kMinHeight = 125;      // the lowest a drag leaves it
    static constexpr int kEdge = 4;             // margin around the list
    static constexpr int kSplitter = 5;         // thickness of the splitter strip

    explicit CTisListBar(QWidget* parent = nullptr);

    CTisListCtrl& List() { return *m_pList; }

    // The bar above `below` in a vertical splitter, the bar kInitialHeight
    // high; the caller makes the splitter its central widget. The splitter
    // keeps the bar between kMinHeight and the room there is.
    QSplitter* DockAbove(QWidget* below, QWidget* parent);
    QSplitter* Splitter() const { return m_pSplitter; }

private:
    CTisListCtrl* m_pList;
    QSplitter* m_pSplitter = nullptr;
};
