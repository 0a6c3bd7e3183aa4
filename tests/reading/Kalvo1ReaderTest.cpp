// The Кальво-1 reader against the simulated meter and portable device on a
// pseudo-terminal: printouts, the image download and its faults, the image
// file, and the choice of a stored record.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo1Reader.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo1Upd.h"
#include "tests/sim/SimLink.h"

namespace {

// The fake UI, also keeping what the record-choice dialog listed.
class RecordingUi : public FakeUi {
public:
    // The base class answers the dialog first, and only then are its lines and count copied. The
    // dialog belongs to the caller, so a test that checks the list after the read needs its own
    // copy.
    bool RunChooseRecord(CChooseRecordDlg& dlg) override
    {
        const bool ok = FakeUi::RunChooseRecord(dlg);
        lines = dlg.m_Lines;
        count = dlg.m_nCount;
        return ok;
    }
    std::vector<std::string> lines;
    int count = 0;
};

// The fake UI holds its box texts in the program's code page, while the literals here are UTF-8.
// Converting a whole list lets one EXPECT_EQ check the texts, their number and their order.
std::vector<std::string> Cp(std::initializer_list<const char*> utf8)
{
    std::vector<std::string> v;
    for (const char* t : utf8)
        v.push_back(plat::Cp(t));
    return v;
}

// Holds one reader and one session for the whole test, so a test can read several times and see
// what the reader keeps between reads. A test must call Serve or ServeTcp before a read that is to
// reach a device.
class Kalvo1OnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the application folder would become "/", so the fixture stops here
        // before a test can write an image there.
        ASSERT_FALSE(dir.Path().empty());
        g_strAppFolder = dir.Path() + "/";
        // The session was built on this same buffer, so the rows that the reader leaves there are
        // the ones the UI lists.
        ui.TakeRowsFrom(exchange.get());
        // The default gap between printouts is 15 s of protocol time. OverTcp relies on it when it
        // compares the times of two rows; tests that need another gap set their own.
        meter.SetPeriodMs(15000);
    }
    void TearDown() override
    {
        session.m_Channel.Close();
        // The servers go first: a device that a derived fixture holds is
        // destroyed before this fixture's members, and a server thread
        // still running would call into it.
        server.reset();
        tcp.reset();
        g_strAppFolder.clear();
    }
    // Serves `device` on COM 11 and opens the session's channel on it.
    void Serve(sim::Device& device)
    {
        server = std::make_unique<sim::PtyServer>(device);
        ASSERT_TRUE(server->Ok());
        // The port has to lead to the server before Open is called, because the settings below
        // name it by number only.
        server->PointComPort(11);
        PortSettings port{};
        port.nComPort = 11;
        port.nBaudRate = 9600;
        ASSERT_EQ(session.m_Channel.Open(port), 1);
    }
    // The same over a loopback TCP connection (a TCP-to-serial converter).
    void ServeTcp(sim::Device& device)
    {
        tcp = std::make_unique<sim::TcpServer>(device);
        ASSERT_TRUE(tcp->Ok());
        PortSettings port{};
        std::strcpy(port.Net.szHost, "127.0.0.1");
        // The server has its port number only once it is running, so the number is taken from it
        // and not fixed here.
        port.Net.nTcpPort = tcp->Port();
        ASSERT_EQ(session.m_Channel.Open(port), 1);
    }
    std::string ImageFile() const { return testutil::ReadFile(dir / "Bin/kalvo1.bin"); }
    // Runs ReadTotals and returns the row it added. The UI is cleared first, so check boxes and
    // messages of an earlier read before calling this. The row count is taken after the clearing
    // and must grow by exactly one.
    ReportRecord Totals()
    {
        ui.Clear();
        const std::size_t before = ui.Rows().size();
        reader.ReadTotals();
        EXPECT_EQ(ui.Rows().size(), before + 1);
        return ui.Rows().back();
    }

    // Protocol time runs 25 times as fast as real time: the 120 s of silence that end a listening
    // pass in about 5 s.
    plat::ScaledClock clock{25};
    plat::ScopedClock scoped{clock};
    testutil::TempDir dir;
    RecordingUi ui;
    // The order of these members matters. The session is bound to the UI, the buffer and the stop
    // flag, and the reader to the session and its channel, so each must be built after what it
    // refers to and destroyed before it.
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::atomic<std::int32_t> stop{0};
    CReadSession session{ui, ui, *exchange, &stop};
    CKalvo1Reader reader{&session, &session.m_Channel, &stop};
    sim::Kalvo1Meter meter;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<sim::TcpServer> tcp;
};

