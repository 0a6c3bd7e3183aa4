// The ОРК714 reader: the real reader code, the built driver library loaded
// by absolute path, and the simulated device on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Ork714Reader.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

namespace {

// The trailing slash matters: file names such as the library's are appended to this folder as they
// stand.
const std::string kBinFolder = std::string(OSTREL_BIN_DIR) + "/";

// A device with values on every channel and a days and an hours archive.
void FillDevice(sim::Ork714Sim& device, int days)
{
    // The tests read this stamp back from the rows, for current values and totals down to the
    // second.
    device.SetClock({2024, 3, 15, 12, 30, 5});
    // A value spells its own source: parameter 160 on channel 3 gives "1603". A row holds five
    // channels for one parameter after another, so fValue[5 * group + channel - 1] can be checked
    // against a single number.
    for (int ch = 1; ch <= 5; ++ch)
        for (int p : {156, 155, 150, 157, 158, 160, 161, 163})
            device.SetParameter(ch, p, std::to_string(p * 10 + ch));
    // Columns are pairs of channel and parameter. In the rows 201 lands in group 0 and 206 in
    // group 1, so {5, 206} ends up at index 1 * 5 + 4 = 9. The 231 column is there to be left out.
    sim::Ork714Sim::Archive d{{{1, 201}, {5, 206}, {2, 231}}, {}};
    // Records go back one day at a time from midnight of 15 March, and the first column holds the
    // record's age: i = 3 is 12 March with the value "3". Going through seconds lets the dates
    // cross months, as a deep archive does.
    for (int i = 0; i < days; ++i)
        d.records.push_back({sim::Ork714FromSeconds(sim::Ork714Seconds({2024, 3, 15, 0, 0, 0}) - i * 86400LL),
                             {std::to_string(i), "2.5", "9"}});
    device.SetDays(d);
    // Three hours: 12:00, 11:00 and 10:00. Parameter 215 belongs to group 4, so its channel 3 is
    // found at index 4 * 5 + 2 = 22.
    sim::Ork714Sim::Archive h{{{1, 200}, {3, 215}}, {}};
    for (int i = 0; i < 3; ++i)
        h.records.push_back({sim::Ork714FromSeconds(sim::Ork714Seconds({2024, 3, 15, 12, 0, 0}) - i * 3600LL),
                             {std::to_string(i), "4"}});
    device.SetHours(h);
}

// Requests for a channel's values the device has seen so far.
int ChannelRequests(const std::vector<sim::Ork714Sim::Request>& requests)
{
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), &sim::Ork714Sim::IsChannelRequest));
}

TEST(Ork714Rows, ValuesAndStampsOfTheThreeKinds)
{
    SDataStruct d;
    // Thirty values, five more than a row takes: 1 to 25 must arrive in order, 26 to 30 must not
    // arrive, and the row is zero from index 25 on.
    for (int i = 0; i < 30; ++i)
        d.data[i] = static_cast<float>(i + 1);
    // The year is given whole and in two halves; the row carries the halves, 20 and 24.
    d.date_time.century = 20;
    d.date_time.year_short = 24;
    d.date_time.year = 2024;
    d.date_time.month = 3;
    d.date_time.day = 15;
    d.date_time.hour = 12;
    d.date_time.minute = 30;
    d.date_time.second = 5;
    ReportRecord current, day, hour;
    COrk714Reader::ConvertRecord(&current, &d);
    COrk714Reader::ConvertArchiveRecord(&day, &d, false);
    COrk714Reader::ConvertArchiveRecord(&hour, &d, true);
    for (const ReportRecord* r : {&current, &day, &hour}) {
        for (int k = 0; k < 25; ++k)
            EXPECT_EQ(r->fValue[k], k + 1.0f);
        for (int k = 25; k < 48; ++k)
            EXPECT_EQ(r->fValue[k], 0.0f);  // group 5 never reaches a row
        EXPECT_EQ(r->byAux, 0);
        EXPECT_EQ(r->byDay, 15);
        EXPECT_EQ(r->byMonth, 3);
        EXPECT_EQ(r->byYear, 24);
        EXPECT_EQ(r->byCentury, 20);
    }
    // Comparing all bytes also covers what the loop does not check: an hours record converts just
    // as current values do.
    EXPECT_EQ(std::memcmp(&current, &hour, sizeof current), 0);
    EXPECT_EQ(hour.byHour, 12);
    EXPECT_EQ(hour.byMinute, 30);
    EXPECT_EQ(hour.bySecond, 5);
    // A days row drops the 12:30:05 that its source carried.
    EXPECT_EQ(day.byHour + day.byMinute + day.bySecond, 0);
}

