// The four Кальво-2 readings against the simulated meter on a
// pseudo-terminal, in direct mode and through the portable data device.

#include <filesystem>
#include <fstream>

#include "reading/ExchangeBuffer.h"
#include "reading/WaterVolume.h"
#include "tests/reading/Kalvo2Fixture.h"

namespace {

// Takes the last archive message only, so after several readings without a Clear the newest one
// counts. With no message posted the result is empty, and a size check fails instead of back()
// reading an empty list.
std::vector<ReportRecord> ArchiveRows(const FakeUi& ui)
{
    auto m = ui.Messages(WM_ARCHIVE_RECORDS);
    return m.empty() ? std::vector<ReportRecord>{} : m.back().rows;
}

// The simulated records' circuits (see FillKalvo2) for the k-th newest record.
double ClearSum(int k)
{
    (void)k;
    // The three volumes do not depend on k, so one expected value serves for whichever row is
    // compared.
    const double v4 = WaterVolume(3, 10, 0.3f), v3 = WaterVolume(2, 15, 0.3f), v2 = WaterVolume(1, 20, 0.3f);
    // The casts belong to the expected value: v4 enters the sum as a double, v3 and v2 are rounded
    // to float first, and the sum is rounded again. Callers compare exactly, so another order of
    // rounding could differ in the last bit.
    return static_cast<float>(v4 + static_cast<float>(v3) + static_cast<float>(v2));
}

TEST_F(Kalvo2Line, CurrentValuesPollUntilStopped)
{
    Quick();
    // The poll has no end of its own here: the stop flag is raised from inside the post callback,
    // and the test expects exactly two rows before the loop ends.
    f.ui.onPost = [&](const UiMessage& m) {
        if (m.nMessage == WM_CURRENT_RECORD && f.ui.Count(WM_CURRENT_RECORD) >= 1)
            f.stop = 1;
    };
    reader->ReadCurrent();
    const auto rows = f.ui.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Values 0 and 47 are each their index plus 0.5, so a row shifted by one value would show at
    // either end.
    EXPECT_EQ(rows[1].fValue[0], 0.5f);
    EXPECT_EQ(rows[1].fValue[47], 47.5f);
    EXPECT_EQ(rows[1].byHour, 12);
    EXPECT_EQ(rows[1].byMinute, 34);
    EXPECT_EQ(rows[1].bySecond, 56);
    EXPECT_EQ(rows[1].byDay, 15);
    EXPECT_EQ(rows[1].byCentury, 20);
    EXPECT_EQ(f.ui.Count(WM_DEVICE_SERIAL), 1);
    EXPECT_TRUE(f.ui.Boxes().empty());
}

TEST_F(Kalvo2Line, TotalsCountIsChecked)
{
    Quick();
    // The count is accepted from 5 to 32: each limit is tried together with its neighbour outside.
    // The accepted 32 comes last because the checks after the loop read its row.
    struct Case {
        int n;
        bool row;
    } cases[] = {{4, false}, {33, false}, {5, true}, {32, true}};
    for (const Case& c : cases) {
        f.ui.Clear();
        fill.totalsCount = c.n;
        Refill();
        const std::size_t before = f.ui.Rows().size();
        reader->ReadTotals();
        EXPECT_EQ(f.ui.Rows().size(), before + (c.row ? 1 : 0)) << c.n;
        EXPECT_EQ(Boxes(), c.row ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Ошибочное количество параметров"})
            << c.n;
    }
    const ReportRecord row = f.ui.Rows().back();  // n = 32: time from values 28 and 29
    EXPECT_EQ(row.fValue[31], 3100.0f);
    // The time is not brought into clock range: 2800 minutes give hour 46 and minute 40, and the
    // seconds are the low byte of 2900, which is 84.
    EXPECT_EQ(row.byMinute, 2800 % 60);
    EXPECT_EQ(row.byHour, 2800 / 60);
    EXPECT_EQ(row.bySecond, 2900 & 0xFF);
    EXPECT_EQ(row.byMonth, 3);
}

TEST_F(Kalvo2Line, DirectDaysNewestFirstWithVolumes)
{
    Quick();
    reader->ReadDays();
    // The streamed Boxes()[0] is evaluated only when the check fails, and then there is at least
    // one box to index.
    EXPECT_TRUE(f.ui.Boxes().empty()) << Boxes()[0];
    auto m = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, 40);
    EXPECT_EQ(m[0].lParam, 1);
    const auto rows = m[0].rows;
    EXPECT_EQ(rows[0].byDay, 15);
    EXPECT_EQ(rows[0].byMonth, 3);
    EXPECT_EQ(rows[0].byHour, 0);  // 1439.6 minutes round to midnight
    EXPECT_EQ(rows[0].fValue[12], 10.0f);  // M0 of the newest record
    // The newest record is 15 March, and 39 days earlier is 5 February only with a 29-day
    // February, so this also checks the leap year.
    EXPECT_EQ(rows[39].byDay, 5);
    EXPECT_EQ(rows[39].byMonth, 2);
    EXPECT_EQ(rows[39].byHour, 1);
    EXPECT_EQ(rows[39].byMinute, 30);
    // M0 grows by one for each step back in time: 10 for the newest record, 10 + 39 = 49 for row
    // 39.
    EXPECT_EQ(rows[39].fValue[12], 49.0f);
    EXPECT_EQ(rows[5].fValue[39], static_cast<float>(ClearSum(5)));
    EXPECT_EQ(rows[5].fValue[40], 0.0f);
    EXPECT_EQ(CountStatus("Чтение таблицы дат...100%"), 1);
    // The progress text counts from zero, so the last of 40 records is announced as 39.
    EXPECT_EQ(CountStatus("Чтение суток...39 из 40"), 1);
    EXPECT_EQ(f.session.m_bError.load(), 0);
}

TEST_F(Kalvo2Line, DirectDayWalkGapsAndSilence)
{
    Quick();
    // Days 0..39 lie in bank 0, oldest first; records of 104 bytes.
    meter.KillBlock(0x2C00 + 104 * 3, 0);
    // Slot 7 begins at 0x2C00 + 728 = 0x2ED8. Slots 3 and 7 are not neighbours, so each is a
    // single gap that the walk passes over, and the other 38 rows are still posted although the
    // reading ends as an error.
    meter.KillBlock(0x2C00 + 104 * 7, 0);
    reader->ReadDays();
    EXPECT_EQ(ArchiveRows(f.ui).size(), 38u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Не прочитано записей: 2 из 40"}));
    EXPECT_EQ(f.session.m_bError.load(), 1);

    // Three in a row without an answer end the walk; what was read is kept.
    f.ui.Clear();
    // The walk takes the slots in rising order although the rows come out newest first. It gets 0
    // to 9, without 3 and 7 which are still dead, and stops at 10, 11 and 12. A walk from the
    // newest slot would have kept 27 rows instead of 8.
    for (int i : {10, 11, 12})
        meter.KillBlock(0x2C00 + 104 * i, 0);
    reader->ReadDays();
    EXPECT_EQ(ArchiveRows(f.ui).size(), 8u);  // 0..9 less the two above
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Нет ответа от ТИС"}));
}

TEST_F(Kalvo2Line, DirectHoursInEachPointerBank)
{
    Quick();
    // With the flag set the three masses are added first, 3 + 2 + 1 = 6, and one volume is taken
    // of the sum, at 50 and 0.5. ClearSum instead takes a volume for each mass and adds the
    // volumes.
    fill.flag = true;
    for (int bank : {1, 2, 3}) {
        f.ui.Clear();
        fill.hourBank = bank;
        fill.hourIndex = bank == 2 ? 0 : 5;  // pointer at the start of a bank: the walk crosses banks
        Refill();
        reader->ReadHours();
        auto m = f.ui.Messages(WM_ARCHIVE_RECORDS);
        ASSERT_EQ(m.size(), 1u) << bank;
        ASSERT_EQ(m[0].wParam, 72) << bank;
        const auto& rows = m[0].rows;
        EXPECT_EQ(rows[0].byHour, 12);
        EXPECT_EQ(rows[0].byDay, 15);
        // 71 hours before 12:00 on the 15th is two days and 23 hours back: 13:00 on the 12th. M0
        // is then 10 + 71 = 81.
        EXPECT_EQ(rows[71].byHour, 13);
        EXPECT_EQ(rows[71].byDay, 12);
        EXPECT_EQ(rows[71].fValue[12], 81.0f);
        // Flag set: R1 = V(M4 + M3 + M2, T1, P1).
        EXPECT_EQ(rows[0].fValue[39], static_cast<float>(WaterVolume(6.0f, 50, 0.5f)));
        EXPECT_TRUE(f.ui.Boxes().empty());
    }
    // A pointer that names no bank.
    f.ui.Clear();
    fill.hourBank = 0;
    Refill();
    reader->ReadHours();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"ТИС не находится в рабочем режиме!"}));
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
}