TEST_F(Kalvo1OnSim, DownloadDecodesDaysAndSavesTheImage)
{
    Serve(meter);
    reader.ReadDays();
    ASSERT_TRUE(ui.Boxes().empty()) << plat::Cp1251ToUtf8(ui.Boxes()[0]);
    EXPECT_EQ(meter.Downloads(), 1);
    // One byte starts the transfer and nothing more is sent: the blocks are not acknowledged one
    // by one.
    EXPECT_EQ(server->Received(), "G");

    const auto image = sim::Kalvo1DemoImage();
    EXPECT_EQ(ImageFile(), std::string(image.begin(), image.end()));
    // Only the first 136 bytes are compared, because byte 136 of the reader's copy depends on the
    // mode: it is 0 after a download from the meter and 1 after one through the portable device.
    EXPECT_EQ(std::memcmp(reader.m_Image, image.data(), 136), 0);
    EXPECT_EQ(reader.m_Image[136], 0);

    const auto statuses = ui.Statuses();
    auto has = [&](const char* utf8) {
        return std::find(statuses.begin(), statuses.end(), plat::Cp(utf8)) != statuses.end();
    };
    EXPECT_TRUE(has("Ожидание ответа"));
    // 1 of 32 is 3.125 %, shown as a whole number.
    EXPECT_TRUE(has("Чтение данных 1 kB из 32 kB (3%)"));
    EXPECT_TRUE(has("Чтение данных 16 kB из 32 kB (50%)"));
    EXPECT_TRUE(has("Чтение данных 32 kB из 32 kB (100%)"));
    EXPECT_EQ(statuses.back(), plat::Cp("Копирование записей: 40"));

    ASSERT_EQ(ui.Count(WM_DEVICE_NAME), 1);
    EXPECT_EQ(ui.Messages(WM_DEVICE_NAME)[0].text, plat::Cp("Котельная 5"));
    ASSERT_EQ(ui.Count(WM_INSTALL_DATE), 1);
    EXPECT_EQ(ui.Messages(WM_INSTALL_DATE)[0].wParam, 0x10160315);

    auto days = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(days.size(), 1u);
    // wParam carries the number of records and lParam tells day records (1) from hour records (0).
    // The count is asserted, not just expected, because rows[39] is read below.
    ASSERT_EQ(days[0].wParam, 40);
    EXPECT_EQ(days[0].lParam, 1);
    // Days come newest first. Counting back 40 days from 9 January gives nine days of January and
    // all 31 of December, so the last row is 1 December of the year before.
    const ReportRecord& newest = days[0].rows[0];
    EXPECT_EQ(newest.byDay, 9);
    EXPECT_EQ(newest.byMonth, 1);
    EXPECT_EQ(newest.byYear, 24);
    EXPECT_FLOAT_EQ(newest.fValue[0], 1.89f);
    EXPECT_FLOAT_EQ(newest.fValue[3], 70.0f);
    EXPECT_EQ(newest.byHour, 23);
    const ReportRecord& oldest = days[0].rows[39];
    EXPECT_EQ(oldest.byDay, 1);
    EXPECT_EQ(oldest.byMonth, 12);
    EXPECT_EQ(oldest.byYear, 23);
    EXPECT_EQ(oldest.byCentury, 20);

    // Totals and hours come from the image without a word to the meter.
    const ReportRecord totals = Totals();
    EXPECT_FLOAT_EQ(totals.fValue[0], 12345.678f);
    EXPECT_EQ(totals.byDay, 10);
    ui.Clear();
    reader.ReadHours();
    auto hours = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(hours.size(), 1u);
    // 72 records are three full days, 7 to 9 January. Unlike the days, the hours come oldest
    // first, and they are numbered 1 to 24, so the last row is hour 24 of the 9th.
    ASSERT_EQ(hours[0].wParam, 72);
    EXPECT_EQ(hours[0].lParam, 0);
    EXPECT_EQ(hours[0].rows[0].byDay, 7);
    EXPECT_EQ(hours[0].rows[0].byHour, 1);
    EXPECT_EQ(hours[0].rows[71].byDay, 9);
    EXPECT_EQ(hours[0].rows[71].byHour, 24);
    EXPECT_FLOAT_EQ(hours[0].rows[71].fValue[0], 70.23f);
    // Both counters still stand where the download left them, so the two later reads sent nothing.
    EXPECT_EQ(meter.Downloads(), 1);
    EXPECT_EQ(server->Received(), "G");
}

