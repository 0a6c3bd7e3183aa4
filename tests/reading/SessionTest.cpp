// The exchange buffer, the session's own steps, the portable-device
// handshake and the reading dialogs' logic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/MeterReader.h"
#include "reading/ReadingDialogs.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/SimLink.h"

namespace {

TEST(ExchangeBuffer, MailboxKeepsFirstRowUntilTaken)
{
    // The buffer goes on the heap because it is large: its archive alone has room for 1500 rows of
    // 48 floats, 288,000 bytes.
    auto ex = std::make_unique<CExchangeBuffer>();
    ReportRecord a{}, b{}, out{};
    a.fValue[0] = 1;
    b.fValue[0] = 2;
    out.fValue[0] = 9;
    // An empty mailbox answers 0 and leaves the caller's row untouched, hence the 9 put there
    // beforehand.
    EXPECT_EQ(ex->GetRecord(out), 0);
    EXPECT_EQ(out.fValue[0], 9.0f);
    EXPECT_EQ(ex->PutRecord(a), 1);
    // The slot holds one row. A second put is refused with 0 and does not overwrite the first, so
    // a writer that ignores the result loses its newest row, not the waiting one.
    EXPECT_EQ(ex->PutRecord(b), 0);
    // Taking the row empties the slot, and the next call finds nothing.
    EXPECT_EQ(ex->GetRecord(out), 1);
    EXPECT_EQ(out.fValue[0], 1.0f);
    EXPECT_EQ(ex->GetRecord(out), 0);
}

class SessionSteps : public ::testing::Test {
protected:
    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
    SessionFixture f;
    sim::ScriptedPeer peer;
    // Created on demand, since some tests need no port. Declared after the peer it serves, so it
    // is destroyed first.
    std::unique_ptr<sim::PtyServer> server;

    // Makes COM 9 lead to the scripted peer and puts that port into the session's request. Tests
    // that open the channel call it first.
    void OpenablePort()
    {
        server = std::make_unique<sim::PtyServer>(peer);
        ASSERT_TRUE(server->Ok());
        server->PointComPort(9);
        f.session.m_Request.Port.nComPort = 9;
        f.session.m_Request.Port.nBaudRate = 9600;
    }
};

TEST_F(SessionSteps, DeviceCodesWithoutReader)
{
    // Neither code has a reader, yet the two readings end differently. 500 stops short, with no
    // status, no done mark and the port open. 9500 runs to the normal end, which closes the port,
    // and it starts on the port the first reading left open.
    OpenablePort();
    f.session.m_Request.nDeviceType = 500;
    f.session.ReadDays();
    EXPECT_TRUE(f.ui.Messages().empty());
    EXPECT_EQ(f.session.m_bDone.load(), 0);
    EXPECT_EQ(f.session.m_Channel.IsOpen(), 1);  // left open

    f.session.m_Request.nDeviceType = 9500;
    f.session.ReadDays();
    EXPECT_EQ(f.ui.Statuses(), (std::vector<std::string>{plat::Cp("Готово")}));
    EXPECT_EQ(f.session.m_bDone.load(), 1);
    EXPECT_EQ(f.session.m_Channel.IsOpen(), 0);
    EXPECT_EQ(g_nCurDeviceType.load(), 9500);
}

TEST_F(SessionSteps, StatusAndErrorBoxes)
{
    // A status is cut to 99 characters, both in the message and in the session's own copy, so 150
    // characters lose their last 51.
    f.session.SetStatus(std::string(150, 'x'));
    ASSERT_EQ(f.ui.Statuses().size(), 1u);
    EXPECT_EQ(f.ui.Statuses()[0], std::string(99, 'x'));
    EXPECT_EQ(std::strlen(f.session.m_szStatus), 99u);

    // Quiet mode suppresses the box but not the error mark, and the result 0 tells the caller that
    // no box was shown.
    f.session.m_bQuiet = 1;
    EXPECT_EQ(f.session.ShowError("quiet"), 0);
    EXPECT_EQ(f.session.m_bError.load(), 1);
    EXPECT_TRUE(f.ui.Boxes().empty());
    f.session.m_bQuiet = 0;
    // In automatic mode the box is still shown, and the error also cancels the wait for the days
    // reading.
    f.session.m_bAutoMode = 1;
    f.session.m_bWaitDays = 1;
    EXPECT_EQ(f.session.ShowError("loud"), 1);
    EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{"loud"}));
    EXPECT_EQ(f.session.m_bWaitDays.load(), 0);
}

