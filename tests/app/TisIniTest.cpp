// Tis.ini and Ostrel.ini [TIS_TYPES] through the station model: what loads,
// what is written, and that a TCP password never reaches the file in clear.

#include "app/TisListModel.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/HexText.h"
#include "platform/Profile.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using plat::Cp;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// CR LF lines from a list of lines.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string out;
    // The last line gets its CR LF as well, so Lines({"a"}) is "a\r\n". Tests that compare whole
    // files count on that closing line end.
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// Google Test builds a new fixture for each test, so a test starts with its own folder and an
// empty model. m_dir is declared before m_model and so outlives it; a model works on files in that
// folder until it is destroyed.
class TisIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The per-user protection key lives in the test's own folder.
        ::setenv("OSTREL_SETTINGS_DIR", (m_dir / "settings").c_str(), 1);
        // The folder is passed with its closing slash. Further models take m_model.Folder()
        // unchanged, so that they open the same Tis.ini.
        m_model.SetFolder(m_dir.Path() + "/");
    }
    std::string TisIni() const { return m_dir / "Tis.ini"; }
    void WriteTisIni(const std::string& bytes) const { WriteFile(TisIni(), bytes); }
    // Reads the cell through a second model that knows nothing but the file, so a value still held
    // in m_model cannot hide a lost key. The test has to save first; otherwise the previous file
    // content is what gets checked.
    std::string Reloaded(int row, int col)
    {
        CTisListModel again;
        again.SetFolder(m_model.Folder());
        again.LoadTisIni();
        return again.CellText(row, col);
    }

    testutil::TempDir m_dir;
    CTisListModel m_model;
};

// Five sections give three rows: the empty ID in [TIS4] ends the list, so [TIS5] is not loaded
// although it has an identifier of its own.
TEST_F(TisIniTest, LoadsRowsUpToTheFirstEmptyId)
{
    WriteTisIni(Lines({
        "[TIS1]", "ID=000101", "Name=" + Cp("Котельная \"Север\"/1"), "Type=" + Cp("КРН-01"), "IsEthernet=",
        "Phone=0", "Port=2", "BaudRate=9600", "ByteSize=8", "Parity=N", "StopBits=1",
        "ModemCustomIni=ATZ", "NetAdr=5", "Enlist=X", "Abonent=" + Cp("Абонент"), "Address=a", "Responsible=r",
        "AbPhone=p", "ParamDAYS=6", "ParamHOURS=7", "ParamTOTALS=8", "HCflags=512", "M3max=1.5", "M4max=2",
        "M5max=3",
        "[tis2]", "id=7",                     // keys and sections without case; other keys missing
        "[TIS3]", "ID=9", "IsEthernet=OK", "Phone=555", "IsEthernetAddress=10.0.0.1", "IsEthernetPort=4001",
        "IsEthernetUser=bob", "ModemCustomIni=ATZ",
        "[TIS4]", "ID=",
        "[TIS5]", "ID=11", "Name=never",
    }));
    ASSERT_TRUE(m_model.LoadTisIni());
    ASSERT_EQ(m_model.RowCount(), 3);

    EXPECT_EQ(m_model.CellText(0, kColName), Cp("Котельная \"Север\"/1"));
    // The folder name is computed at load from subscriber, "_" and name. Characters unfit for a
    // folder name are changed: each double quote becomes two single quotes and the slash becomes
    // "_", while the name cell above keeps the text as stored.
    EXPECT_EQ(m_model.CellText(0, kColFolder), Cp("Абонент_Котельная ''Север''_1"));
    EXPECT_EQ(m_model.CellText(0, kColPhone), "0");
    EXPECT_EQ(m_model.CellText(0, kColPort), "2");
    EXPECT_EQ(m_model.CellText(0, kColModemInit), "ATZ");
    EXPECT_EQ(m_model.CellText(0, kColEnlist), "X");
    EXPECT_EQ(m_model.CellText(0, kColAbonent), Cp("Абонент"));
    EXPECT_EQ(m_model.CellText(0, kColHCflags), "512");
    EXPECT_EQ(m_model.CellText(0, kColM5max), "3");
    // The attempt and result marks have no key in the file, so a loaded row starts with both
    // empty.
    EXPECT_EQ(m_model.CellText(0, kColAttempt), "");
    EXPECT_EQ(m_model.CellText(0, kColResult), "");

    EXPECT_EQ(m_model.CellText(1, kColId), "7");
    // Column 0 is the identifier, checked above. A missing key gives an empty cell; the folder is
    // still put together from an empty subscriber and an empty name, which leaves the bare "_".
    for (int col = 1; col < kTisColumnCount; ++col)
        EXPECT_EQ(m_model.CellText(1, col), col == kColFolder ? "_" : "") << "column " << col;

    // IsEthernet decides: the Phone and ModemCustomIni keys of a TCP section are not read.
    EXPECT_EQ(m_model.CellText(2, kColPhone), "IP:10.0.0.1/4001");
    // For a TCP station this column carries the user with the "User:" prefix. The section also has
    // ModemCustomIni=ATZ, which must not get in here.
    EXPECT_EQ(m_model.CellText(2, kColModemInit), "User:bob");
    EXPECT_EQ(m_model.GetRowPassword(2), "");
}

