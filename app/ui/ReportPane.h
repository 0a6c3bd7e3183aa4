#pragma once
// A plain table of the document's rows (date, time and the row's values)
// shown below the station list until the report view with its report forms
// takes this place.

#include <QTableWidget>

class COstrelDoc;

class CReportPane : public QTableWidget {
public:
    explicit CReportPane(COstrelDoc& doc, QWidget* parent = nullptr);
    // Refills the table from the document.
    void OnUpdate();

private:
    COstrelDoc& m_Doc;
};