// The reader on its own, inside a session, with the device on a pty.
class Ork714ReaderOnSim : public ::testing::Test {
protected:
    // The reader gets its descriptor straight from the test, and the session's channel stays
    // closed. What a reading through the engine would bring is therefore done by hand: the folder,
    // the cycle time and a line in raw mode.
    void SetUp() override
    {
        g_strAppFolder = kBinFolder;
        ui.TakeRowsFrom(exchange.get());
        // Init, which takes the cycle time from Ostrel.ini, is not called here, so the value is
        // stored directly.
        session->m_nCycleTime.store(3);
        ASSERT_TRUE(server.Ok());
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        fd = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios tio{};
        tcgetattr(fd, &tio);
        // Raw mode has to come before the first exchange: a terminal in its default mode echoes
        // input and translates or acts on some bytes, which would spoil frames that carry a
        // checksum.
        cfmakeraw(&tio);
        // With VMIN 0 and VTIME 5 a read returns as soon as bytes are there, or empty after half a
        // second. The kernel counts this in real time, not on the scaled clock.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 5;
        tcsetattr(fd, TCSANOW, &tio);
        FillDevice(device, 4);
        reader->SetPortHandle(fd);
    }
    void TearDown() override
    {
        // googletest runs TearDown even when an ASSERT ended SetUp early, and fd may then still be
        // -1.
        if (fd >= 0)
            ::close(fd);
        // The folder is a global and would otherwise carry over into the next test.
        g_strAppFolder.clear();
    }
    // Box texts arrive in the program's code page, so the expected UTF-8 literals are converted
    // before the comparison.
    std::vector<std::string> Boxes(std::initializer_list<const char*> utf8)
    {
        std::vector<std::string> v;
        for (const char* t : utf8)
            v.push_back(plat::Cp(t));
        return v;
    }

    // Members are built in this order and destroyed in reverse. The scaled clock is in place
    // before the session and the device exist, and the reader, session and server go before the
    // objects they were given.
    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
    // One flag shared by session and reader, set from the test thread while a worker polls. No
    // test clears it, so a polling run comes last in its test.
    std::atomic<std::int32_t> stop{0};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::unique_ptr<CReadSession> session = std::make_unique<CReadSession>(ui, ui, *exchange, &stop);
    std::unique_ptr<COrk714Reader> reader =
        std::make_unique<COrk714Reader>(session.get(), &session->m_Channel, &stop);
    sim::Ork714Sim device;
    sim::PtyServer server{device};
    int fd = -1;
};

TEST_F(Ork714ReaderOnSim, TotalsGiveOneRow)
{
    reader->ReadTotals();
    const auto rows = ui.Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Totals fill three groups of five, parameters 160, 161 and 163: index 0 is 160 * 10 + 1,
    // index 14 is 163 * 10 + 5, and index 15 already lies past them.
    EXPECT_EQ(rows[0].fValue[0], 1601.0f);
    EXPECT_EQ(rows[0].fValue[14], 1635.0f);
    EXPECT_EQ(rows[0].fValue[15], 0.0f);
    EXPECT_EQ(rows[0].byHour, 12);
    EXPECT_EQ(rows[0].bySecond, 5);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Ork714ReaderOnSim, CurrentValuesPollUntilStopped)
{
    // ReadCurrent polls until the flag is set, so it needs a thread of its own. The wait is an
    // EXPECT because a failed ASSERT would leave the test with the thread still joinable, and
    // destroying such a thread ends the process.
    std::thread worker([&] { reader->ReadCurrent(); });
    EXPECT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 2; }));
    stop.store(1);
    worker.join();
    const auto rows = ui.Rows();
    ASSERT_GE(rows.size(), 2u);
    // Taken from the second poll: parameter 156 on channel 1, then 158, the last of the five, on
    // channel 5.
    EXPECT_EQ(rows[1].fValue[0], 1561.0f);
    EXPECT_EQ(rows[1].fValue[24], 1585.0f);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Ork714ReaderOnSim, CurrentValuesGoOnPollingAfterAPollWithoutAnswer)
{
    device.BadCrcFor(5);  // the first poll gets no usable clock answer
    std::thread worker([&] { reader->ReadCurrent(); });
    EXPECT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 1; }));
    stop.store(1);
    worker.join();
    ASSERT_GE(ui.Rows().size(), 1u);
    EXPECT_EQ(ui.Rows()[0].fValue[0], 1561.0f);
    EXPECT_EQ(ui.Rows()[0].byMinute, 30);
    // The failed poll: the driver's clock box, no row, and the session marked failed.
    EXPECT_EQ(ui.Boxes(), Boxes({"Не удалось прочитать дату и время прибора"}));
    // Good polls afterwards do not clear the mark.
    EXPECT_EQ(session->m_bError.load(), 1);
    // Five requests with spoiled answers for the failed poll, then at least six more by the time a
    // row is out.
    EXPECT_GE(device.CountRequests(sim::Ork714Sim::kReadParameters), 5 + 6);
}