TEST_F(TisIniTest, LineStationIsWrittenKeyByKey)
{
    const int row = m_model.AppendRow();
    // The texts stand in column order, so the index is the column number. "1", "+" and "F" at
    // indexes 12 to 14 are the two marks and the folder name; they have no line in the expected
    // file below.
    const char* const texts[kTisColumnCount] = {
        "000101", "N", "T", "0", "2", "9600", "8", "E", "1", "ATZ", "5", "X", "1", "+", "F",
        "Ab", "Ad", "Re", "AP", "6", "7", "8", "512", "1.5", "2", "3"};
    for (int col = 0; col < kTisColumnCount; ++col)
        m_model.SetCellText(row, col, texts[col]);
    ASSERT_TRUE(m_model.SaveTisIni());
    // Comparing the whole file fixes the order of the keys as well as their values. The empty
    // "IsEthernet=" marks a line station, and the closing [TIS2] with an empty ID is what stops
    // the next load after one row.
    EXPECT_EQ(ReadFile(TisIni()),
              Lines({"[TIS1]", "ID=000101", "Name=N", "Type=T", "IsEthernet=", "Phone=0", "Port=2", "BaudRate=9600",
                     "ByteSize=8", "Parity=E", "StopBits=1", "ModemCustomIni=ATZ", "NetAdr=5", "Enlist=X",
                     "Abonent=Ab", "Address=Ad", "Responsible=Re", "AbPhone=AP", "ParamDAYS=6", "ParamHOURS=7",
                     "ParamTOTALS=8", "HCflags=512", "M3max=1.5", "M4max=2", "M5max=3", "[TIS2]", "ID="}));

    // Every stored column loads back into its place; the marks and the
    // folder name are not stored (the folder is made from the subscriber
    // and the name, as personal storage names it).
    for (int col = 0; col < kTisColumnCount; ++col) {
        // The folder cell was set to "F" but comes back as "Ab_N", made from "Ab" and "N". A text
        // typed into that column does not outlast a save and a load.
        const std::string expected = col == kColAttempt || col == kColResult ? "" : texts[col];
        EXPECT_EQ(Reloaded(0, col), col == kColFolder ? "Ab_N" : expected) << "column " << col;
    }
}

TEST_F(TisIniTest, MissingFileOrEmptyFirstIdGivesAnEmptyList)
{
    // The return value tells a missing file from an empty list: false here, true below, with no
    // rows in both cases.
    EXPECT_FALSE(m_model.LoadTisIni());
    EXPECT_EQ(m_model.RowCount(), 0);
    // The reader stops at the first empty ID even when it is in [TIS1], so the station with ID=5
    // behind it does not count.
    WriteTisIni(Lines({"[TIS1]", "ID=", "[TIS2]", "ID=5"}));
    EXPECT_TRUE(m_model.LoadTisIni());
    EXPECT_EQ(m_model.RowCount(), 0);
}