// The hour pointer's index names the slot after the newest record: with
// S = 26 a bank holds records 0 to 313, so 314 is the last index a pointer
// can hold. One past it is garbage: nothing is read from the hour area.
TEST_F(Kalvo2Line, DirectHourPointerPastTheRingIsAnError)
{
    Quick();
    struct Case {
        int bank, index;
        bool ok;
    } cases[] = {{2, 314, true}, {1, 315, false}, {3, 0x3FFF, false}};
    // Index 314 means the newest record is 313, the last one in the bank, so the walk must accept
    // it. 315 is the first value refused, and 0x3FFF is one far beyond it.
    for (const Case& c : cases) {
        f.ui.Clear();
        // Clearing the UI does not touch the session, so the error flag is reset by hand;
        // otherwise the last case would pass on the flag left by the one before.
        f.session.m_bError = 0;
        fill.hourBank = c.bank;
        fill.hourIndex = c.index;
        Refill();
        // Refused cases must show no hour reads, so the block log is emptied here; the reads of
        // the accepted first case would otherwise be counted again.
        meter.ClearLog();
        f.session.ReadHours();
        const std::string name = std::to_string(c.bank) + ":" + std::to_string(c.index);
        int hourReads = 0;
        // Records 0 to 313 of 104 bytes end at 0xFF8F, so a read at 0xFFFE lies past the last
        // record and does not count as reading the hour area.
        for (const auto& b : meter.Blocks())
            if (b.bank >= 1 && b.bank <= 3 && b.address >= 0x8000 && b.address != 0xFFFE)
                ++hourReads;
        if (c.ok) {
            EXPECT_EQ(ArchiveRows(f.ui).size(), 72u) << name;
            EXPECT_TRUE(f.ui.Boxes().empty()) << name;
            continue;
        }
        EXPECT_EQ(hourReads, 0) << name;
        EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0) << name;
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Неверный указатель архива прибора"})) << name;
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Неверный указатель архива прибора") << name;
        EXPECT_EQ(f.session.m_bError.load(), 1) << name;
    }
}

