// The main window's keyboard: the copy keys from anywhere in the window,
// the focus an activated window gives to the station list, and Tab between
// the window's parts.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

#include <cstring>

#include "app/ui/TisListCtrl.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"

using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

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

TEST(FrameKeys, TabMovesBetweenTheWindowsPartsAndArrowsBetweenTheirCells)
{
    WorkstationSetup setup;
    setup.tisIni = guitest::ModemStation(1, "000001", "Котельная", "101") +
                   guitest::ModemStation(2, "000002", "Школа", "102") + "[TIS3]\r\nID=\r\n";
    Workstation w(setup);
    CMainFrame& f = w.Frame();
    OpenDailyReport(w);
    f.show();
    ASSERT_TRUE(Activate(f));
    CTisListCtrl& list = f.TisList();
    CReportGridCtrl& grid = f.View().Grid();
    ASSERT_EQ(QApplication::focusWidget(), &list);

    // Each key goes to whoever has the focus now, as the keyboard's do.
    auto press = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
    };
    auto focusName = [] {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("(none)");
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &grid) << focusName();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &list) << focusName();
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &grid) << focusName();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &list) << focusName();

    // Inside a part the arrow keys move from row to row.
    ASSERT_EQ(list.Model().SelectedRow(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), &list);
    EXPECT_EQ(list.Model().SelectedRow(), 1);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &grid) << focusName();
    grid.setCurrentIndex(grid.model()->index(0, 0));
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), &grid);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    press(Qt::Key_Right);
    EXPECT_EQ(grid.currentIndex().column(), 1);
}
