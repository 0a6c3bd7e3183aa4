// Request building from a station row, and the row state around it: focus,
// group reading, the attempt and result cells, colours, number texts.

#include "app/TisListModel.h"
#include "platform/CodePage.h"
#include "reading/Records.h"
#include "report/ReportHeader.h"

#include <gtest/gtest.h>

#include <functional>

using plat::Cp;

namespace {

// Holds a model with one complete station row on a telephone line (id 12, type code 8000). A test
// changes just the cells it is about, calls Build and looks at m_request and m_header.
class BuildRequestTest : public ::testing::Test {
protected:
    // Besides the call by the test framework, the table-driven tests call this before each case to
    // get a fresh row. It replaces the model but does not clear m_request or m_header.
    void SetUp() override
    {
        m_model = CTisListModel();
        // The third type has a name that can be found but the code 0, which the refusal test
        // needs.
        m_model.m_aTisTypes = {{2001, Cp("Кальво-2")}, {8000, Cp("КРН-01")}, {0, "Zero"}};
        m_row = m_model.AppendRow();
        Set(kColId, "12");
        Set(kColName, Cp("Котельная"));
        Set(kColType, Cp("КРН-01"));
        Set(kColPhone, "0");
        Set(kColPort, "3");
        Set(kColBaudRate, "9600");
        Set(kColByteSize, "8");
        Set(kColParity, "N");
        Set(kColStopBits, "1");
        Set(kColModemInit, "ATZ");
        Set(kColNetAddr, "17");
        m_model.SetSelectedRow(m_row);
    }
    void Set(int col, const std::string& text) { m_model.SetCellText(m_row, col, text); }
    // The ids are set to -1 first, so that an id left by an earlier build cannot pass for a new
    // one. The other fields keep their old contents until BuildRequest writes them.
    TisRequestResult Build(const char* kind = "Days", ITisGroupReading* group = nullptr)
    {
        m_request.nTisId = -1;
        m_header.nTisId = -1;
        return m_model.BuildRequest(m_request, m_header, kind, group);
    }