TEST_F(TisIniTest, ValuesAreCutTo99Characters)
{
    // 150 characters go in and the first 99 come back; the rest is dropped without making the load
    // fail.
    WriteTisIni(Lines({"[TIS1]", "ID=1", "Name=" + std::string(150, 'n')}));
    m_model.LoadTisIni();
    EXPECT_EQ(m_model.CellText(0, kColName), std::string(99, 'n'));
}

TEST_F(TisIniTest, ClearPasswordIsMigratedToTheProtectedForm)
{
    const std::string secret = "Zz-secret-42";
    WriteTisIni(Lines({
        "[TIS1]", "ID=9", "IsEthernet=OK", "IsEthernetAddress=host.example", "IsEthernetPort=4001",
        "IsEthernetUser=bob", "IsEthernetPasswd=" + secret,
        "[TIS2]", "ID=",
        "[TIS3]", "ID=3", "IsEthernetPasswd=" + secret,  // beyond the list: kept, but not its clear password
    }));
    m_model.LoadTisIni();
    ASSERT_EQ(m_model.RowCount(), 1);
    // The clear password is taken over into the row's password, which has its own accessor. The
    // loop below then goes through all columns, because a cell holding the text would put it on
    // display.
    EXPECT_EQ(m_model.GetRowPassword(0), secret);
    for (int col = 0; col < kTisColumnCount; ++col)
        EXPECT_EQ(m_model.CellText(0, col).find(secret), std::string::npos) << "column " << col;

    ASSERT_TRUE(m_model.SaveTisIni());
    const std::string bytes = ReadFile(TisIni());
    // The search covers the whole file, so it also catches the clear password in [TIS3]. That
    // section lies behind the end of the list and has no row, yet the save has to strip its clear
    // key while leaving the section in place.
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    // A plain hex dump of the password would pass the search above, so that form is looked for
    // separately.
    EXPECT_EQ(bytes.find(plat::ToHex(secret)), std::string::npos);
    // The "=" belongs to the search text: without it the search would also hit
    // "IsEthernetPasswdProtected=", which is expected to be there.
    EXPECT_EQ(bytes.find("IsEthernetPasswd="), std::string::npos);
    EXPECT_NE(bytes.find("IsEthernetPasswdProtected="), std::string::npos);
    EXPECT_NE(bytes.find("[TIS3]"), std::string::npos);

    // A fresh model has to get the password from the protected value. This works because it uses
    // the same OSTREL_SETTINGS_DIR as the model that saved.
    CTisListModel again;
    again.SetFolder(m_model.Folder());
    again.LoadTisIni();
    ASSERT_EQ(again.RowCount(), 1);
    EXPECT_EQ(again.GetRowPassword(0), secret);
    EXPECT_FALSE(again.HasUndecodedPassword(0));
}

TEST_F(TisIniTest, UndecodableProtectedPasswordSurvivesTheNextSave)
{
    WriteTisIni(Lines({"[TIS1]", "ID=9", "IsEthernet=OK", "IsEthernetAddress=h", "IsEthernetPort=1",
                       "IsEthernetUser=bob", "IsEthernetPasswdProtected=DEADBEEF00"}));
    m_model.LoadTisIni();
    ASSERT_EQ(m_model.RowCount(), 1);
    // A protected value that cannot be turned back reads as an empty password.
    // HasUndecodedPassword is what tells this row from one that has no password at all.
    EXPECT_EQ(m_model.GetRowPassword(0), "");
    EXPECT_TRUE(m_model.HasUndecodedPassword(0));

    m_model.SetRowPassword(0, "");  // an edit that left the password alone
    ASSERT_TRUE(m_model.SaveTisIni());
    // The search text runs up to the line end, so the stored value must come back whole and with
    // nothing added to it.
    EXPECT_NE(ReadFile(TisIni()).find("IsEthernetPasswdProtected=DEADBEEF00\r\n"), std::string::npos);

    // A new, non-empty password replaces the undecoded value. After the save the old text must be
    // gone from the file, and a reload must give the new password.
    m_model.SetRowPassword(0, "fresh");
    ASSERT_TRUE(m_model.SaveTisIni());
    EXPECT_EQ(ReadFile(TisIni()).find("DEADBEEF00"), std::string::npos);
    CTisListModel again;
    again.SetFolder(m_model.Folder());
    again.LoadTisIni();
    EXPECT_EQ(again.GetRowPassword(0), "fresh");
}