TEST_F(Kalvo2Line, DirectHourWalkGapsEndTheReadingOnTheMissingCount)
{
    Quick();
    // Pointer bank 2, index 10: the k-th newest record lies at index 9 - k.
    auto kill = [&](int k) { meter.KillBlock(0x8000 + 104 * (9 - k), 2); };
    // Records 2 and 5 lie in slots 7 and 4, at 0x82D8 and 0x81A0. The helper holds for k from 0 to
    // 9; a larger k would give an address below the bank's first record.
    kill(2);
    kill(5);
    f.session.ReadHours();  // through the session: the reading's last status
    EXPECT_EQ(ArchiveRows(f.ui).size(), 70u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Не прочитано записей: 2 из 72"}));
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Не прочитано записей: 2 из 72");

    f.ui.Clear();
    // Records 2 and 5 stay dead, so the walk gets 0, 1, 3 and 4 and misses 2, 5, 6 and 7. That is
    // 4 of the 8 tried; the third miss in a row ends it before record 8 is reached.
    for (int k : {6, 7, 8})
        kill(k);
    f.session.ReadHours();
    EXPECT_EQ(ArchiveRows(f.ui).size(), 4u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Нет ответа от ТИС"}));
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Не прочитано записей: 4 из 8");  // 5, 6, 7 in a row end it
}

TEST_F(Kalvo2Line, DirectHourWalkStopsAfter942Records)
{
    Quick();
    SetType(2000);
    fill.S = 10;
    // More hours are stored than the walk may take. The limit is 942 = 3 x 314 also for these
    // 40-byte records, of which a bank could hold more than 314.
    fill.hours = 1200;
    Refill();
    reader->ReadHours();
    EXPECT_EQ(ArchiveRows(f.ui).size(), 942u);
    EXPECT_EQ(CountStatus("Чтение часовых: 941 из максимум 942 часов"), 1);
    EXPECT_EQ(ArchiveRows(f.ui)[0].fValue[39], 0.0f);
}

TEST_F(Kalvo2Line, RecordSizeIsCheckedForEachReading)
{
    Quick();
    // The limits depend on the device type and on the reading. Type 2000 takes 5 for hours and 52
    // for days, but refuses 4 and 53 for days and 33 for hours. Type 2027 starts at 19 for hours,
    // and type 2032 refuses 20 for days, which lies within the range of type 2000.
    struct Case {
        int type, S;
        bool hours, ok;
    } cases[] = {{2000, 4, false, false}, {2000, 53, false, false}, {2000, 33, true, false},
                 {2032, 20, false, false}, {2027, 18, true, false},  {2027, 19, true, true},
                 {2000, 5, true, true},    {2000, 52, false, true}};
    for (const Case& c : cases) {
        f.ui.Clear();
        SetType(c.type);
        fill.S = c.S;
        fill.days = 3;
        fill.hours = 3;
        Refill();
        if (c.hours)
            reader->ReadHours();
        else
            reader->ReadDays();
        EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), c.ok ? 1 : 0) << c.type << " S=" << c.S;
        if (!c.ok) {
            EXPECT_EQ(Boxes(), (std::vector<std::string>{"Недопустимый размер записи архива: " + std::to_string(c.S)}));
        } else {
            EXPECT_TRUE(f.ui.Boxes().empty());
            EXPECT_EQ(ArchiveRows(f.ui).size(), 3u);
        }
    }
}

