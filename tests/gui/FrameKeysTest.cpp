// The main window's keyboard: the copy keys from anywhere in the window and
// the focus an activated window gives to the station list.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

#include <cstring>

#include "app/ui/TisListCtrl.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"

using guitest::WaitUntil;
using guitest::Workstation;

namespace {

// A daily report of three rows, opened in the window.
void OpenDailyReport(Workstation& w)
{
    COstrelDoc doc;
    doc.OnNewDocument();
    doc.m_Header.nDeviceType = 3000;
    std::strcpy(doc.m_Header.szKind, "Days");
    doc.m_arRecords.resize(3);
    for (int i = 0; i < 3; ++i) {
        doc.m_arRecords[i].Clear();
        doc.m_arRecords[i].byDay = static_cast<std::uint8_t>(i + 1);
        doc.m_arRecords[i].byMonth = 2;
        doc.m_arRecords[i].byYear = 24;
        doc.m_arRecords[i].byCentury = 20;
    }
    std::string error;
    const std::string path = w.dir / "days.tis";
    ASSERT_TRUE(doc.SaveFile(path, error)) << error;
    ASSERT_TRUE(w.Frame().OpenDocumentFile(QString::fromStdString(path)));
}

bool Activate(QWidget& window)
{
    window.activateWindow();
    return WaitUntil([&] { return window.isActiveWindow(); }, 5000);
}

}  // namespace

TEST(FrameKeys, CopyKeysCopyTheSelectedReportRowsFromAnywhere)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    OpenDailyReport(w);
    f.show();
    ASSERT_TRUE(Activate(f));
    f.View().Grid().selectRow(1);
    ASSERT_TRUE(f.View().Grid().model()->index(1, 0).data().toString().startsWith(QStringLiteral("02.02.2024")));

    // The focus in the station list: both keys copy the report's rows.
    f.TisList().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == &f.TisList(); }, 5000));
    for (Qt::Key key : {Qt::Key_C, Qt::Key_Insert}) {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&f.TisList(), key, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("02.02.2024\t")))
            << key << ": " << QApplication::clipboard()->text().toStdString();
    }

    // The focus in the grid: the grid's own keys, still one copy each.
    f.View().Grid().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == &f.View().Grid(); }, 5000));
    f.View().Grid().clearSelection();
    f.View().Grid().selectRow(2);
    for (Qt::Key key : {Qt::Key_C, Qt::Key_Insert}) {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&f.View().Grid(), key, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("03.02.2024\t")))
            << key << ": " << QApplication::clipboard()->text().toStdString();
    }

    // Nothing selected: the clipboard keeps what it held.
    f.View().Grid().clearSelection();
    f.TisList().setFocus();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&f.TisList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST(FrameKeys, AnActivatedWindowGivesTheFocusToTheStationList)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    OpenDailyReport(w);
    f.show();
    ASSERT_TRUE(Activate(f));
    EXPECT_EQ(QApplication::focusWidget(), &f.TisList());

    // The operator works in the report, switches to another window and back.
    f.View().Grid().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == &f.View().Grid(); }, 5000));
    QWidget other;
    other.show();
    ASSERT_TRUE(Activate(other));
    ASSERT_TRUE(Activate(f));
    EXPECT_EQ(QApplication::focusWidget(), &f.TisList());
}