TEST_F(SessionSteps, CycleTimeFromIni)
{
    testutil::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir / "Ostrel.ini";
    std::strcpy(f.session.m_szIniPath, path.c_str());
    // Without a file the defaults apply: cycle time 10, automatic depth 5, automatic hang-up on.
    f.session.Init();  // no file
    EXPECT_EQ(f.session.m_nCycleTime.load(), 10);
    EXPECT_EQ(f.session.m_nAutoDepth.load(), 5);
    EXPECT_EQ(f.session.m_bAutoHangUp.load(), 1);
    // Section and key are written in lower case here and as "[COMMON]" and "CycleTime" in the
    // other tests; both spellings must be found. A second Init replaces the value left by the
    // first.
    std::ofstream(path) << "[common]\r\ncycletime=3\r\n";
    f.session.Init();
    EXPECT_EQ(f.session.m_nCycleTime.load(), 3);
}

TEST_F(SessionSteps, DirectLineConnectsAndHangsUp)
{
    OpenablePort();
    // Phone "0" means that there is no modem to dial, so Connect has just the port to open.
    std::strcpy(f.session.m_Request.Port.szPhone, "0");
    f.session.SetTisList(&f.ui);
    EXPECT_EQ(f.session.Connect(), 1);
    EXPECT_EQ(f.session.IsConnected(), 1);
    // A reading on a connected line neither opens nor closes it.
    f.session.m_Request.nDeviceType = 9000;
    f.session.ReadDays();
    EXPECT_EQ(f.session.m_Channel.IsOpen(), 1);
    f.session.HangUp();
    EXPECT_EQ(f.session.IsConnected(), 0);
    // Connecting, reading and hanging up leave a single mark in the list between them.
    EXPECT_EQ(f.ui.Events(), (std::vector<std::string>{"mark:ok"}));
    auto s = f.ui.Statuses();
    ASSERT_GE(s.size(), 2u);
    // The hang-up announces itself first and "Готово" closes it, so the last two statuses are
    // checked from the end.
    EXPECT_EQ(s[s.size() - 2], plat::Cp("Разрыв соединения"));
    EXPECT_EQ(s.back(), plat::Cp("Готово"));
}