// --- Portable data device.

class Kalvo2Portable : public Kalvo2Line {
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to be called by name, and first: the
        // lines below use the meter, the session and the fill it prepares.
        Kalvo2Line::SetUp();
        // Records 1 and 3 of four are present.
        meter.SetPortable(2, 1u << 1 | 1u << 7);
        sim::FillKalvo2(meter.Memory(1), fill);
        // Record 3 is a copy of record 1 with another serial and 1000 added to its values, so a
        // row or a serial shows which of the two was read.
        second = fill;
        second.serialWord = 982;
        second.seed = 1000;
        sim::FillKalvo2(meter.Memory(3), second);
        f.session.m_bUpdMode = 1;
        f.ui.m_recordAnswer = 2;  // the third line: record 3
    }
    // Kept as a member so that a test can change it and fill record 3 again.
    sim::Kalvo2Fill second;
};

TEST_F(Kalvo2Portable, DaysFromTheChosenRecordAndTheImageFiles)
{
    reader->ReadDays();
    EXPECT_TRUE(f.ui.Boxes().empty()) << Boxes()[0];
    // The device handshake, records 1 and 3 asked for their headers, then
    // record 3 chosen.
    const std::string sent = pty->Received();
    EXPECT_EQ(sent[0], 'U');
    const auto n1 = sent.find("N1"), n3 = sent.find("N3");
    ASSERT_NE(n1, std::string::npos);
    ASSERT_NE(n3, std::string::npos);
    EXPECT_LT(n1, n3);
    // The search starts behind the first N3, which asked for the header, so a match here is the
    // separate request that chooses the record.
    EXPECT_NE(sent.find("N3", n3 + 2), std::string::npos);
    EXPECT_EQ(sent.find("N2"), std::string::npos);
    EXPECT_EQ(f.ui.Messages(WM_DEVICE_SERIAL).back().text, "017982");
    const auto rows = ArchiveRows(f.ui);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(f.ui.Messages(WM_ARCHIVE_RECORDS)[0].lParam, 1);
    EXPECT_EQ(rows[0].byDay, 15);
    EXPECT_EQ(rows[0].fValue[0], 1070.0f);  // T0 + seed
    // A record has S = 26 words, so word 35 is word 35 - 26 = 9 of the slot that follows. For row
    // 1 that slot holds the newer row 0.
    EXPECT_EQ(rows[0].fValue[31], 0.0f);     // word 35 lies in the empty slot after the newest
    EXPECT_EQ(rows[1].fValue[31], 1109.0f);  // ... else in the next record: its word 9 + seed
    EXPECT_EQ(rows[0].fValue[39], 0.0f);     // no volumes from the portable device
    EXPECT_EQ(meter.Commands(), "Z0Z1Z2Z3");
    for (const char* name : {"0f.bin", "1f.bin", "2f.bin", "3f.bin"})
        EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/Bin/" + name), 16384u) << name;
    std::ifstream in(dir.Path() + "/Bin/0f.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> want(16384);
    for (int i = 0; i < 16384; ++i)
        want[i] = meter.Memory(3).Get(0, 0x2000 + i);
    EXPECT_EQ(image, want);
}

TEST_F(Kalvo2Portable, HoursInEachPointerBankAndTheNewest1500)
{
    for (int bank : {1, 2, 3}) {
        f.ui.Clear();
        second.hourBank = bank;
        // A fresh memory drops the records and the pointer of the previous pass, which a second
        // fill on top could leave behind.
        meter.Memory(3) = sim::Kalvo2Memory();
        sim::FillKalvo2(meter.Memory(3), second);
        reader->ReadHours();
        const auto rows = ArchiveRows(f.ui);
        ASSERT_EQ(rows.size(), 72u) << bank;
        EXPECT_EQ(rows[0].byHour, 12);
        EXPECT_EQ(rows[0].byDay, 15);
        EXPECT_EQ(rows[71].byDay, 12);
        // Commands pile up over the passes, so only the last six characters are compared. The
        // banks are fetched in the order 3, 2, 1 whichever of them the pointer names.
        EXPECT_EQ(meter.Commands().substr(meter.Commands().size() - 6), "G3G2G1");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Bin/3o.bin"));

    f.ui.Clear();
    second.S = 10;
    // 2000 records of 40 bytes take 80,000 bytes and fit in the three 32 kB banks, so the cut to
    // 1500 is a limit on the rows passed on. The newest are kept, and the walk limit of 942 does
    // not apply here.
    second.hours = 2000;
    meter.Memory(3) = sim::Kalvo2Memory();
    sim::FillKalvo2(meter.Memory(3), second);
    reader->ReadHours();
    const auto rows = ArchiveRows(f.ui);
    ASSERT_EQ(rows.size(), 1500u);
    EXPECT_EQ(rows[0].byDay, 15);
    EXPECT_EQ(rows[0].byHour, 12);
    EXPECT_EQ(CountStatus("Переданы последние 1500 записей из 2000"), 1);
}

TEST_F(Kalvo2Portable, CurrentGivesOneRowAndACancelledChoiceReadsNothing)
{
    // Nothing raises the stop flag here: with the portable device the reading ends by itself after
    // one row. Its first value is 0.5 + 1000, from record 3.
    reader->ReadCurrent();
    ASSERT_EQ(f.ui.Rows().size(), 1u);
    EXPECT_EQ(f.ui.Rows()[0].fValue[0], 1000.5f);

    f.ui.Clear();
    meter.ClearLog();
    f.ui.m_recordAnswer = -1;
    reader->ReadDays();
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
    EXPECT_EQ(meter.Commands(), "");
    // An empty record cannot be chosen.
    f.ui.m_recordAnswer = 1;
    reader->ReadDays();
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
}

// Only kinds 1 to 3 say how many records the device holds. Any other kind,
// 0 included, is a wrong answer, said once; a handshake that failed has
// said so itself and adds no second box.
TEST_F(Kalvo2Portable, DeviceKindsOtherThanOneToThreeAreAWrongAnswer)
{
    for (int kind : {0, 4, 255}) {
        f.ui.Clear();
        f.session.m_bError = 0;
        meter.SetPortable(kind, 1u << 1 | 1u << 7);
        meter.ClearLog();
        f.session.ReadDays();
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Ошибочный ответ УПД"})) << kind;
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Ошибочный ответ УПД") << kind;
        EXPECT_EQ(f.session.m_bError.load(), 1) << kind;
        EXPECT_TRUE(meter.Blocks().empty()) << kind;
        EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0) << kind;
    }
}

TEST_F(Kalvo2Line, APortableDeviceThatDoesNotAnswerIsSaidOnce)
{
    f.session.m_bUpdMode = 1;  // the meter on the line answers no handshake
    f.session.ReadDays();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Ошибочный ответ УПД"}));
    EXPECT_TRUE(meter.Blocks().empty());
}

TEST_F(Kalvo2Portable, AnImageFileThatCannotBeWrittenIsSaid)
{
    // The temporary stream is closed at the end of this statement, so a plain file already holds
    // the folder's name when the reading starts. The failed image is reported in the status only:
    // all 40 rows still arrive, without a box being required.
    std::ofstream(dir.Path() + "/Bin") << "a file where the folder should be";
    reader->ReadDays();
    EXPECT_EQ(ArchiveRows(f.ui).size(), 40u);
    EXPECT_EQ(CountStatus("Не удалось записать файл Bin/0f.bin"), 1);
}

}  // namespace