TEST_F(Kalvo1OnSim, ABrokenDownloadLeavesThePreviousImage)
{
    Serve(meter);
    reader.ReadDays();
    ASSERT_TRUE(ui.Boxes().empty());
    const std::string file = ImageFile();
    ASSERT_EQ(file.size(), 32768u);

    // The meter's image changes; each broken download must leave the old one.
    auto changed = sim::Kalvo1DemoImage();
    // Both changed bytes lie in the first 1024-byte block. When the transfer breaks at block 7 or
    // 32, the new total has already arrived, so a reader that wrote blocks straight into its kept
    // image would show it. XOR with a non-zero value is certain to change the byte.
    changed[96] ^= 0x55;  // total 0
    changed[0x300] ^= 0x55;
    meter.SetImage(changed);
    struct Case {
        const char* name;
        sim::Kalvo1Fault fault;
        int block;
        bool silent;
        const char* box;
    };
    const Case cases[] = {
        {"short block 7", sim::Kalvo1Fault::ShortBlock, 7, false, "Принято 1023 байт вместо 1024"},
        {"wrong sum of block 1", sim::Kalvo1Fault::WrongSum, 1, false, "Ошибка контрольной суммы"},
        {"no sum after block 32", sim::Kalvo1Fault::MissingSum, 32, false, "Нет контрольной суммы"},
        {"silent meter", sim::Kalvo1Fault::None, 0, true, "Истекло время ожидания"},
    };
    for (const Case& c : cases) {
        // Fault and silence are both set in every round, so nothing carries over from the case
        // before.
        meter.SetFault(c.fault, c.block);
        meter.SetSilent(c.silent);
        ui.Clear();
        reader.ReadDays();
        EXPECT_EQ(ui.Boxes(), Cp({c.box})) << c.name;
        EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 0) << c.name;
        EXPECT_EQ(ImageFile(), file) << c.name;
        // The file check covers the saved image, this one the copy in memory. It comes last
        // because Totals clears the boxes and messages checked above.
        EXPECT_FLOAT_EQ(Totals().fValue[0], 12345.678f) << c.name;
    }
    meter.SetFault(sim::Kalvo1Fault::None, 0);
    meter.SetSilent(false);
    ui.Clear();
    // With the faults off, the changed image does get through. That shows the equal results above
    // came from refused downloads and not from an unchanged meter.
    reader.ReadDays();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_NE(ImageFile(), file);
    EXPECT_NE(Totals().fValue[0], 12345.678f);
}

TEST_F(Kalvo1OnSim, TotalsAndHoursNeedADayReadingOfTheSameMode)
{
    Serve(meter);
    reader.ReadTotals();
    reader.ReadHours();
    // Each of the two calls reports on its own, hence the same text twice.
    EXPECT_EQ(ui.Boxes(), Cp({"Сначала считайте суточные данные", "Сначала считайте суточные данные"}));
    EXPECT_TRUE(ui.Rows().empty());
    EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 0);

    // A stop before the meter is ready ends the day reading without a word.
    stop = 1;
    ui.Clear();
    reader.ReadDays();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(server->Received(), "");
    stop = 0;

    reader.ReadDays();
    // The image just read came from the meter itself. Changing the mode makes it unusable for
    // totals although it is still in memory.
    session.m_bUpdMode = 1;
    ui.Clear();
    reader.ReadTotals();
    EXPECT_EQ(ui.Boxes(), Cp({"Сначала считайте суточные данные"}));
}