// Dialling through a simulated modem: how each ending of Connect leaves the
// session, the line and the status bar.
TEST(SessionConnect, DialEndings)
{
    struct Case {
        const char* name;
        std::function<void(sim::HayesModem&)> script;
        bool stopWhileDialling;
        // What Connect returns, and also what IsConnected answers after it.
        int result;
        const char* box;         // nullptr: no box
        const char* lastStatus;
        bool hungUp;             // the session's hang-up ran (mark, "ATH0", port closed)
    };
    // Three of the failing cases get as far as dialling and so end in a hang-up. The silent modem
    // fails earlier, on its initialisation string: there is no call to end, no "ATH0" is sent, and
    // the error text remains the last status. The stopped case is the one failure without a box.
    const Case cases[] = {
        {"connect", [](sim::HayesModem&) {}, false, 1, nullptr, "Успешное соединение", false},
        {"busy", [](sim::HayesModem& m) { m.SetAnswer("ATDP", "\r\nBUSY\r\n"); }, false, 0, "Номер занят",
         "Готово", true},
        {"no answer in 120 s", [](sim::HayesModem& m) { m.SetAnswer("ATDP", ""); }, false, 0,
         "Истекло время ожидания", "Готово", true},
        {"stopped while dialling", [](sim::HayesModem& m) { m.SetAnswer("ATDP", ""); }, true, 0, nullptr,
         "Прервано пользователем", true},
        {"modem silent", [](sim::HayesModem& m) { m.SetSilent(true); }, false, 0,
         "Ошибка инициализации модема", "Ошибка инициализации модема", false},
    };
    for (const Case& c : cases) {
        // 20 times faster: each modem answer must come within the line's
        // read time-outs, here about 600 real milliseconds, loaded or not.
        plat::ScaledClock clock{20};
        plat::ScopedClock scoped{clock};
        // A new session and modem for each case, so no mark, message or answer carries over from
        // the one before.
        SessionFixture f;
        sim::HayesModem modem;
        // The script is in place before the modem is on the line and can be asked anything.
        c.script(modem);
        sim::PtyServer server(modem);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(11);
        f.session.m_Request.Port.nComPort = 11;
        f.session.m_Request.Port.nBaudRate = 9600;
        std::strcpy(f.session.m_Request.Port.szPhone, "5551234");
        std::strcpy(f.session.m_Request.Port.szModemInit, "ATZ");
        f.session.SetTisList(&f.ui);
        if (c.stopWhileDialling)
            f.ui.onPost = [&](const UiMessage& m) {
                // The stop is set from inside the post of the dialling status, so it falls after
                // initialisation and before the call can end, with no timing involved. rfind with
                // position 0 tests for a prefix.
                if (m.nMessage == WM_STATUS_TEXT && m.text.rfind(plat::Cp("Соединение "), 0) == 0)
                    f.stop = 1;
            };

        EXPECT_EQ(f.session.Connect(), c.result) << c.name;
        EXPECT_EQ(f.session.IsConnected(), c.result) << c.name;
        if (c.box)
            EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp(c.box)})) << c.name;
        else
            EXPECT_TRUE(f.ui.Boxes().empty()) << c.name;
        ASSERT_FALSE(f.ui.Statuses().empty()) << c.name;
        EXPECT_EQ(f.ui.Statuses().front(), plat::Cp("Инициализация модема")) << c.name;
        EXPECT_EQ(f.ui.Statuses().back(), plat::Cp(c.lastStatus)) << c.name;
        // The checks below describe a failed call: the port closed and the reading marked done.
        if (c.result == 1) {
            EXPECT_EQ(f.session.GetLineError(), 0) << c.name;
            EXPECT_EQ(f.session.m_bError.load(), 0) << c.name;
            continue;
        }
        // The hang-up's own answer decides the line error; without one it stays set.
        EXPECT_EQ(f.session.GetLineError(), c.hungUp ? 0 : 1) << c.name;
        EXPECT_EQ(f.session.m_bDone.load(), 1) << c.name;
        // A failure with a box is an error; a stop by the user is not.
        EXPECT_EQ(f.session.m_bError.load(), c.box ? 1 : 0) << c.name;
        EXPECT_EQ(f.session.m_Channel.IsOpen(), 0) << c.name;
        const auto commands = modem.Commands();
        // The command may share its line with other text, so it is searched for anywhere in the
        // line.
        const bool sentHangUp = std::any_of(commands.begin(), commands.end(), [](const std::string& line) {
            return line.find("ATH0") != std::string::npos;
        });
        EXPECT_EQ(sentHangUp, c.hungUp) << c.name;
        const auto events = f.ui.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "mark:failed"), c.hungUp ? 1 : 0) << c.name;
    }
}

// A reader with nothing but the base, for the portable-device handshake.
class BareReader : public CMeterReader {
public:
    using CMeterReader::CMeterReader;
    // The four readings do nothing, because the tests here use just IdentifyUpd, PostArchive and
    // Parse2Digits, which come from the base.
    void ReadCurrent() override {}
    void ReadTotals() override {}
    void ReadDays() override {}
    void ReadHours() override {}
};