TEST_F(TisIniTest, SavedChannelFormsLoadBack)
{
    // TIS2 held another station's TCP user and password before.
    WriteTisIni(Lines({"[TIS2]", "ID=5", "IsEthernet=OK", "IsEthernetUser=old", "IsEthernetPasswdProtected=00AA"}));
    const int tcp = m_model.AppendRow();
    m_model.SetCellText(tcp, kColId, "1");
    // Host "a/b" and port "7000" come from this one text. A split at the first slash would give
    // host "a" and port "b/7000".
    m_model.SetCellText(tcp, kColPhone, "IP:a/b/7000");  // split at the last slash
    m_model.SetCellText(tcp, kColPort, "TCPServer");
    m_model.SetCellText(tcp, kColModemInit, "User:u");
    m_model.SetRowPassword(tcp, "pw");
    const int noUser = m_model.AppendRow();
    m_model.SetCellText(noUser, kColId, "2");
    m_model.SetCellText(noUser, kColPhone, "IP:h");  // no slash: empty host and port
    m_model.SetCellText(noUser, kColModemInit, "ATZ");
    ASSERT_TRUE(m_model.SaveTisIni());

    const std::string bytes = ReadFile(TisIni());
    // In a TCP section the address and port lines stand where a line station has Phone, directly
    // before Port. The search text spans several lines, so a key slipped in between would fail it.
    EXPECT_NE(bytes.find("[TIS1]\r\nID=1\r\nName=\r\nType=\r\nIsEthernet=OK\r\nIsEthernetAddress=a/b\r\n"
                         "IsEthernetPort=7000\r\nPort=TCPServer\r\n"),
              std::string::npos);
    const std::size_t second = bytes.find("[TIS2]\r\n");
    ASSERT_NE(second, std::string::npos);
    // Cuts out the section from "[TIS2]" up to the next "[". The search starts at second + 1
    // because it would otherwise find the section's own bracket and give an empty text.
    const std::string tis2 = bytes.substr(second, bytes.find('[', second + 1) - second);
    // "\n" before and "\r" after tie each search to a whole line: "\nID=2\r" does not match
    // "ID=25", and "\nIsEthernetPort=\r" matches an empty port alone.
    for (const char* line : {"\nID=2\r", "\nIsEthernet=OK\r", "\nIsEthernetAddress=\r", "\nIsEthernetPort=\r",
                             "\nModemCustomIni=ATZ\r"})  // TCP without "User:"
        EXPECT_NE(tis2.find(line), std::string::npos) << line;
    // The old user and the old protected password must be removed as keys, not left with their
    // former values; a later load would give them to station 2.
    EXPECT_EQ(tis2.find("IsEthernetUser"), std::string::npos);
    EXPECT_EQ(tis2.find("IsEthernetPasswdProtected"), std::string::npos);
    EXPECT_NE(bytes.find("[TIS3]\r\nID=\r\n"), std::string::npos);
    EXPECT_EQ(Reloaded(0, kColPhone), "IP:a/b/7000");
    EXPECT_EQ(Reloaded(0, kColModemInit), "User:u");

    // A station changed from TCP to a line station loads back as a line station.
    m_model.SetCellText(tcp, kColPhone, "8123");
    m_model.SetCellText(tcp, kColModemInit, "ATL2");
    ASSERT_TRUE(m_model.SaveTisIni());
    EXPECT_EQ(Reloaded(0, kColPhone), "8123");
    EXPECT_EQ(Reloaded(0, kColModemInit), "ATL2");
}

