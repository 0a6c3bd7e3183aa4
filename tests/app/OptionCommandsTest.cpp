// The main window's switches, the Кальво-2 image file (Alt+S) and the report
// header rebuilt from the station list (Alt+C), without widgets.

#include "app/OptionCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "channel/ComPort.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo2Images.h"
#include "reading/ReadEngine.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"
#include "report/DisplayOptions.h"
#include "report/PrintLayout.h"
#include "report/ReportHeader.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/QuietUi.h"

using plat::Cp;

namespace {

// Drives COptionCommands over a real CReadEngine, with QuietUi standing in for the windows, and
// checks that a toggle reaches the session flag or global behind it and comes back through
// FillState and CommandRule as a check mark. Further tests write the Кальво-2 images into a
// temporary folder and rebuild a ReportHeader from a CTisListModel. Some switches and both images
// are process-wide globals, so the fixture resets them after each test. Member order matters: the
// engine is built from m_ui and m_exchange, and m_options from the engine.
class OptionCommandsTest : public ::testing::Test {
protected:
    // The engine receives a factory, not a session. The lambda captures this and hands out m_ui
    // and m_exchange, so both must outlive the engine; reverse destruction order takes care of
    // that.
    OptionCommandsTest()
        : m_engine(m_ui, [this](const std::atomic<std::int32_t>* stop) {
              return std::make_unique<CReadSession>(m_ui, m_ui, m_exchange, stop);
          }),
          m_options(m_engine)
    {
    }
    ~OptionCommandsTest() override
    {
        // These are the initial values the switch table below expects, so a test that stops
        // between two toggles does not change the starting point of the next one.
        g_bExchangeLog = false;
        g_bShowT1T2M1M2 = 0;
        g_bShowM3M4 = 0;
        g_bDateByCurrent = true;
        g_Kalvo2UpperMem.Clear();
        g_Kalvo2LowerMem.Clear();
    }
    // Takes a new snapshot on every call. A state kept from before a Toggle would still show the
    // old check mark.
    CommandState State() const
    {
        CommandState s;
        m_options.FillState(s);
        return s;
    }

    QuietUi m_ui;
    CExchangeBuffer m_exchange;
    CReadEngine m_engine;
    COptionCommands m_options;
};

}  // namespace

TEST_F(OptionCommandsTest, EachSwitchInvertsItsStateAndItsCheckMarkFollows)
{
    struct Switch {
        int id;
        std::function<bool()> state;  // where the switch lives
        bool initial;
        bool relayout;
    };
    // The state functions read the session flags and globals directly, so a mistake in FillState
    // cannot hide one in Toggle. Only the two column switches ask for a new layout.
    const Switch table[] = {
        {cmd::kAutoDial, [&] { return m_engine.m_Session.m_bAutoDial.load() != 0; }, false, false},
        {cmd::kRead128, [&] { return m_engine.m_Session.m_bRead128.load() != 0; }, false, false},
        {cmd::kRunTimeFromHours, [&] { return m_engine.m_Session.m_bRunTimeFromHours.load() != 0; }, true, false},
        {cmd::kExchangeLog, [] { return g_bExchangeLog.load(); }, false, false},
        {cmd::kShowT1T2M1M2, [] { return g_bShowT1T2M1M2 != 0; }, false, true},
        {cmd::kShowM3M4, [] { return g_bShowM3M4 != 0; }, false, true},
        {cmd::kDateByCurrent, [] { return g_bDateByCurrent; }, true, false},
        {cmd::kUpdToggle, [&] { return m_engine.m_Session.m_bUpdMode.load() != 0; }, false, false},
    };
    for (const Switch& sw : table) {
        EXPECT_TRUE(COptionCommands::IsSwitch(sw.id));
        EXPECT_EQ(sw.state(), sw.initial) << sw.id;
        // Two toggles per switch, away from the initial value and back: kRunTimeFromHours goes
        // true, false, true. The second one also leaves the state as it was found.
        for (bool expected : {!sw.initial, sw.initial}) {
            const auto effect = m_options.Toggle(sw.id);
            EXPECT_EQ(effect == COptionCommands::Effect::Relayout, sw.relayout) << sw.id;
            EXPECT_EQ(sw.state(), expected) << sw.id;
            // kUpdToggle has no check mark of its own; the mode shows on kUpdMode, so the rule is
            // asked about that id instead.
            const CommandUi ui = CommandRule(sw.id == cmd::kUpdToggle ? cmd::kUpdMode : sw.id, State());
            EXPECT_EQ(ui.bChecked, expected) << sw.id;
        }
    }
    EXPECT_FALSE(COptionCommands::IsSwitch(cmd::kSaveMemoryImage));
    EXPECT_FALSE(COptionCommands::IsSwitch(cmd::kUpdMode));  // the toolbar button never runs
}

TEST_F(OptionCommandsTest, PortableDeviceSpeedsGoToTheSession)
{
    EXPECT_EQ(State().nUpdBaudRate, 38400);
    // 38400 is the initial speed and therefore comes last: it is then tested as a change from
    // 19200, not as a value that was already there.
    for (auto [id, baud] : {std::pair{cmd::kUpd115200, 115200}, {cmd::kUpd9600, 9600}, {cmd::kUpd19200, 19200},
                            {cmd::kUpd38400, 38400}}) {
        EXPECT_EQ(m_options.Toggle(id), COptionCommands::Effect::None);
        EXPECT_EQ(m_engine.GetUpdBaudRate(), baud);
        EXPECT_TRUE(CommandRule(id, State()).bChecked);
    }
}