// Builds a reply as the handshake reads it: the identifier in byte 0, the kind in byte 2, values
// from byte 9 on and the checksum in the last byte. The other bytes stay zero.
std::string UpdReply(int length, std::uint8_t first, int kind, bool goodSum)
{
    std::string r(length, '\0');
    r[0] = static_cast<char>(first);
    r[2] = static_cast<char>(kind);
    // Each value byte holds its own index, so a value read from the wrong place shows where it
    // came from.
    for (int i = 9; i < length - 1; ++i)
        r[i] = static_cast<char>(i);
    // The sum of all bytes before the last, modulo 256. Flipping its lowest bit gives a checksum
    // that is wrong for any content.
    std::uint8_t sum = 0;
    for (int i = 0; i < length - 1; ++i)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(r[i]));
    r[length - 1] = static_cast<char>(goodSum ? sum : sum ^ 1);
    return r;
}

TEST_F(SessionSteps, PortableDeviceHandshakeTable)
{
    OpenablePort();
    struct Case {
        const char* name;
        std::string reply;
        int result;
        const char* box;
    };
    // The faulty replies differ from a good one in one respect each: the sum, the length or the
    // identifier. The 20-byte reply has a correct sum and is refused for its length alone, and the
    // lower-case one shows that case matters.
    const Case cases[] = {
        {"16 bytes", UpdReply(16, 'U', 2, true), 2, nullptr},
        {"22 bytes", UpdReply(22, 'U', 3, true), 3, nullptr},
        {"kind 0", UpdReply(22, 'U', 0, true), 0, nullptr},  // a kind, not a failure
        {"16 bytes, bad sum", UpdReply(16, 'U', 2, false), CMeterReader::kUpdFailed, "Ошибка контрольной суммы"},
        {"20 bytes", UpdReply(20, 'U', 2, true), CMeterReader::kUpdFailed, "Ошибочный ответ УПД"},
        {"lower-case u", UpdReply(22, 'u', 1, true), CMeterReader::kUpdFailed, "Ошибочный идентификатор"},
    };
    BareReader reader(&f.session, &f.session.m_Channel, &f.stop);
    for (const Case& c : cases) {
        // The port is opened and closed around each reply, so one case cannot read what another
        // left on the line.
        ASSERT_EQ(f.session.m_Channel.Open(f.session.m_Request.Port), 1);
        f.ui.Clear();
        peer.Push(c.reply, 50);
        EXPECT_EQ(reader.IdentifyUpd(), c.result) << c.name;
        if (c.box)
            EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp(c.box)})) << c.name;
        else
            EXPECT_TRUE(f.ui.Boxes().empty()) << c.name;
        if (c.result == 3) {
            // 32-bit values at bytes 9-12, 13-16, 17-20.
            EXPECT_EQ(reader.m_UpdValues[0], 0x0C0B0A09u);
            // The lowest byte comes first: bytes 17 to 20 hold 0x11 to 0x14 and read as
            // 0x14131211.
            EXPECT_EQ(reader.m_UpdValues[2], 0x14131211u);
        }
        f.session.m_Channel.Close();
    }
    // The 16-byte reply changed only the low halves of the 22-byte values.
    ASSERT_EQ(f.session.m_Channel.Open(f.session.m_Request.Port), 1);
    peer.Push(UpdReply(16, 'U', 1, true), 50);
    EXPECT_EQ(reader.IdentifyUpd(), 1);
    EXPECT_EQ(reader.m_UpdValues[0], 0x0C0B0A09u);
    // The long reply had put bytes 13 to 16 here, 0x100F0E0D. The short one carries 16-bit values,
    // the second in bytes 11 and 12, so the low half becomes 0x0C0B and 0x100F stays. In the first
    // value the new low half equals the old, 0x0A09.
    EXPECT_EQ(reader.m_UpdValues[1], 0x100F0C0Bu);
    // The last byte sent to the device is the request itself, a single letter.
    EXPECT_EQ(server->Received().back(), 'U');
}

