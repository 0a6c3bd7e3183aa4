// The print layout classes against a recording device of 254 dots per inch
// (one device unit is a tenth of a millimetre), and on a 1200-dpi printer.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>

#include <functional>
#include <vector>

#include "report/ui/PrintFaces.h"
#include "report/ui/PrintPage.h"
#include "report/ui/PrintTable.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RecordingDevice.h"

namespace {

using guitest::RecordingDevice;

// Checks the table, page and device context of the print code by what they draw. Most tests paint
// on a recording device, whose engine keeps the lines, rectangles and text runs with their pens
// and positions. The table test turns the recorded shapes into plain values that can be compared
// and printed, and matches them exactly and in drawing order. Page and table live in an inner
// block that closes before the painter ends, and the records are read after that. The last test
// uses a real PDF printer instead, to check the conversion of units and the font.
struct Line {
    double x1, y1, x2, y2, pen;
    bool operator==(const Line&) const = default;
};
// Holds two corners, not a corner and a size: a table 500 wide at x 125 has x2 = 625.
struct Box {
    double x1, y1, x2, y2, pen;
    bool operator==(const Box&) const = default;
};

// The test library prints a mismatch through these operators. They stand in the same namespace as
// their types so that argument-dependent lookup finds them.
std::ostream& operator<<(std::ostream& os, const Line& l)
{
    return os << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ") pen " << l.pen;
}
std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "[" << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2 << "] pen " << b.pen;
}

// The table of the edge cases: origin (125, 100), widths 200 and 300, three
// rows of 50.
struct TableCase {
    const char* name;
    std::function<int(CPrintTable&)> draw;
    // Vectors compare element by element, so the expected lines must stand in the order in which
    // they are drawn.
    std::vector<Line> lines;
    std::vector<Box> rects;
    // The bottom of the table for the cases that draw the grid, 100 + 3 * 50 = 250. The other
    // cases return a plain 0.
    int result;
};

TEST(PrintTableOnRecordingDevice, GridCellsAndRowLines)
{
    guitest::App();
    // The column border lies at 125 + 200 = 325 and the right edge at 125 + 200 + 300 = 625. Inner
    // lines have pen 0, the frame pen 4 and a row line pen 5. The line under row r lies at 100 +
    // (r + 1) * 50, so row 1 gives 200. Rows and columns count from 0, hence row 3 and column 2
    // are already outside and draw nothing.
    const TableCase cases[] = {
        {"grid", [](CPrintTable& t) { return t.DrawGrid(); },
         {{325, 100, 325, 250, 0}, {125, 150, 625, 150, 0}, {125, 200, 625, 200, 0}},
         {{125, 100, 625, 250, 4}},
         250},
        {"row line under row 1", [](CPrintTable& t) { t.DrawRowLine(1); return 0; },
         {{125, 200, 625, 200, 5}}, {}, 0},
        {"row line outside", [](CPrintTable& t) { t.DrawRowLine(3); t.DrawRowLine(-1); return 0; }, {}, {}, 0},
        {"cell outside", [](CPrintTable& t) { t.DrawCell(2, 0, "x", DT_CENTER); t.DrawCell(0, 3, "x", DT_CENTER); return 0; },
         {}, {}, 0},
        {"column 100 ignored", [](CPrintTable& t) { t.SetColumnWidth(100, 500); t.SetColumnWidth(-1, 500); return t.DrawGrid(); },
         {{325, 100, 325, 250, 0}, {125, 150, 625, 150, 0}, {125, 200, 625, 200, 0}},
         {{125, 100, 625, 250, 4}},
         250},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        QPainter painter(&device);
        int result;
        {
            // The inner block destroys table and page before painter.end(), so that their
            // destructors still meet an active painter.
            CPrintPage page(painter, QRect(0, 0, device.width(), device.height()));
            CPrintTable table(page);
            table.SetOrigin(125, 100);
            table.SetColumnWidth(0, 200);
            table.SetColumnWidth(1, 300);
            table.SetRows(3, 50);
            result = c.draw(table);
        }
        painter.end();
        std::vector<Line> lines;
        for (const auto& l : device.Engine().lines_)
            lines.push_back({l.line.x1(), l.line.y1(), l.line.x2(), l.line.y2(), l.penWidth});
        std::vector<Box> rects;
        for (const auto& r : device.Engine().rects_)
            rects.push_back({r.rect.left(), r.rect.top(), r.rect.right(), r.rect.bottom(), r.penWidth});
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(rects, c.rects);
        EXPECT_EQ(result, c.result);
        // Matches the cases whose name begins with "cell"; a renamed case would lose this check
        // without failing.
        if (std::string(c.name).rfind("cell", 0) == 0) {
            EXPECT_TRUE(device.Engine().texts_.empty());
        }
    }
}