// Files found by fuzzing the load and save: a file loaded and saved without
// edits comes back with the same stations, keys and values.
TEST_F(TisIniTest, UneditedFileRoundTripsExactly)
{
    // One file content with the form its station must have after a reload. The section lines are
    // used twice, to build the file and to look for them in the saved one.
    struct Case {
        const char* name;
        std::vector<std::string> section;  // lines after [TIS1] and ID=1
        int reloadedPhoneIsTcp;            // how the reloaded station is reached
    };
    // The text of the phone column cannot tell these stations apart. The first is a line station
    // whose phone looks like a TCP address; "IP:h/40/01" split at the last slash would give host
    // "h/40" and port "01". The model therefore has to keep the form and the two address values as
    // loaded.
    const std::vector<Case> cases = {
        {"line station whose telephone starts with IP:", {"IsEthernet=", "Phone=IP:10.0.0.1/4001", "Port=3"}, 0},
        {"TCP port holding a slash",
         {"IsEthernet=OK", "IsEthernetAddress=h", "IsEthernetPort=40/01", "Port=TCPServer"}, 1},
        {"TCP port 70000", {"IsEthernet=OK", "IsEthernetAddress=10.0.0.1", "IsEthernetPort=70000", "Port=TCPServer"}, 1},
        {"TCP host with a slash", {"IsEthernet=OK", "IsEthernetAddress=a/b", "IsEthernetPort=7", "Port=TCPServer"}, 1},
        {"TCP station without a port", {"IsEthernet=OK", "IsEthernetAddress=h", "IsEthernetPort=", "Port=TCPServer"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"[TIS1]", "ID=1"};
        lines.insert(lines.end(), c.section.begin(), c.section.end());
        std::string text;
        for (const auto& l : lines)
            text += l + "\r\n";
        WriteTisIni(text);
        ASSERT_TRUE(m_model.LoadTisIni());
        // The cell is noted before the save, so that the reloaded model is compared with what the
        // first load showed.
        const std::string phone = m_model.CellText(0, kColPhone);
        ASSERT_TRUE(m_model.SaveTisIni());
        const std::string saved = ReadFile(TisIni());
        // The CR LF on both sides makes this a whole-line match. It also works for the first line
        // of a section, because the ID=1 line before it ends in CR LF.
        for (const auto& l : c.section)
            EXPECT_NE(saved.find("\r\n" + l + "\r\n"), std::string::npos) << l;

        CTisListModel again;
        again.SetFolder(m_model.Folder());
        again.LoadTisIni();
        ASSERT_EQ(again.RowCount(), 1);
        EXPECT_EQ(again.IsRowTcp(0), c.reloadedPhoneIsTcp == 1);
        EXPECT_EQ(again.CellText(0, kColPhone), phone);
        ASSERT_TRUE(again.SaveTisIni());
        // If a save changed a value even slightly, the change would add up with every load and
        // save. Equal bytes after the second round rule that out for these cases.
        EXPECT_EQ(ReadFile(TisIni()), saved);  // a second round changes nothing
    }
}

TEST_F(TisIniTest, TcpAddressIsSetAsTwoValuesAndBadPortsAreRefused)
{
    const int row = m_model.AppendRow();
    m_model.SetCellText(row, kColId, "1");
    std::string error;
    // The refused values cover both sides of the range 1 to 65535, the empty text, and texts that
    // are not made of digits alone. "4001 " is refused for its trailing blank and "1e3" because
    // the port is not read as a floating-point number.
    for (const char* bad : {"", "0", "65536", "70000", "40/01", "4001 ", "-1", "1e3"}) {
        EXPECT_FALSE(m_model.SetRowTcp(row, "h", bad, &error)) << bad;
        EXPECT_EQ(error, Cp("Неверный TCP порт ТИС (число от 1 до 65535): ") + bad);
        // A refusal must leave the row as it was. The new row is a line station and stays one
        // through all eight attempts.
        EXPECT_FALSE(m_model.IsRowTcp(row)) << bad;
    }
    // The host may contain a slash here because host and port arrive as two arguments and need no
    // splitting. 65535 is the highest port accepted.
    ASSERT_TRUE(m_model.SetRowTcp(row, "a/b", "65535", &error));
    EXPECT_EQ(m_model.CellText(row, kColPhone), "IP:a/b/65535");
    EXPECT_EQ(m_model.RowTcpHost(row), "a/b");
    EXPECT_EQ(m_model.RowTcpPort(row), "65535");
    ASSERT_TRUE(m_model.SaveTisIni());
    const std::string saved = ReadFile(TisIni());
    EXPECT_NE(saved.find("\r\nIsEthernetAddress=a/b\r\nIsEthernetPort=65535\r\n"), std::string::npos);
    // Writing the same column 3 text again keeps the station as it is.
    m_model.SetCellText(row, kColPhone, "IP:a/b/65535");
    // "IP:a/b/65535" would also split into the same host and port, so a cell written back unedited
    // changes neither value.
    EXPECT_EQ(m_model.RowTcpHost(row), "a/b");
}

TEST_F(TisIniTest, ControlCharactersAndBlankIdsNeverReachTheFile)
{
    // Five rows get the identifiers 1 to 5; the lines below spoil those of rows 0 to 3. Row 4
    // keeps its "5" and shows at the end that the list still reaches it.
    for (int i = 0; i < 5; ++i)
        m_model.SetCellText(m_model.AppendRow(), kColId, std::to_string(i + 1));
    m_model.SetCellText(0, kColId, "123456\r\n");  // a meter's serial with its line end
    m_model.SetCellText(0, kColName, "a\tb\x7f");
    m_model.SetCellText(1, kColId, " ");
    m_model.SetCellText(2, kColId, "\"\"");    // the reader drops enclosing quotes
    // Without its tab this is a pair of quotes between blanks. Once a reader trims the blanks and
    // drops the quotes nothing is left, so it counts as blank although the cell is not empty.
    m_model.SetCellText(3, kColId, " '\t' ");
    ASSERT_TRUE(m_model.SaveTisIni());

    const std::string bytes = ReadFile(TisIni());
    EXPECT_NE(bytes.find("ID=123456\r\nName=ab\r\n"), std::string::npos);
    // An empty ID would end the list at that section on the next load and hide the rows after it.
    // The save writes 000000 in its place.
    for (const char* section : {"[TIS2]", "[TIS3]", "[TIS4]"})
        EXPECT_NE(bytes.find(std::string(section) + "\r\nID=000000\r\n"), std::string::npos) << section;
    for (char c : bytes) {
        if (c != '\r' && c != '\n') {
            // The cast matters where char is signed: a byte from 0x80 up would be negative and
            // fail the comparison. 0x7F passes this check; its removal is covered by "Name=ab"
            // above.
            EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        }
    }
    CTisListModel again;
    again.SetFolder(m_model.Folder());
    again.LoadTisIni();
    EXPECT_EQ(again.RowCount(), 5);  // no blank identifier ended the list
}

TEST_F(TisIniTest, ValuesWithEdgeBlanksOrEnclosingQuotesLoadBackAsTheListHeldThem)
{
    // Blanks at the ends and enclosing quotes are what the reader takes off
    // a value; a control character in the list can uncover them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Name ", "Name "},
        {" Name", " Name"},
        {"a \x01", "a "},
        {"\x02\"a\"", "\"a\""},
        {"'a'", "'a'"},
        {"\"", "\""},
        {"a\"b", "a\"b"},
    };
    for (const auto& [cell, kept] : cases) {
        SCOPED_TRACE(cell);
        // Each case uses a model of its own with a single row, so nothing from the previous case
        // but the file itself is carried over.
        CTisListModel model;
        model.SetFolder(m_model.Folder());
        const int row = model.AppendRow();
        model.SetCellText(row, kColId, "1");
        model.SetCellText(row, kColName, cell);
        ASSERT_TRUE(model.SaveTisIni());
        const std::string first = ReadFile(TisIni());
        EXPECT_EQ(Reloaded(0, kColName), kept);

        CTisListModel again;
        again.SetFolder(m_model.Folder());
        ASSERT_TRUE(again.LoadTisIni());
        ASSERT_TRUE(again.SaveTisIni());
        // Whatever form the save gives a value to protect its blanks or quotes, loading must undo
        // it completely. Otherwise this second file would differ from the first.
        EXPECT_EQ(ReadFile(TisIni()), first);  // a second round changes nothing
    }
}