    CTisListModel m_model;
    int m_row = 0;
    TisRequest m_request{};
    ReportHeader m_header{};
};

TEST_F(BuildRequestTest, FillsRequestAndHeaderFromTheRow)
{
    Set(kColAbonent, Cp("Абонент"));
    Set(kColParamDays, "6");
    // A negative number in an unsigned field wraps: -1 is expected as 0xFFFFFFFF.
    Set(kColParamTotals, "-1");
    // One more than 16 bits can hold: 65537 - 65536 leaves 1 in wHCflags.
    Set(kColHCflags, "65537");
    Set(kColM3max, "7.5");
    // The number at the start of the cell counts and the rest is dropped, so "1e2x" gives 100. A
    // cell with no number at its start, such as "abc" below, gives 0.
    Set(kColM4max, "1e2x");
    Set(kColM5max, "abc");
    ASSERT_TRUE(Build("Current").ok);
    EXPECT_EQ(m_model.m_nRequestRow, m_row);
    EXPECT_EQ(m_request.nTisId, 12);
    EXPECT_EQ(m_request.nDeviceType, 8000);
    EXPECT_EQ(m_request.nNetAddress, 17);
    EXPECT_EQ(m_request.Port.nComPort, 3);
    EXPECT_EQ(m_request.Port.nBaudRate, 9600);
    EXPECT_EQ(m_request.Port.nByteSize, 8);
    EXPECT_EQ(m_request.Port.nParity, 'N');
    EXPECT_EQ(m_request.Port.nStopBits, 1);
    EXPECT_STREQ(m_request.Port.szPhone, "0");
    EXPECT_STREQ(m_request.Port.szModemInit, "ATZ");
    EXPECT_FALSE(m_request.Port.Net.IsTcp());

    EXPECT_EQ(m_header.nDeviceType, 8000);
    EXPECT_EQ(m_header.nTisId, 12);
    EXPECT_STREQ(m_header.szKind, "Current");
    // The serial text is the id filled up with zeros to six digits. Six is a minimum, not a limit,
    // as the seven-digit case in CellEdgeCases shows.
    EXPECT_STREQ(m_header.szSerial, "000012");
    EXPECT_EQ(ReportHeader::GetText(m_header.szName), Cp("Котельная"));
    EXPECT_EQ(ReportHeader::GetText(m_header.szAbonent), Cp("Абонент"));
    EXPECT_EQ(m_header.nParamDays, 6u);
    EXPECT_EQ(m_header.nParamTotals, 0xFFFFFFFFu);
    EXPECT_EQ(m_header.wHCflags, 1);
    EXPECT_FLOAT_EQ(m_header.fM3max, 7.5f);
    EXPECT_FLOAT_EQ(m_header.fM4max, 100.0f);
    EXPECT_FLOAT_EQ(m_header.fM5max, 0.0f);
    EXPECT_EQ(m_header.szObject[0], 0);
}

// Cells and what they become, one case per edge.
struct CellCase {
    const char* name;
    int col;
    std::string text;
    std::function<void(const TisRequest&, const ReportHeader&)> check;
};

// Each case changes one cell of the complete row, so a difference in the result can come only from
// that cell.
TEST_F(BuildRequestTest, CellEdgeCases)
{
    const std::string longHost(40, 'h');
    const std::vector<CellCase> cases = {
        {"seven-digit id keeps its digits", kColId, "1234567",
         [](const TisRequest& r, const ReportHeader& h) {
             EXPECT_EQ(r.nTisId, 1234567);
             EXPECT_STREQ(h.szSerial, "1234567");
         }},
        {"id without digits", kColId, "abc",
         [](const TisRequest& r, const ReportHeader& h) {
             EXPECT_EQ(r.nTisId, 0);
             EXPECT_STREQ(h.szSerial, "000000");
         }},
        {"even parity", kColParity, "E", [](const TisRequest& r, const ReportHeader&) { EXPECT_EQ(r.Port.nParity, 'E'); }},
        {"empty parity", kColParity, "", [](const TisRequest& r, const ReportHeader&) { EXPECT_EQ(r.Port.nParity, 0); }},
        {"TCPServer port", kColPort, "TCPServer", [](const TisRequest& r, const ReportHeader&) { EXPECT_EQ(r.Port.nComPort, 0); }},
        {"long TCP host taken from the whole cell", kColPhone, "IP:" + longHost + "/4001",
         [longHost](const TisRequest& r, const ReportHeader&) {
             // The cell has 48 characters, but szPhone keeps 31: "IP:" and 28 of the 40 host
             // letters. A host parsed from that cut copy would lose its end and the port.
             EXPECT_EQ(std::string(r.Port.Net.szHost), longHost);
             EXPECT_EQ(r.Port.Net.nTcpPort, 4001);
             EXPECT_EQ(std::string(r.Port.szPhone), ("IP:" + longHost).substr(0, 31));
             EXPECT_TRUE(r.Port.Net.IsTcp());
         }},
        {"host with a slash split at the last one", kColPhone, "IP:a/bcdef/7000",
         [](const TisRequest& r, const ReportHeader&) {
             // Only the last slash divides host from port; an earlier one stays part of the host.
             EXPECT_STREQ(r.Port.Net.szHost, "a/bcdef");
             EXPECT_EQ(r.Port.Net.nTcpPort, 7000);
         }},
        {"User: on a line station is no TCP user", kColModemInit, "User:bob",
         [](const TisRequest& r, const ReportHeader&) {
             // "User:" has a meaning only when the telephone cell names a TCP host. Here that cell
             // is still "0", so the text stays a modem initialisation string.
             EXPECT_STREQ(r.Port.Net.szUser, "");
             EXPECT_STREQ(r.Port.szModemInit, "User:bob");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh row, the cell changed by the case before would still be in force, such
        // as an "IP:" telephone in the "User:" case.
        SetUp();
        Set(c.col, c.text);
        ASSERT_TRUE(Build().ok);
        c.check(m_request, m_header);
    }
}

TEST_F(BuildRequestTest, TextsAreCutToTheirFields)
{
    struct Cut {
        const char* name;
        int col;
        std::size_t limit;
        // Returns a pointer into the fixture's request or header, so the text must be compared
        // before the next Build overwrites it.
        std::function<const char*(const TisRequest&, const ReportHeader&)> field;
    };
    const std::vector<Cut> cuts = {
        {"station name", kColName, 63, [](const TisRequest&, const ReportHeader& h) { return h.szName; }},
        {"subscriber", kColAbonent, 79, [](const TisRequest&, const ReportHeader& h) { return h.szAbonent; }},
        {"address", kColAddress, 63, [](const TisRequest&, const ReportHeader& h) { return h.szAddress; }},
        {"responsible", kColResponsible, 23, [](const TisRequest&, const ReportHeader& h) { return h.szResponsible; }},
        {"subscriber's telephone", kColAbPhone, 31, [](const TisRequest&, const ReportHeader& h) { return h.szAbPhone; }},
        {"telephone", kColPhone, 31, [](const TisRequest& r, const ReportHeader&) { return r.Port.szPhone; }},
        {"modem initialisation", kColModemInit, 255, [](const TisRequest& r, const ReportHeader&) { return r.Port.szModemInit; }},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        // Distinct characters, so that a cut at the wrong place shows.
        std::string text;
        for (std::size_t i = 0; i < c.limit + 20; ++i)
            text += static_cast<char>('0' + i % 10);
        // Tries a text that just fits and one 20 characters longer. Both must give the same field:
        // the first shows that no character is lost too early, the second that the cut comes in
        // time.
        for (const std::string& cell : {text.substr(0, c.limit), text}) {
            SetUp();
            Set(c.col, cell);
            ASSERT_TRUE(Build().ok);
            EXPECT_EQ(std::string(c.field(m_request, m_header)), text.substr(0, c.limit));
        }
    }
    SetUp();
    ASSERT_TRUE(Build("CurrentValuesAndMore").ok);
    EXPECT_STREQ(m_header.szKind, "CurrentValuesAn");  // 15 characters
    // Built without a SetUp in between, so the header still holds the kind from the build above.
    // An empty kind must overwrite it.
    ASSERT_TRUE(Build("").ok);
    EXPECT_STREQ(m_header.szKind, "");

    // A host that just fits its field is taken whole.
    SetUp();
    // 255 characters is the longest host accepted. One more is refused in
    // RefusalsShowTheirMessage, not cut like the other texts, since a shortened host would name a
    // different machine.
    const std::string host(255, 'h');
    Set(kColPhone, "IP:" + host + "/4001");
    ASSERT_TRUE(Build().ok);
    EXPECT_EQ(std::string(m_request.Port.Net.szHost), host);
    EXPECT_EQ(m_request.Port.Net.nTcpPort, 4001);
}

TEST_F(BuildRequestTest, TcpUserAndPasswordComeFromTheRow)
{
    Set(kColPhone, "IP:10.1.2.3/4001");
    Set(kColModemInit, "User:bob");
    // The password is kept with the row, not in a cell, and is cut to 255 characters where a host
    // of such a length would be refused.
    m_model.SetRowPassword(m_row, std::string(300, 'p'));
    ASSERT_TRUE(Build().ok);
    EXPECT_STREQ(m_request.Port.Net.szUser, "bob");
    EXPECT_EQ(std::string(m_request.Port.Net.szPassword), std::string(255, 'p'));
    EXPECT_TRUE(m_request.Port.Net.IsTcp());
}

// Each case spoils one thing in a row that would otherwise build. An empty `message` means that
// the wording is not compared; the refusal must still bring some text.
TEST_F(BuildRequestTest, RefusalsShowTheirMessage)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"type differing in case", [&] { Set(kColType, Cp("крн-01")); }, Cp("Неверный Тип ТИС")},
        {"type with code 0", [&] { Set(kColType, "Zero"); }, Cp("Неверный Тип ТИС")},
        {"no focused row", [&] { m_model.SetFocusedRow(-1); }, Cp("Нет выбранной ТИС")},
        {"host too long for its field", [&] { Set(kColPhone, "IP:" + std::string(256, 'h') + "/1"); }, ""},
        // A TCP port that is no number from 1 to 65535 is refused, not read as another port.
        {"TCP host without a port", [&] { Set(kColPhone, "IP:somehost"); },
         Cp("Неверный TCP порт ТИС (число от 1 до 65535): ")},
        {"TCP port 70000", [&] { Set(kColPhone, "IP:h/70000"); },
         Cp("Неверный TCP порт ТИС (число от 1 до 65535): 70000")},
        {"TCP port 0", [&] { Set(kColPhone, "IP:h/0"); }, Cp("Неверный TCP порт ТИС (число от 1 до 65535): 0")},
        {"TCP port with text after it", [&] { Set(kColPhone, "IP:h/40x"); },
         Cp("Неверный TCP порт ТИС (число от 1 до 65535): 40x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before arrange, which changes the model that SetUp replaces.
        SetUp();
        c.arrange();
        const TisRequestResult result = Build();
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(result.message, c.message);
        }
    }
    // A refused type leaves the header filled from the row.
    SetUp();
    Set(kColType, "nope");
    EXPECT_FALSE(Build().ok);
    // The 12 has replaced the -1 from Build, so the header was filled although the type was
    // refused. The type code is 0 because no type matched.
    EXPECT_EQ(m_header.nTisId, 12);
    EXPECT_EQ(m_header.nDeviceType, 0);
}

TEST_F(BuildRequestTest, FocusedRowIsUsedEvenWhenNotSelected)
{
    const int second = m_model.AppendRow();
    // Only the id and the type are set: the build must succeed without the other cells being
    // filled in by the test.
    m_model.SetCellText(second, kColId, "99");
    m_model.SetCellText(second, kColType, Cp("Кальво-2"));
    m_model.SetSelectedRow(0);
    // Set after the selection, so that the focus ends on the second row whatever selecting does to
    // it.
    m_model.SetFocusedRow(second);
    ASSERT_TRUE(Build().ok);
    EXPECT_EQ(m_request.nTisId, 99);
    EXPECT_EQ(m_request.nDeviceType, 2001);
    EXPECT_EQ(m_model.m_nRequestRow, second);

    m_model.SetFocusedRow(-1);
    EXPECT_FALSE(Build().ok);
    // A refusal also clears the request row, which the build before had set to `second`. Otherwise
    // a later result mark could land on a station that was not asked.
    EXPECT_EQ(m_model.m_nRequestRow, -1);
}

// A scripted group: `next` is the row it hands out, and a negative one ends the group. The
// counters show how often BuildRequest chose a member and announced the end.
class FakeGroup : public ITisGroupReading {
public:
    bool IsGroupPoll() const override { return poll; }
    bool IsGroupOver() const override { return over; }
    int SelectForRead() override
    {
        ++selects;
        // The flag goes up during the selection itself, so a caller that asked IsGroupOver only
        // beforehand would miss the end.
        if (next < 0)
            over = true;
        return next;
    }
    void EndGroupReading() override
    {
        ++ends;
        over = false;
        poll = false;
    }
    bool poll = true;
    bool over = false;
    int next = 0;
    int selects = 0;
    int ends = 0;
};

TEST_F(BuildRequestTest, GroupReadingChoosesTheRowAndAnnouncesItsEnd)
{
    const int second = m_model.AppendRow();
    m_model.SetCellText(second, kColId, "2");
    m_model.SetCellText(second, kColType, Cp("КРН-01"));
    // The focus stays on station 12 while the group offers station 2, so the id in the request
    // tells which of them was used.
    m_model.SetFocusedRow(0);
    FakeGroup group;
    group.next = second;
    ASSERT_TRUE(Build("Days", &group).ok);
    EXPECT_EQ(m_request.nTisId, 2);
    EXPECT_EQ(m_model.m_nRequestRow, second);

    group.next = -1;  // the list is through
    const TisRequestResult over = Build("Days", &group);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, Cp("Групповое считывание завершено."));
    EXPECT_EQ(group.ends, 1);
    EXPECT_EQ(m_model.m_nRequestRow, -1);