TEST_F(Kalvo1OnSim, PrintoutsBecomeRowsUntilStopped)
{
    // The meter starts printing once the reader listens.
    // A printout every 8 s: each one must end its own receive round.
    meter.SetPeriodMs(8000);
    meter.SetPrintouts(sim::Kalvo1Meter::Printouts::Silent);
    Serve(meter);
    meter.SetPrintouts(sim::Kalvo1Meter::Printouts::Good);
    // The first six values and the next five become fValue[0] to fValue[10] in that order. The
    // last three numbers are the hour, minute and second.
    meter.SetPrintout({{1.5, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11}, 21, 3, 16, 14, 7, 5});
    // The test counts on the hook running before the new record's row is listed. At the first
    // record Rows() is still empty and listening goes on; at the second it holds one row and the
    // stop is set, which leaves at least two rows.
    ui.onPost = [&](const UiMessage& m) {
        if (m.nMessage == WM_CURRENT_RECORD && ui.Rows().size() >= 1)
            stop = 1;
    };
    reader.ReadCurrent();
    EXPECT_TRUE(ui.Boxes().empty());
    const auto rows = ui.Rows();
    // Asserted, since rows[1] is read below.
    ASSERT_GE(rows.size(), 2u);
    const ReportRecord& a = rows[0];
    EXPECT_EQ(a.fValue[0], 1.5f);
    EXPECT_EQ(a.fValue[10], 11.0f);
    EXPECT_EQ(a.byHour, 14);
    EXPECT_EQ(a.byMinute, 7);
    EXPECT_EQ(a.bySecond, 5);
    EXPECT_EQ(a.byCentury, 20);
    // The next printout is 8 s later.
    EXPECT_EQ(rows[1].bySecond, 13);
    // Every printout is followed by the device information of the image.
    EXPECT_GE(ui.Count(WM_DEVICE_NAME), 2);
    // Reading current values is pure listening: nothing is sent to the meter.
    EXPECT_EQ(server->Received(), "");
}

TEST_F(Kalvo1OnSim, APrintoutEveryHundredSecondsNeverTimesOut)
{
    // 120 s of silence end the listening; 100 s between printouts do not.
    meter.SetPeriodMs(100000);
    Serve(meter);
    ui.onPost = [&](const UiMessage& m) {
        if (m.nMessage == WM_CURRENT_RECORD && ui.Rows().size() >= 1)
            stop = 1;
    };
    reader.ReadCurrent();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.Rows().size(), 2u);
}

TEST_F(Kalvo1OnSim, MalformedAndMissingPrintouts)
{
    Serve(meter);
    meter.SetPrintouts(sim::Kalvo1Meter::Printouts::Malformed);
    ui.onPost = [&](const UiMessage& m) {
        // A malformed printout shows only as a status text, with neither box nor row. The hook
        // sets the stop at the first one.
        if (m.nMessage == WM_STATUS_TEXT && m.text == plat::Cp("Ошибка принятых данных"))
            stop = 1;
    };
    reader.ReadCurrent();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(ui.Rows().empty());

    // A meter that keeps silent for more than 120 s ends the listening.
    stop = 0;
    // The flag is cleared and the hook removed, so that only the silence can end this listening. A
    // flag left at 1 would end it without the expected box.
    ui.onPost = nullptr;
    meter.SetPrintouts(sim::Kalvo1Meter::Printouts::Silent);
    ui.Clear();
    reader.ReadCurrent();
    EXPECT_EQ(ui.Boxes(), Cp({"Истекло время ожидания"}));

    // Current values are not read in portable-device mode.
    ui.Clear();
    session.m_bUpdMode = 1;
    reader.ReadCurrent();
    EXPECT_EQ(ui.Boxes(), Cp({"Текущие параметры в режиме УПД не считываются"}));
}