// Column 1, row 2 covers x 325 to 625 and y 200 to 250. The text gets 8 units less on each side,
// which gives 333 to 617.
TEST(PrintTableOnRecordingDevice, CellTextInsideItsNarrowedRectangle)
{
    guitest::App();
    struct CellCase {
        unsigned format;
        double expectedLeft;  // -1: centred in 333..617
    } cases[] = {{DT_CENTER, -1}, {DT_LEFT, 333}};
    for (const CellCase& c : cases) {
        RecordingDevice device;
        QPainter painter(&device);
        {
            CPrintPage page(painter, QRect(0, 0, device.width(), device.height()));
            CPrintTable table(page);
            table.SetOrigin(125, 100);
            table.SetColumnWidth(0, 200);
            table.SetColumnWidth(1, 300);
            table.SetRows(3, 50);
            table.DrawCell(1, 2, "12.345", c.format);
        }
        painter.end();
        ASSERT_EQ(device.Engine().texts_.size(), 1u);
        const guitest::RecordedText& t = device.Engine().texts_[0];
        EXPECT_EQ(t.text, QStringLiteral("12.345"));
        // The recorded x is the left end of the run, so half the advance is added to get its
        // middle, expected at 475.
        if (c.expectedLeft < 0)
            EXPECT_NEAR(t.baseline.x() + t.width / 2, (333 + 617) / 2.0, 1.0);
        else
            EXPECT_NEAR(t.baseline.x(), c.expectedLeft, 0.5);
        // On one line, centred between y 200 and 250.
        const double middle = t.baseline.y() - (t.ascent - t.descent) / 2;
        EXPECT_NEAR(middle, 225, 3.0);
        EXPECT_GT(t.baseline.y() - t.ascent, 199.0);
        EXPECT_LT(t.baseline.y() + t.descent, 251.0);
    }
}

// TextLine and TextRow return the y below the text they drew, so the result minus the starting y
// is the height. The checks rely on this to compare one line, two lines and a larger font.
TEST(PrintPageOnRecordingDevice, TextLinesReturnTheirBottom)
{
    guitest::App();
    RecordingDevice device;
    QPainter painter(&device);
    int one, two, centred, big;
    {
        CPrintPage page(painter, QRect(0, 0, device.width(), device.height()));
        EXPECT_EQ(page.m_nRight, 2100);
        EXPECT_EQ(page.m_nBottom, 2970);
        one = page.TextLine(125, 50, "Abc");
        two = page.TextLine(125, 500, "\r\nAbc");
        centred = page.TextRow(1000, "Abc");
        // Changed only after the first three calls, because their heights are compared with one
        // another.
        page.SetFontSize(12);
        big = page.TextLine(125, 1500, "Abc");
    }
    painter.end();
    // 10 points of Liberation Serif are about 3.9 mm high, 12 points 4.7 mm.
    EXPECT_NEAR(one - 50, 39, 2);
    EXPECT_NEAR(two - 500, 2 * (one - 50), 5);  // an empty line, then the text
    EXPECT_EQ(centred - 1000, one - 50);
    EXPECT_NEAR(big - 1500, 47, 2);
    // Four calls give four runs: the leading line break in the second call takes up height but
    // records no text. Index 2 is therefore the centred row, with its middle at 2100 / 2 = 1050.
    ASSERT_EQ(device.Engine().texts_.size(), 4u);
    EXPECT_NEAR(device.Engine().texts_[0].baseline.x(), 125, 0.5);
    EXPECT_NEAR(device.Engine().texts_[2].baseline.x() + device.Engine().texts_[2].width / 2, 1050, 1.0);
}

TEST(PrintDCOnPrinter, ConvertsThroughTheDeviceResolution)
{
    guitest::App();
    EXPECT_EQ(PrintFaceFor(QString::fromLatin1(kPrintFaceName)), QStringLiteral("Liberation Serif"));
    testutil::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.Path() + "/x.pdf"));
    // Format and file name are set before this line, since a QPrinter refuses such changes once a
    // painter is active on it.
    QPainter painter(&printer);
    CPrintDC dc(painter, QRect(0, 0, printer.width(), printer.height()));
    // The numbers below hold at this resolution only: device units = tenths of a millimetre * 1200
    // / 254. Back again, 591 * 254 / 1200 = 125.1, which rounds to 125.
    ASSERT_EQ(printer.logicalDpiX(), 1200);
    EXPECT_EQ(dc.ToDeviceX(254), 1200);
    EXPECT_EQ(dc.ToDeviceY(125), 591);  // 590.55 rounded
    EXPECT_EQ(dc.FromDeviceX(591), 125);
    EXPECT_EQ(dc.FromDeviceY(1200), 254);
    // QFontInfo names the font really in use, not the one asked for, so a substitute for a missing
    // font would show here.
    EXPECT_EQ(QFontInfo(painter.font()).family(), QStringLiteral("Liberation Serif"));
}

}  // namespace