    // Switched off: the next request is built from the focused row again.
    ASSERT_TRUE(Build("Days", &group).ok);
    // EndGroupReading cleared `poll`, so this build no longer asks the group. The counts stay at
    // one end and two selections, one for each of the earlier builds.
    EXPECT_EQ(group.ends, 1);
    EXPECT_EQ(group.selects, 2);
    EXPECT_EQ(m_request.nTisId, 12);
}

TEST(TisListModelTest, AttemptAndResultCellsOfTheRequestRow)
{
    CTisListModel model;
    model.AppendRow();
    model.AppendRow();
    model.ShowAttempt();  // no request row yet: nothing happens
    model.MarkResult(false, false);
    EXPECT_EQ(model.CellText(0, kColResult), "");

    model.m_nRequestRow = 1;
    model.m_nGroupRound = 3;
    model.ShowAttempt();
    EXPECT_EQ(model.CellText(1, kColAttempt), "3");
    // The line error matters only for a failed read: with `failed` false the mark is "+" either
    // way.
    const struct {
        bool failed, lineError;
        const char* mark;
    } marks[] = {{false, false, "+"}, {false, true, "+"}, {true, false, ":("}, {true, true, "/\\/\\"}};
    for (const auto& m : marks) {
        model.MarkResult(m.failed, m.lineError);
        EXPECT_EQ(model.CellText(1, kColResult), m.mark);
    }

    // A deleted request row takes the request with it: no mark lands on the
    // station that moved up.
    model.DeleteRow(1);
    // Puts a new station at index 1, just where a request row that was not reset would still
    // point.
    model.AppendRow();
    model.MarkResult(true, false);
    EXPECT_EQ(model.CellText(1, kColResult), "");
    model.m_nRequestRow = 1;
    // Inserting above the request row moves its station down, and the index must follow from 1 to
    // 2.
    model.InsertRow(0);
    EXPECT_EQ(model.m_nRequestRow, 2);
}

