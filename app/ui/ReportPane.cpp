/*
 * Fills a read-only grid from the document's records, one row per record: date, time, then the
 * first twelve values. The constructor fixes the columns once. OnUpdate rebuilds the cells from
 * m_arRecords each time it is called, so a change in the document shows only after that call.
 */
#include "app/ui/ReportPane.h"

#include <QHeaderView>

#include <cstdio>

#include "report/OstrelDoc.h"

namespace {

// Sets both the column count and how far OnUpdate reads into fValue, so fValue must hold at least
// this many values.
constexpr int kShownValues = 12;

QString DateText(const ReportRecord& r)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%02u", r.byDay, r.byMonth, r.byYear);
    return QString::fromLatin1(buf);
}

QString TimeText(const ReportRecord& r)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", r.byHour, r.byMinute, r.bySecond);
    return QString::fromLatin1(buf);
}

QString ValueText(float v)
{
    return QString::number(static_cast<double>(v), 'f', 3);  // always a point, whatever the locale
}

}  // namespace

CReportPane::CReportPane(COstrelDoc& doc, QWidget* parent) : QTableWidget(parent), m_Doc(doc)
{
    setObjectName(QStringLiteral("ReportPane"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(2 + kShownValues);
    QStringList headers{QStringLiteral("Дата"), QStringLiteral("Время")};
    for (int i = 1; i <= kShownValues; ++i)
        headers << QString::number(i);
    setHorizontalHeaderLabels(headers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CReportPane::OnUpdate()
{
    const auto& rows = m_Doc.m_arRecords;
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const ReportRecord& rec = rows[static_cast<std::size_t>(r)];
        // setItem takes ownership and deletes the item it replaces, so refilling does not pile up
        // old cells.
        setItem(r, 0, new QTableWidgetItem(DateText(rec)));
        setItem(r, 1, new QTableWidgetItem(TimeText(rec)));
        for (int v = 0; v < kShownValues; ++v)
            setItem(r, 2 + v, new QTableWidgetItem(ValueText(rec.fValue[v])));
    }
    if (rowCount() > 0)
        scrollToBottom();
}