TEST(PostArchive, CountLimit)
{
    SessionFixture f;
    BareReader reader(&f.session, &f.session.m_Channel, &f.stop);
    // The rows are taken from the shared archive; marking the last one of 1500 shows that the
    // whole range is delivered.
    f.exchange->m_Archive[1499].fValue[0] = 7;
    reader.PostArchive(1500, 0);
    // One row over the limit posts nothing, neither rows nor a status, instead of a shortened
    // batch.
    reader.PostArchive(1501, 0);
    auto posted = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 1500);
    ASSERT_EQ(posted[0].rows.size(), 1500u);
    EXPECT_EQ(posted[0].rows[1499].fValue[0], 7.0f);
    EXPECT_EQ(f.ui.Statuses(), (std::vector<std::string>{plat::Cp("Копирование записей: 1500")}));
    // Two digits at most are taken from the front, and a shorter text is read as it is.
    EXPECT_EQ(CMeterReader::Parse2Digits("2519"), 25);
    EXPECT_EQ(CMeterReader::Parse2Digits("7"), 7);
}

// The numeric edit: typing as a table of (range, text, selection, key) -> text.
TEST(NumEdit, KeyFilter)
{
    struct Case {
        int min, max;
        const char* text;
        int selStart, selEnd;  // equal: caret only
        unsigned key;
        const char* expected;
    };
    // A digit is tried as the whole new text, then limited: "0030" and 5 make 305, written "0305",
    // while 7 makes 307, above 50, so "0050". A sixth digit after "12345" is refused, not limited
    // to 99999. A 0 over the whole selection is below the minimum and becomes "0001". Digits after
    // a point, a sign, letters and pasting leave the text alone.
    const Case cases[] = {
        {1, 365, "0030", 4, 4, '5', "0305"},
        {1, 50, "0030", 4, 4, '7', "0050"},
        {1, 50, "0030", 0, 4, '7', "7"},
        {1, 99999, "12345", 5, 5, '1', "12345"},
        {1, 99999, "12345", 5, 5, 8, "1234"},
        {1, 365, "0030", 4, 4, '.', "0030."},
        {1, 365, "0030.", 5, 5, '1', "0030."},
        {1, 365, "0030", 4, 4, '-', "0030"},
        {1, 365, "0030", 4, 4, 'e', "0030"},
        {1, 365, "0030", 4, 4, 'a', "0030"},
        {1, 365, "0030", 4, 4, 0x16, "0030"},  // Ctrl+V
        {1, 365, "0030", 0, 4, '0', "0001"},
        {1, 365, "12.5", 1, 3, '7', "12.5"},  // the selection holds the '.'
    };
    for (const Case& c : cases) {
        CNumEdit e;
        // The range comes first, since the key filter limits the result by it.
        e.SetRange(c.min, c.max);
        e.SetText(c.text);
        e.SetSelection(c.selStart, c.selEnd);
        e.OnChar(c.key);
        EXPECT_EQ(e.GetText(), c.expected) << c.text << " + " << c.key;
    }
}

TEST(NumEdit, ValidateAndValue)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // An empty text becomes the minimum and 400 comes down to 365, but "0000" stays although it is
    // below 1. Whoever needs the minimum has to enforce it, as the depth dialog does on OK.
    for (Case c : {Case{"", "0001"}, Case{"0400", "0365"}, Case{"0000", "0000"}, Case{"0100", "0100"}}) {
        CNumEdit e;
        e.SetRange(1, 365);
        e.SetText(c.text);
        e.Validate();
        EXPECT_EQ(e.GetText(), c.expected) << c.text;
    }
    CNumEdit e;
    // A trailing point is ignored and text without a number counts as 0.
    e.SetText("0030.");
    EXPECT_EQ(e.GetValue(), 30.0);
    e.SetText("abc");
    EXPECT_EQ(e.GetValue(), 0.0);
    e.SetValue(30);
    EXPECT_EQ(e.GetText(), "0030");
    EXPECT_EQ(e.m_strFormat, "%04.0f");
}