TEST(TisListModelTest, RowPasswordsMoveWithTheirRows)
{
    CTisListModel model;
    for (const char* pw : {"a", "b", "c"})
        model.SetRowPassword(model.AppendRow(), pw);
    // Deleting "a" leaves b, c. Inserting at the top then gives an empty password, b, c, so "c" is
    // back at index 2 and the new row inherits nothing.
    model.DeleteRow(0);
    EXPECT_EQ(model.GetRowPassword(0), "b");
    model.InsertRow(0);
    EXPECT_EQ(model.GetRowPassword(0), "");
    EXPECT_EQ(model.GetRowPassword(2), "c");
}

TEST(TisListModelTest, ColoursFollowTheEngineState)
{
    // A pending request decides the colours alone: both pending cases are the same, connected or
    // not. The connection counts only when nothing is pending.
    const struct {
        bool pending, connected;
        COLORREF background, text;
    } cases[] = {
        {true, true, 0xFFFFFF, 0xC83C3C},
        {true, false, 0xFFFFFF, 0xC83C3C},
        {false, true, 0x782896, 0xC800C8},
        {false, false, 0xFFFFFF, 0x006E00},
    };
    for (const auto& c : cases) {
        const TisListColors colors = TisColorsFor(c.pending, c.connected);
        EXPECT_EQ(colors.background, c.background);
        EXPECT_EQ(colors.text, c.text);
    }
    CTisListModel model;
    // Starts as true, so the check below passes only if the first call really writes false.
    bool repaint = true;
    model.UpdateColors(true, false, &repaint);
    EXPECT_FALSE(repaint);  // the first call takes the current state
    model.UpdateColors(true, false, &repaint);
    EXPECT_FALSE(repaint);
    // Only the text colour differs between these two states, the background is white in both; that
    // must be enough for a repaint.
    model.UpdateColors(false, false, &repaint);
    EXPECT_TRUE(repaint);
    model.UpdateColors(false, true, &repaint);
    EXPECT_TRUE(repaint);
}