TEST_F(TisIniTest, DeletingTheLastRowEndsTheListInItsSection)
{
    for (int i = 0; i < 2; ++i)
        m_model.SetCellText(m_model.AppendRow(), kColId, std::to_string(i + 1));
    ASSERT_TRUE(m_model.SaveTisIni());
    // [TIS2] in the file still holds ID=2 after the row is gone from the list. The next save has
    // to empty that ID, or the deleted station would come back on loading.
    ASSERT_TRUE(m_model.DeleteRow(1));
    ASSERT_TRUE(m_model.SaveTisIni());
    EXPECT_NE(ReadFile(TisIni()).find("[TIS2]\r\nID=\r\n"), std::string::npos);
    CTisListModel again;
    again.SetFolder(m_model.Folder());
    again.LoadTisIni();
    EXPECT_EQ(again.RowCount(), 1);
}

TEST_F(TisIniTest, FailedWriteIsReportedAndKeepsTheRows)
{
    std::filesystem::create_directory(TisIni());  // nothing can be renamed over a folder with content
    WriteFile(TisIni() + "/keep", "x");
    m_model.SetCellText(m_model.AppendRow(), kColId, "1");
    std::string error;
    // The save has to return false with a message naming the failed write, and the row must still
    // be in the list, so that nothing entered is lost and a later save can try again.
    EXPECT_FALSE(m_model.SaveTisIni(&error));
    EXPECT_NE(error.find(Cp("Не удалось записать файл")), std::string::npos);
    EXPECT_EQ(m_model.RowCount(), 1);
}