TEST_F(Kalvo1OnSim, OverTcp)
{
    ServeTcp(meter);
    reader.ReadDays();
    ASSERT_TRUE(ui.Boxes().empty()) << plat::Cp1251ToUtf8(ui.Boxes()[0]);
    const auto image = sim::Kalvo1DemoImage();
    EXPECT_EQ(ImageFile(), std::string(image.begin(), image.end()));
    ASSERT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 1);
    EXPECT_EQ(ui.Messages(WM_ARCHIVE_RECORDS)[0].wParam, 40);

    // Printouts arrive line by line: still one row each.
    ui.onPost = [&](const UiMessage& m) {
        if (m.nMessage == WM_CURRENT_RECORD && ui.Rows().size() >= 1)
            stop = 1;
    };
    reader.ReadCurrent();
    EXPECT_TRUE(ui.Boxes().empty());
    const auto rows = ui.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fValue[5], 6.0f);
    EXPECT_EQ(rows[1].fValue[10], 11.0f);
    // Seconds since midnight, so the difference also holds when the second printout falls into the
    // next minute or hour.
    auto seconds = [](const ReportRecord& r) { return r.byHour * 3600 + r.byMinute * 60 + r.bySecond; };
    EXPECT_EQ(seconds(rows[1]) - seconds(rows[0]), 15);
}

TEST_F(Kalvo1OnSim, ImageWriteFailureIsSaid)
{
    Serve(meter);
    // A file where the folder should be: the folder cannot be made.
    testutil::WriteFile(dir / "Bin", "x");
    reader.ReadDays();
    // The reading itself succeeded, so the records are still delivered, and the failed save is
    // told in the status line instead of a box.
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 1);
    const auto statuses = ui.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), plat::Cp("Не удалось записать файл Bin/kalvo1.bin")),
              statuses.end());
}

class Kalvo1ThroughUpd : public Kalvo1OnSim {
protected:
    void SetUp() override
    {
        // The base must run first, because it sets up the folder and the UI. Here only the mode
        // changes and the device gets its records.
        Kalvo1OnSim::SetUp();
        session.m_bUpdMode = 1;
        auto second = sim::Kalvo1DemoImage();
        // Total 0 is stored as the integer 12345678, low byte first, in thousandths. Its low byte
        // is 0x4E = 78, so clearing it leaves 12345600, or 12345.6. That tells record 5 from the
        // two others.
        second[96] = 0;  // total 0 differs
        upd.SetRecord(1, "000017 01.01.24", sim::Kalvo1DemoImage());
        upd.SetRecord(5, "000018 05.01.24", second);
        upd.SetRecord(12, "000019 12.01.24", sim::Kalvo1DemoImage());
    }
    sim::Kalvo1Upd upd{2};
};

TEST_F(Kalvo1ThroughUpd, ListChoiceAndDownload)
{
    Serve(upd);
    // The dialog's answer counts from 0 while the records count from 1, so 4 picks record 5.
    ui.m_recordAnswer = 4;  // the fifth entry
    reader.ReadDays();
    ASSERT_TRUE(ui.Boxes().empty()) << plat::Cp1251ToUtf8(ui.Boxes()[0]);
    // A device of kind 2 holds 12 records: three of them listed.
    EXPECT_EQ(ui.count, 12);
    ASSERT_EQ(ui.lines.size(), 12u);
    EXPECT_EQ(ui.lines[0], "1: 000017 01.01.24");
    // An unused place keeps its number and shows blanks, so a line's position in the list still
    // gives the record's number.
    EXPECT_EQ(ui.lines[1], "2:       ");
    EXPECT_EQ(ui.lines[4], "5: 000018 05.01.24");
    EXPECT_EQ(ui.lines[11], "12: 000019 12.01.24");
    // The end of the exchange is the part that depends on the choice: I5 selects record 5, and G
    // starts the download just as it does with the meter.
    EXPECT_EQ(server->Received(), std::string("UI0I5G"));
    EXPECT_EQ(upd.Selected(), 5);
    EXPECT_EQ(reader.m_Image[136], 1);
    EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 1);
    const auto statuses = ui.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), plat::Cp("Чтение УПД")), statuses.end());

    // The image of the portable device serves totals in that mode only.
    EXPECT_FLOAT_EQ(Totals().fValue[0], (12345678 & ~0xFF) * 0.001f);
    // The image stays in memory, yet the reader refuses it once the mode no longer matches.
    session.m_bUpdMode = 0;
    ui.Clear();
    reader.ReadTotals();
    EXPECT_EQ(ui.Boxes(), Cp({"Сначала считайте суточные данные"}));
}

