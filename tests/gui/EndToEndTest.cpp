// The whole workstation against a simulated КРН-01 meter on a
// pseudo-terminal: main window, real engine, session, channel and reader.

#include <gtest/gtest.h>

#include <cstring>

#include "app/TisListModel.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"

using guitest::WaitUntil;
using guitest::Workstation;

TEST(EndToEnd, ReadCurrentValuesStopSaveAndReopen)
{
    // Protocol time runs fast: the 10-second poll cycle lasts a fraction.
    plat::ScaledClock clock(50);
    plat::ScopedClock useClock(clock);

    sim::RegisterMeter meter;
    meter.SetRegisters(1, 112, {0x0000, 0xC03F});  // 1.5
    meter.SetRegisters(1, 129, {0x5907, 0x2300});  // 23:07:59
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.UpdateCommandUi();
    f.OnCommand(cmd::kReadCurrent);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 8000);
    ASSERT_TRUE(WaitUntil([&] { return w.Doc().m_arRecords.size() >= 3; }))
        << "rows: " << w.Doc().m_arRecords.size() << ", status: " << f.MessagePaneText().toStdString();

    f.UpdateCommandUi();
    EXPECT_TRUE(f.Action(cmd::kStop)->isEnabled());
    EXPECT_FALSE(f.Action(cmd::kReadDays)->isEnabled());
    f.OnCommand(cmd::kStop);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy(); }));
    QCoreApplication::processEvents();
    const std::vector<ReportRecord> read = w.Doc().m_arRecords;
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read[0].fValue[0], 1.5f);
    EXPECT_EQ(read[0].byHour, 23);
    EXPECT_EQ(read[0].byMinute, 7);
    EXPECT_EQ(read[0].bySecond, 59);
    EXPECT_TRUE(w.Doc().IsModified());
    EXPECT_TRUE(w.readingDialogs.boxes.empty());

    // The meter's serial equals the station's ID: the list keeps it, the
    // report is named for the storage.
    EXPECT_EQ(f.TisList().Model().CellText(0, kColId), "000123");
    EXPECT_EQ(f.m_bStorageNameKnown, 1);
    const std::string title = plat::Cp1251ToUtf8(w.Doc().GetTitle());
    EXPECT_EQ(title.rfind("000123_", 0), 0u) << title;
    EXPECT_NE(title.find("_Тек"), std::string::npos) << title;
    f.UpdateCommandUi();
    EXPECT_EQ(f.PaneText(kPaneType), QString::fromUtf8(" КРН-01"));

    const QString path = QString::fromStdString(w.dir / "current.tis");
    ASSERT_TRUE(f.SaveDocumentAs(path));
    EXPECT_FALSE(w.Doc().IsModified());

    // A new report, then the saved one again: the same rows, byte for byte.
    f.OnCommand(cmd::kFileNew);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    ASSERT_TRUE(f.OpenDocumentFile(path));
    ASSERT_EQ(w.Doc().m_arRecords.size(), read.size());
    EXPECT_EQ(std::memcmp(w.Doc().m_arRecords.data(), read.data(), read.size() * sizeof(ReportRecord)), 0);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 8000);
    EXPECT_STREQ(w.Doc().m_Header.szKind, "Current");

    // The worker ends with the window.
    f.close();
    EXPECT_EQ(w.Engine().IsThreadEnded(), 1);
}