// The clock answers, then channel 1 gets no answer to any of its attempts.
// A totals reading is then an error; a current-values poll adds no row and
// the polls go on without a box.
TEST_F(Ork714ReaderOnSim, ADeviceThatFallsSilentAfterItsClock)
{
    // One request is answered and the next five are not, which uses up the attempts for channel 1.
    device.FaultsAfter(1);
    device.SilentFor(5);
    reader->ReadTotals();
    EXPECT_TRUE(ui.Rows().empty());
    EXPECT_EQ(ui.Boxes(), Boxes({"Нет ответа от ТИС"}));
    EXPECT_EQ(session->m_bError.load(), 1);

    // The second run starts afresh: messages dropped, the error mark lowered so that the final 0
    // means something, and the used-up faults set again.
    ui.Clear();
    session->m_bError.store(0);
    device.FaultsAfter(1);
    device.SilentFor(5);
    std::thread worker([&] { reader->ReadCurrent(); });
    // The first poll runs into the silence and gives nothing, so this row comes from a later one.
    EXPECT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 1; }));
    stop.store(1);
    worker.join();
    ASSERT_GE(ui.Rows().size(), 1u);
    EXPECT_EQ(ui.Rows()[0].fValue[0], 1561.0f);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(session->m_bError.load(), 0);
    EXPECT_GE(device.CountRequests(sim::Ork714Sim::kReadParameters), 2 * 6 + 4);
}

// The clock answers, channel 1 does not, and the operator stops the polls
// while the driver waits for it: the poll the stop cut short delivers no
// row, shows no box, and the driver asks no further channel.
TEST_F(Ork714ReaderOnSim, APollTheStopCutShortDeliversNoRow)
{
    device.FaultsAfter(1);
    // Far more silence than the driver has attempts, so no late answer can complete the poll.
    device.SilentFor(1000);
    std::thread worker([&] { reader->ReadCurrent(); });
    // Waiting for a channel request, not just any request, puts the stop after the clock's answer
    // and inside the wait for channel 1.
    ASSERT_TRUE(device.WaitForRequests([](const auto& r) { return ChannelRequests(r) >= 1; }));
    // Counted before the flag is set, so a request sent in between falls into the difference
    // checked at the end.
    const int atStop = ChannelRequests(device.Requests());
    stop.store(1);
    worker.join();
    EXPECT_TRUE(ui.Rows().empty());
    EXPECT_EQ(ui.Count(WM_CURRENT_RECORD), 0);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(session->m_bError.load(), 0);
    // One request may already be going out when the flag is set; a second would mean that the
    // driver went on.
    EXPECT_LE(ChannelRequests(device.Requests()) - atStop, 1);
}

TEST_F(Ork714ReaderOnSim, DaysArchiveArrivesNewestFirst)
{
    reader->ReadDays();
    const auto archives = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    // wParam is the number of rows in the message.
    EXPECT_EQ(archives[0].wParam, 4);
    EXPECT_EQ(archives[0].lParam, 1);
    const auto& rows = archives[0].rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].byDay, 15);
    EXPECT_EQ(rows[3].byDay, 12);
    // The fourth record, three days before the 15th, carries 3 in its first column.
    EXPECT_EQ(rows[3].fValue[0], 3.0f);
    EXPECT_EQ(rows[3].fValue[5 + 4], 2.5f);
    for (const ReportRecord& r : rows) {
        EXPECT_EQ(r.byHour + r.byMinute + r.bySecond, 0);
        for (int k = 25; k < 48; ++k)
            EXPECT_EQ(r.fValue[k], 0.0f);  // the 231 column stays out of the rows
    }
    // The status bar names the day being read, 12 for the oldest record. Other texts may follow
    // it, so the whole list is searched.
    const auto statuses = ui.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), plat::Cp("Считываются сутки 12")), statuses.end());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Ork714ReaderOnSim, HoursAndThenDaysEachDeliverTheirOwnRecords)
{
    // One reader and one exchange buffer serve both readings, so the three hours rows must not
    // show up among the four days rows.
    reader->ReadHours();
    reader->ReadDays();
    const auto archives = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 2u);
    ASSERT_EQ(archives[0].rows.size(), 3u);
    EXPECT_EQ(archives[0].rows[1].byHour, 11);
    EXPECT_EQ(archives[0].rows[1].fValue[4 * 5 + 2], 4.0f);
    EXPECT_EQ(archives[1].rows.size(), 4u);
}

