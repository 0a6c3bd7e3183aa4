#pragma once
// The pages of a printed report, drawn from a prepared CPrintLayout with the
// print layout classes: the header block on the first page, the page
// number and meter line on later pages, the table of each page's rows, and
// the control code, legend and closing lines on the last page. The print
// dialog, the preview and the tests all print through PrintPages.

#include <QRect>

#include <vector>

#include "reading/Records.h"
#include "report/PrintLayout.h"
#include "report/ReportHeader.h"

class CPrintPage;
class QPainter;
class QPrinter;

class CReportPrinter {
public:
    CReportPrinter(const CPrintLayout& layout, const std::vector<ReportRecord>& records, const ReportHeader& header)
        : m_Layout(layout), m_Records(records), m_Header(header)
    {
    }

    // Sets the printer's orientation to the layout's (before printing
    // starts; the preview's printer too).
    void PrepareDevice(QPrinter& printer) const;
    // Prints the printer's page range (every page when it has none), one
    // page after the other. False when the printer cannot be started.
    bool PrintPages(QPrinter& printer) const;
    // Draws page `page` (1-based) into `deviceRect` of the painter's device.
    void OnPrint(QPainter& painter, const QRect& deviceRect, int page) const;

    // The first page's header block from y 50; returns its bottom.
    int PrintHeader(CPrintPage& page) const;
    // The table of page `pageNo` from `y`; returns the table's bottom.
    int PrintTable(CPrintPage& page, int pageNo, int y) const;

private:
    // Whether print row `row` starts a new day (hourly) or month (daily).
    bool StartsNewPeriod(int row) const;

    const CPrintLayout& m_Layout;
    const std::vector<ReportRecord>& m_Records;
    const ReportHeader& m_Header;
};