TEST_F(OptionCommandsTest, ImageFileHoldsBothImagesOrZeros)
{
    testutil::TempDir dir;
    std::string error;
    // No Кальво-2 reading since the start: 262144 zero bytes.
    ASSERT_TRUE(SaveMemoryImages(dir / "none.bin", error));
    EXPECT_EQ(testutil::ReadFile(dir / "none.bin"), std::string(262144, '\0'));

    // After a reading: the upper image, then the lower one.
    const unsigned char upper[] = {0x11, 0x22};
    const unsigned char lower[] = {0x33};
    g_Kalvo2UpperMem.Write(5, upper, 2);
    // Offsets count within one image of 131072 bytes. The last byte of the lower image therefore
    // lands at 131072 + 131071 = 262143 in the file, and byte 5 of the upper image stays at 5.
    g_Kalvo2LowerMem.Write(CKalvo2MemImage::kSize - 1, lower, 1);
    ASSERT_TRUE(SaveMemoryImages(dir / "read.bin", error));
    std::string expected(262144, '\0');
    expected[5] = 0x11;
    expected[6] = 0x22;
    expected[262143] = 0x33;
    EXPECT_EQ(testutil::ReadFile(dir / "read.bin"), expected);
}

TEST_F(OptionCommandsTest, ImageFileThatCannotBeWrittenIsReported)
{
    testutil::TempDir dir;
    // A folder that is not there (a file in its place).
    testutil::WriteFile(dir / "file", "x");
    // The path runs through a regular file, so opening it fails for root as well, which a folder
    // without write permission would not ensure.
    const std::string path = dir / "file/k2.bin";
    std::string error;
    EXPECT_FALSE(SaveMemoryImages(path, error));
    EXPECT_EQ(error, Cp("Не удается открыть файл") + path);
    // A short image is never written as if it were whole.
    EXPECT_FALSE(WriteMemoryImageFile(dir / "short.bin", std::vector<std::uint8_t>(100), error));
    // Nothing may remain under that name, not even an empty file.
    EXPECT_NE(::access((dir / "short.bin").c_str(), F_OK), 0);
}

TEST(RebuildHeader, TakesTheSelectedStationAndKeepsTheRequestRow)
{
    CTisListModel list;
    list.m_aTisTypes = {{8000, Cp("КРН-01")}, {5000, Cp("КРН-01И")}};
    // The two rows differ in every cell checked below, so a header filled from the wrong row shows
    // up at once.
    for (const char* name : {"Read", "Other"}) {
        const int row = list.AppendRow();
        list.SetCellText(row, kColId, row == 0 ? "000111" : "000222");
        list.SetCellText(row, kColName, name);
        list.SetCellText(row, kColType, row == 0 ? Cp("КРН-01") : Cp("КРН-01И"));
        list.SetCellText(row, kColAbonent, std::string("Ab ") + name);
        list.SetCellText(row, kColParamDays, row == 0 ? "3" : "9");
        list.SetCellText(row, kColPhone, "0");
    }
    // The report was read from row 0; the operator then selects row 1.
    list.m_nRequestRow = 0;
    list.SetSelectedRow(1);
    ReportHeader header{};
    // The kind is preset because it has to survive the rebuild. The other fields have to be
    // replaced or emptied: serial 987654 becomes 000222, while the object text and the install day
    // are cleared.
    ReportHeader::SetText(header.szKind, "Days");
    ReportHeader::SetText(header.szName, "Read");
    ReportHeader::SetText(header.szObject, "Object");
    ReportHeader::SetText(header.szSerial, "987654");
    header.byInstallDay = 5;

    const TisRequestResult r = RebuildHeader(list, header);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ReportHeader::GetText(header.szName), "Other");
    EXPECT_EQ(ReportHeader::GetText(header.szAbonent), "Ab Other");
    EXPECT_EQ(ReportHeader::GetText(header.szKind), "Days");
    EXPECT_EQ(ReportHeader::GetText(header.szSerial), "000222");
    EXPECT_EQ(ReportHeader::GetText(header.szObject), "");
    EXPECT_EQ(header.nDeviceType, 5000);
    EXPECT_EQ(header.nParamDays, 9u);
    EXPECT_EQ(header.byInstallDay, 0);
    EXPECT_EQ(list.m_nRequestRow, 0);  // a later mark still goes to the station read
    EXPECT_EQ(ChangedHeaderTitle(), Cp("Измененные данные"));

    // A failure leaves the header as it was.
    list.SetCellText(1, kColType, "unknown");
    const ReportHeader before = header;
    const TisRequestResult failed = RebuildHeader(list, header);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, Cp("Неверный Тип ТИС"));
    // Comparing the raw bytes also catches a field that was changed and only looks the same as
    // text, such as bytes after a terminator.
    EXPECT_EQ(std::memcmp(&before, &header, sizeof header), 0);
    list.SetSelectedRow(-1);
    EXPECT_EQ(RebuildHeader(list, header).message, Cp("Нет выбранной ТИС"));
    EXPECT_EQ(list.m_nRequestRow, 0);
}