TEST_F(Ork714ReaderOnSim, DeepArchiveStopsAt999Rows)
{
    // Replaces the fixture's four days with more records than one reading delivers.
    FillDevice(device, 1100);
    reader->ReadDays();
    const auto archives = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 999);
    // The first column counts back from the newest record, so 998 in the last row shows that the
    // cut took the oldest 101 of the 1100.
    EXPECT_EQ(archives[0].rows[998].fValue[0], 998.0f);
}

TEST_F(Ork714ReaderOnSim, DeviceWithoutAnswersEndsWithTheDriversBoxAndNoData)
{
    // Five spoiled answers cover the attempts at the archive's structure, which a days reading
    // needs first. The driver shows its own box, then a second one says that there is no data.
    device.BadCrcFor(5);
    reader->ReadDays();
    EXPECT_EQ(ui.Boxes(), Boxes({"Не удалось прочитать структуру архива", "Нет данных"}));
    // No message goes out at all, rather than one with zero rows.
    EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 0);
    EXPECT_EQ(session->m_bError.load(), 1);
}

TEST_F(Ork714ReaderOnSim, MissingLibraryIsReportedOncePerReading)
{
    // The reader already exists when the folder changes, so this relies on the library being
    // looked up at reading time, not when the reader is built.
    testutil::TempDir empty;
    ASSERT_FALSE(empty.Path().empty());
    g_strAppFolder = empty.Path() + "/";
    reader->ReadDays();
    EXPECT_EQ(ui.Boxes(), Boxes({"Ошибка вызова драйвера прибора"}));

    ui.Clear();
    // A missing library does not end the polls. The 150 real ms below are 7.5 s on a clock running
    // 50 times faster, and the failures within them share one box. As the boxes were cleared
    // before, it also shows that a new reading reports the failure again.
    std::thread worker([&] { reader->ReadCurrent(); });
    // Let several polls fail before stopping.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop.store(1);
    worker.join();
    EXPECT_EQ(ui.Boxes(), Boxes({"Ошибка вызова драйвера прибора"}));
    EXPECT_TRUE(ui.Rows().empty());
    EXPECT_TRUE(device.Requests().empty());
}

TEST_F(Ork714ReaderOnSim, NoSerialLineAndPortableDeviceModeAreRefused)
{
    reader->SetPortHandle(-1);  // a TCP channel has no serial descriptor
    // Both calls are refused before any polling, which is why ReadCurrent can run here without a
    // thread or a stop.
    reader->ReadDays();
    reader->ReadCurrent();
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0], ui.Boxes()[1]);
    EXPECT_NE(ui.Boxes()[0].find(plat::Cp("COM-порт")), std::string::npos);

    ui.Clear();
    // The line is usable again, so the refusals below come from the mode alone.
    reader->SetPortHandle(fd);
    session->m_bUpdMode.store(1);
    for (void (COrk714Reader::*op)() : {&COrk714Reader::ReadCurrent, &COrk714Reader::ReadTotals,
                                        &COrk714Reader::ReadDays, &COrk714Reader::ReadHours})
        ((*reader).*op)();
    EXPECT_EQ(ui.Boxes().size(), 4u);
    EXPECT_EQ(ui.Boxes()[3], plat::Cp("УПД не поддерживает этот прибор!"));
    EXPECT_TRUE(device.Requests().empty());
}

// The whole program path: engine, session, COM channel, reader, library.
class Ork714EndToEnd : public ::testing::Test {
protected:
    // The engine's worker reads its settings from the application folder, so the ini file, the
    // library link and the global folder are all in place before Start.
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        folder = dir.Path() + "/";
        std::ofstream(folder + "Ostrel.ini") << "[COMMON]\r\nCycleTime=3\r\n";
        ASSERT_EQ(symlink((kBinFolder + COrk714Reader::kLibraryName).c_str(),
                          (folder + COrk714Reader::kLibraryName).c_str()),
                  0);
        g_strAppFolder = folder;
        ui.TakeRowsFrom(exchange.get());
        engine = std::make_unique<CReadEngine>(ui, ui, *exchange);
        engine->Start();
        // Idle comes before the worker has read Ostrel.ini: wait for its cycle time.
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) {
            return engine->IsBusy() == 0 && engine->m_Session.m_nCycleTime.load() == 3;
        }));
        FillDevice(device, 6);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(9);
        request.nTisId = 3;
        request.nDeviceType = 4000;
        request.Port.nComPort = 9;
        request.Port.nBaudRate = 9600;
        request.Port.nByteSize = 8;
        request.Port.nStopBits = 1;
        // Phone "0" stands for a direct line, so nothing is dialled.
        std::strcpy(request.Port.szPhone, "0");
    }
    void TearDown() override
    {
        // Exit asks the worker to finish and Join waits for it. Then the engine goes before the
        // members it was given, and the global settings change once no worker can read them.
        engine->Exit();
        engine->Join();
        engine.reset();
        sim::SetComPath(9, "");
        g_strAppFolder.clear();
    }

    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::unique_ptr<CReadEngine> engine;
    sim::Ork714Sim device;
    sim::PtyServer server{device};
    testutil::TempDir dir;
    std::string folder;
    TisRequest request{};
};