TEST_F(Kalvo1ThroughUpd, RecordTwelveIsSelectedByItsListCharacter)
{
    Serve(upd);
    ui.m_recordAnswer = 11;
    reader.ReadDays();
    EXPECT_TRUE(ui.Boxes().empty());
    // The selecting character is '0' plus the record number: for 12 that is 0x30 + 12 = 0x3C,
    // which is '<'. For records up to 9 the same rule gives the plain digit.
    EXPECT_EQ(upd.Selections(), "<");
    EXPECT_EQ(upd.Selected(), 12);
}

// A device of a kind other than 1 to 3 holds no records this reader knows:
// a wrong answer, not a reading that ends as if it had read.
TEST_F(Kalvo1OnSim, PortableDeviceKindsOtherThanOneToThreeAreAWrongAnswer)
{
    session.m_bUpdMode = 1;
    for (int kind : {0, 4, 255}) {
        sim::Kalvo1Upd device{kind};
        Serve(device);
        ui.Clear();
        reader.ReadDays();
        EXPECT_EQ(ui.Boxes(), Cp({"Ошибочный ответ УПД"})) << kind;
        EXPECT_EQ(ui.count, 0) << kind;  // no choice offered
        EXPECT_EQ(server->Received(), "U") << kind;
        EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 0) << kind;
        session.m_Channel.Close();
        server.reset();  // before its device goes
    }
}

TEST_F(Kalvo1ThroughUpd, BrokenListsAndCancel)
{
    struct Case {
        const char* name;
        sim::Kalvo1Upd::ListFault fault;
        int answer;
        const char* box;  // nullptr: none
    };
    // The first three cases break the list itself and bring up a box. In the last two the list is
    // good and the choice ends the reading quietly: -1 cancels the dialog, and 2 picks record 3,
    // which SetUp left empty.
    const Case cases[] = {
        {"wrong checksum", sim::Kalvo1Upd::ListFault::WrongSum, 0, "Ошибка контрольной суммы"},
        {"short header", sim::Kalvo1Upd::ListFault::ShortHeader, 0, "Ошибочный ответ УПД"},
        {"record number 0", sim::Kalvo1Upd::ListFault::ZeroRecord, 0, "Ошибочный ответ УПД"},
        {"cancelled", sim::Kalvo1Upd::ListFault::None, -1, nullptr},
        {"an entry without data", sim::Kalvo1Upd::ListFault::None, 2, nullptr},
    };
    Serve(upd);
    for (const Case& c : cases) {
        upd.SetListFault(c.fault);
        ui.m_recordAnswer = c.answer;
        ui.Clear();
        reader.ReadDays();
        if (c.box)
            EXPECT_EQ(ui.Boxes(), Cp({c.box})) << c.name;
        else
            EXPECT_TRUE(ui.Boxes().empty()) << c.name;
        EXPECT_EQ(ui.Count(WM_ARCHIVE_RECORDS), 0) << c.name;
        EXPECT_EQ(upd.Selected(), 0) << c.name;
        // No case here gets as far as a download, so the image must still hold the 0 it started
        // with. This check needs a reader that has not yet read anything.
        EXPECT_EQ(reader.m_Image[0], 0) << c.name;
        // Bytes left over from a broken reply would otherwise be taken for the start of the next
        // case's answer.
        session.m_Channel.PurgeRx();
    }
    // A device that answers the identification wrongly lists nothing.
    upd.SetIdentLength(20);
    ui.Clear();
    reader.ReadDays();
    EXPECT_EQ(ui.Boxes(), Cp({"Ошибочный ответ УПД"}));
}

}  // namespace