// Plain checks (no test macros), so that they can run in a child process
// that gave up root's rights. The first failing step, or 0.
int UnreadableTisIniSteps(const std::string& folder)
{
    const std::string path = folder + "/Tis.ini";
    const std::string original = "[TIS1]\r\nID=1\r\nName=kept\r\n";
    WriteFile(path, original);
    // Mode 0200 lets the owner write but not read. The file exists and could be overwritten, which
    // is the case where a failed read must not be taken for a missing file.
    if (::chmod(path.c_str(), 0200) != 0)
        return 1;
    CTisListModel model;
    model.SetFolder(folder + "/");
    if (model.LoadTisIni() || model.RowCount() != 0)
        return 2;
    // The model now holds station 2 and knows nothing of station 1. A save that went ahead would
    // put this list in place of the kept one.
    model.SetCellText(model.AppendRow(), kColId, "2");
    std::string error;
    if (model.SaveTisIni(&error) || error.find(Cp("Не удалось прочитать файл")) == std::string::npos)
        return 3;
    ::chmod(path.c_str(), 0644);
    // The mode is set back first because the test itself could not read the file otherwise. The
    // bytes must be those written at the start.
    if (ReadFile(path) != original)
        return 4;
    return 0;
}

TEST_F(TisIniTest, UnreadableFileIsNeverReplaced)
{
    const std::string folder = m_dir / "list";
    std::filesystem::create_directory(folder);
    // An ordinary user is bound by the file mode, so the steps can run in the test process itself.
    if (::geteuid() != 0) {
        EXPECT_EQ(UnreadableTisIniSteps(folder), 0);
        return;
    }
    // Permissions do not bind root: run the steps as an ordinary user.
    ASSERT_EQ(::chown(m_dir.Path().c_str(), 65534, 65534), 0);
    // Both folders change owner: the child has to create and change files in the inner one and
    // pass through the outer one to reach it.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    // Giving up root cannot be taken back, so a child process does it and the tests that follow
    // keep their rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors or exit handlers. It therefore
    // neither removes the temporary folder the parent still uses nor returns into the test runner.
    if (child == 0) {
        // The group goes first, as a process that has given up user 0 may no longer change it.
        // Exit code 100 lies outside the step numbers 1 to 4 and means that the steps did not run.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(UnreadableTisIniSteps(folder));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal fails
    // here instead of showing a misleading step number.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failing step";
}

TEST_F(TisIniTest, DeviceTypesEndAtTheFirstMissingKey)
{
    const std::string ini = m_dir / "Ostrel.ini";
    // Entry 1 is complete. C2 is empty, so the table ends there, although T2 has a text and entry
    // 3 is complete.
    WriteFile(ini, Lines({"[TIS_TYPES]", "C1=8000", "T1=" + Cp("КРН-01"), "C2=", "T2=x", "C3=3000", "T3=y"}));
    m_model.LoadTisTypes();
    ASSERT_EQ(m_model.m_aTisTypes.size(), 1u);
    EXPECT_EQ(m_model.m_aTisTypes[0].code, 8000);
    EXPECT_EQ(m_model.m_aTisTypes[0].name, Cp("КРН-01"));

    // The code is read up to the first character that is not a digit, so "12abc" gives 12, and the
    // name is cut from 80 to 64 characters. Here T2 is the missing key, which ends the table just
    // as an empty C2 does.
    WriteFile(ini, Lines({"[TIS_TYPES]", "C1=12abc", "T1=" + std::string(80, 't'), "C2=5", "C3=7", "T3=z"}));
    m_model.LoadTisTypes();
    // Still one entry after a second load: the table is replaced, not added to.
    ASSERT_EQ(m_model.m_aTisTypes.size(), 1u);
    EXPECT_EQ(m_model.m_aTisTypes[0].code, 12);
    EXPECT_EQ(m_model.m_aTisTypes[0].name, std::string(64, 't'));

    std::filesystem::remove(ini);
    m_model.LoadTisTypes();
    EXPECT_TRUE(m_model.m_aTisTypes.empty());
}

TEST_F(TisIniTest, ShippedOstrelIniListsTheDeviceTypes)
{
    // The model now points at the data folder of the source tree, so this test loads from it and
    // must not save.
    m_model.SetFolder(std::string(OSTREL_SOURCE_DIR) + "/data/");
    m_model.LoadTisTypes();
    ASSERT_FALSE(m_model.m_aTisTypes.empty());
    for (const auto& type : m_model.m_aTisTypes) {
        EXPECT_GE(type.code, 1000) << type.name;
        EXPECT_LT(type.code, 9000) << type.name;
        EXPECT_FALSE(type.name.empty());
    }
    EXPECT_EQ(m_model.TypeCodeOf(Cp("КРН-01")), 8000);
    EXPECT_EQ(m_model.TypeCodeOf(Cp("Кальво-3")), 3000);
    EXPECT_EQ(m_model.TypeCodeOf(Cp("ОРК714")), 4000);

    // Every family a reader serves, and every Кальво-2 variant the readers tell apart.
    std::set<int> codes;
    for (const auto& type : m_model.m_aTisTypes)
        codes.insert(type.code);
    // The set holds a code once however many names share it, so count is 0 or 1 and says just
    // whether the code is in the table.
    for (int code : {1000, 2000, 2027, 2032, 2033, 2034, 2035, 2036, 2037, 2038, 2500, 3000, 4000, 5000, 8000})
        EXPECT_EQ(codes.count(code), 1u) << code;

    plat::IniFile ini;
    ASSERT_TRUE(ini.Load(m_model.OstrelIniPath()));
    // Find tells whether a key exists, whatever its value, while Get with an empty default cannot
    // tell a missing key from an empty one. The port settings below must have a value, so they are
    // checked with Get.
    EXPECT_NE(ini.Find("COMMON", "ShowTisBar"), nullptr);
    EXPECT_EQ(ini.Get("COMMON", "CycleTime", ""), "10");
    for (const char* section : {"KALVO1_DEFAULT_SETTINGS", "KALVO2_DEFAULT_SETTINGS", "KALVO3_DEFAULT_SETTINGS",
                                "ORK714_DEFAULT_SETTINGS", "QRN01I_DEFAULT_SETTINGS", "QRN01_DEFAULT_SETTINGS"})
        for (const char* key : {"baudrate", "byte", "parity", "stop"})
            EXPECT_FALSE(ini.Get(section, key, "").empty()) << section << " " << key;
    for (const char* key : {"UseRequest128", "UseDelay128", "UseAsts128", "TotalReadAll"})
        EXPECT_NE(ini.Find("KALVO_2", key), nullptr) << key;
}

}  // namespace