namespace {

// The same meter behind a TCP-to-serial converter on the loopback.
TEST(Kalvo2Tcp, ArchivesAndFastTransfersOverLoopback)
{
    // The clock is declared first because locals are destroyed in reverse order: the server, the
    // meter and the session go while the scaled clock is still in place.
    plat::ScaledClock clock(20);
    plat::ScopedClock scoped(clock);
    SessionFixture f;
    sim::Kalvo2Meter meter;
    sim::FillKalvo2(meter.Memory());
    sim::TcpServer server(meter);
    ASSERT_TRUE(server.Ok());
    TisRequest& r = f.session.m_Request;
    r.nTisId = 17000;
    r.nDeviceType = 2032;
    std::strcpy(r.Port.Net.szHost, "127.0.0.1");
    r.Port.Net.nTcpPort = server.Port();
    std::strcpy(r.Port.szPhone, "0");
    g_nCurDeviceType = 2032;
    ASSERT_TRUE(f.session.m_Channel.Open(r.Port));
    auto* reader = static_cast<CKalvo2Reader*>(f.session.m_pKalvo2Reader.get());
    // With this option off a block request is the four address digits, one to a byte, and the bank
    // number, instead of the six bytes that begin with an asterisk.
    reader->m_bUseAsts128 = 0;
    reader->m_bUseDelay128 = 0;

    reader->ReadDays();
    auto m = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, 40);
    EXPECT_EQ(f.ui.Messages(WM_DEVICE_SERIAL)[0].text, "017981");

    std::vector<std::uint8_t> bank(32768);
    ASSERT_EQ(reader->ReadBank32k(2, bank.data(), 0, 32), 1);
    // The step of 997 is no multiple of the 128-byte block, so the 33 samples fall at differing
    // places within the blocks.
    for (int i = 0; i < 32768; i += 997)
        EXPECT_EQ(bank[static_cast<std::size_t>(i)], meter.Memory().Get(2, 0x8000 + i)) << i;
    EXPECT_TRUE(f.ui.Boxes().empty());
    // The channel is closed while the server it is connected to still exists.
    f.session.m_Channel.Close();
}

}  // namespace