TEST(TisListModelTest, NormalizeNumber)
{
    // The whole number at the start is kept and written anew: the fraction is cut, not rounded
    // (12.7 gives 12), a plus sign and leading zeros go, a minus stays. Without digits the result
    // is "0".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", "0"}, {"abc", "0"}, {"12.7", "12"}, {"7.5", "7"}, {"-3x", "-3"}, {"+4", "4"}, {"007", "7"}};
    for (const auto& c : cases) {
        // Filled beforehand to show that the old text is replaced, also for empty input.
        std::string out = "junk";
        CTisListModel::NormalizeNumber(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(TisListModelTest, ColumnHeadersKeepTheirLetters)
{
    // Latin C and the Cyrillic letter of the same shape look alike on the screen but are different
    // characters, so a retyped header would fail here.
    EXPECT_EQ(TisColumnAt(kColParamDays).header, "C");  // Latin C
    EXPECT_EQ(TisColumnAt(kColParamHours).header, Cp("Ч"));
    EXPECT_EQ(TisColumnAt(kColParamTotals).header, Cp("О"));
    EXPECT_EQ(TisColumnAt(kColModemInit).width, 2);
    EXPECT_EQ(TisColumnAt(kColEnlist).align, TisAlign::Centre);
    EXPECT_EQ(TisColumnAt(kColM5max).align, TisAlign::Right);
}

}  // namespace