TEST_F(Ork714EndToEnd, CurrentTotalsDaysAndHoursOverAComPort)
{
    // Messages are not cleared between the four readings, so the counts of WM_READ_DONE run from 1
    // to 4. Waiting for each end keeps the next request from meeting a busy engine.
    engine->RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 2; }));
    // Current values go on until the abort, and the totals after it show that the abort does not
    // carry over to the next request.
    engine->Abort();
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    EXPECT_EQ(ui.Rows()[0].fValue[2], 1563.0f);

    engine->RequestTotals(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 2; }));
    // The list still begins with the rows of current values, so the totals row is the last one:
    // 161 * 10 + 1.
    EXPECT_EQ(ui.Rows().back().fValue[5], 1611.0f);

    engine->RequestDays(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 3; }));
    engine->RequestHours(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 4; }));
    const auto archives = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 2u);
    EXPECT_EQ(archives[0].wParam, 6);
    // Six days, counting the 15th itself, end on the 10th.
    EXPECT_EQ(archives[0].rows[5].byDay, 10);
    EXPECT_EQ(archives[1].wParam, 3);
    EXPECT_EQ(archives[1].rows[0].byHour, 12);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Ork714EndToEnd, TotalsOfADeviceThatFallsSilentEndOnTheError)
{
    device.FaultsAfter(1);  // the clock answers, channel 1 does not
    device.SilentFor(5);
    engine->RequestTotals(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    EXPECT_TRUE(ui.Rows().empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(plat::Cp1251ToUtf8(ui.Boxes()[0]), "Нет ответа от ТИС");
    ASSERT_FALSE(ui.Statuses().empty());
    // The error text stays in the status bar and is not replaced by the "Готово" that ends a
    // stopped reading.
    EXPECT_EQ(plat::Cp1251ToUtf8(ui.Statuses().back()), "Нет ответа от ТИС");
    EXPECT_EQ(engine->m_Session.m_bError.load(), 1);
}

// The same device, and the operator stops the totals reading once the
// driver has asked for channel 1: no box, no row, the reading does not end
// on the error, and the driver asks no further channel.
TEST_F(Ork714EndToEnd, AStoppedTotalsReadingEndsWithoutABoxOrARow)
{
    device.FaultsAfter(1);
    device.SilentFor(1000);
    engine->RequestTotals(request);
    ASSERT_TRUE(device.WaitForRequests([](const auto& r) { return ChannelRequests(r) >= 1; }));
    const int atStop = ChannelRequests(device.Requests());
    engine->Abort();
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(ui.Rows().empty());
    EXPECT_EQ(ui.Count(WM_CURRENT_RECORD), 0);
    ASSERT_FALSE(ui.Statuses().empty());
    EXPECT_NE(plat::Cp1251ToUtf8(ui.Statuses().back()), "Нет ответа от ТИС");
    // As every stopped reading ends.
    EXPECT_EQ(plat::Cp1251ToUtf8(ui.Statuses().back()), "Готово");
    // The driver gave up at its next request, not after the remaining
    // attempts and channels.
    EXPECT_LE(ChannelRequests(device.Requests()) - atStop, 1);
    // A stopped reading ends without being marked done.
    EXPECT_EQ(engine->m_Session.m_bDone.load(), 0);
}

TEST_F(Ork714EndToEnd, ReadingOverTcpIsRefusedOnce)
{
    sim::TcpServer tcp(device);
    ASSERT_TRUE(tcp.Ok());
    std::strcpy(request.Port.Net.szHost, "127.0.0.1");
    request.Port.Net.nTcpPort = tcp.Port();
    engine->RequestDays(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    // The refusal is the whole report: no second box about missing data follows.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find(plat::Cp("COM-порт")), std::string::npos);
    EXPECT_TRUE(device.Requests().empty());
}

}  // namespace