TEST(ArchiveDepthDlg, NotesAndClamp)
{
    struct Case {
        int mode, max, hideNote;
        const char* edit;
        const char* note;
        bool daysNote, hoursNote;
        const char* unit;
    };
    // The proposed depth is 30 days or 48 hours, or the maximum if that is smaller: 20 gives
    // "0020". The note shows one day more, 21 or 31, padded to four places, or for hours the
    // length in days, 48 / 24 = 2.00. Hiding the note leaves its value filled in.
    const Case cases[] = {
        {0, 20, 0, "0020", "  21", true, false, "суток"},
        {0, 400, 1, "0030", "  31", false, false, "суток"},
        {1, 1080, 0, "0048", "2.00", false, true, "часов"},
    };
    for (const Case& c : cases) {
        CArchiveDepthDlg dlg;
        dlg.m_nMode = c.mode;
        dlg.m_nMaxDepth = c.max;
        dlg.m_bHideHourNote = c.hideNote;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_Edit.GetText(), c.edit);
        EXPECT_EQ(dlg.m_strNoteValue, c.note);
        EXPECT_EQ(dlg.m_bShowDaysNote, c.daysNote);
        EXPECT_EQ(dlg.m_bShowHoursNote, c.hoursNote);
        EXPECT_EQ(dlg.m_strUnit, plat::Cp(c.unit));
        EXPECT_EQ(dlg.m_strMaxDepth, std::to_string(c.max));
    }
    struct Ok {
        const char* text;
        int depth;
    };
    // OK brings the depth into the range 1 to the maximum: an empty text and "0000" give 1, and
    // 9999 gives 20.
    for (Ok o : {Ok{"", 1}, Ok{"0000", 1}, Ok{"9999", 20}, Ok{"0007", 7}}) {
        CArchiveDepthDlg dlg;
        dlg.m_nMaxDepth = 20;
        // Init sets the edit's text, so the typed text has to be put in after it.
        dlg.OnInitDialog();
        dlg.m_Edit.SetText(o.text);
        dlg.OnOK();
        EXPECT_EQ(dlg.m_nDepth, o.depth) << o.text;
    }
}

TEST(ChooseRecordDlg, LinesAndOk)
{
    CChooseRecordDlg dlg;
    dlg.m_nCount = 6;
    std::memcpy(dlg.m_Headers[0], "123", 4);
    // A first byte of 0xFF leaves just the number on the line. Other headers are padded on the
    // left to six places, and a longer one such as "ABCDEFGH" is shown in full.
    dlg.m_Headers[1][0] = 0xFF;
    dlg.m_Headers[2][5] = 0xFF;  // only 0x00 and 0xFF among the first 16: no data
    std::memcpy(dlg.m_Headers[3], "ABCDEFGH", 8);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_Lines, (std::vector<std::string>{"1:    123", "2:", "3:       ", "4: ABCDEFGH",
                                                     "5:       ", "6:       "}));
    EXPECT_EQ(dlg.m_nCurSel, 0);

    struct Case {
        int sel;
        CChooseRecordDlg::OkResult result;
    };
    // With six records the valid indexes are 0 to 5, so 6 and -1 keep the dialog open. Indexes 1,
    // 2 and 4 point to headers made up of 0x00 and 0xFF alone and are reported as having no data.
    for (Case c : {Case{2, CChooseRecordDlg::OkResult::NoData}, Case{4, CChooseRecordDlg::OkResult::NoData},
                   Case{6, CChooseRecordDlg::OkResult::Stay}, Case{-1, CChooseRecordDlg::OkResult::Stay},
                   Case{1, CChooseRecordDlg::OkResult::NoData}, Case{0, CChooseRecordDlg::OkResult::Accept}, Case{3, CChooseRecordDlg::OkResult::Accept}}) {
        // Reset before each case, so that the check below shows that OK stores the selection on
        // Accept and leaves it alone otherwise.
        dlg.m_nSel = -1;
        dlg.m_nCurSel = c.sel;
        EXPECT_EQ(dlg.OnOK(), c.result) << c.sel;
        EXPECT_EQ(dlg.m_nSel, c.result == CChooseRecordDlg::OkResult::Accept ? c.sel : -1);
    }
    CChooseRecordDlg many;
    // More records than the list takes: 40 are cut to 24 lines.
    many.m_nCount = 40;
    many.OnInitDialog();
    EXPECT_EQ(many.m_Lines.size(), 24u);
}

}  // namespace
