// The station settings dialog's rules without its widgets: defaults by
// family, lists that keep stored values, the channel forms, the checks on
// OK, the column masks, and stations added and edited through the station
// list with Tis.ini read back.

#include "app/TisSettingsDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/SerialProbe.h"
#include "reading/Records.h"
#include "report/ReportHeader.h"
#include "tests/platform/TempDir.h"

using plat::Cp;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// Each family's section with values of its own; the КРН-01 section has an
// empty parity key.
const std::string kOstrelIni = Lines({
    "[TIS_TYPES]", "C1=1000", "T1=" + Cp("Кальво-1"), "C2=2000", "T2=" + Cp("Кальво-2"), "C3=3000",
    "T3=" + Cp("Кальво-3"), "C4=4000", "T4=" + Cp("ОРК714"), "C5=5000", "T5=" + Cp("КРН-01И"), "C6=6001",
    "T6=" + Cp("КРН-01И исп. 1"), "C7=7002", "T7=" + Cp("КРН-01И исп. 2"), "C8=8000", "T8=" + Cp("КРН-01"),
    "C9=9000", "T9=" + Cp("Прочий"),
    "[KALVO1_DEFAULT_SETTINGS]", "baudrate=300", "byte=7", "parity=E", "stop=2",
    "[KALVO2_DEFAULT_SETTINGS]", "baudrate=600", "byte=7", "parity=O", "stop=2",
    "[KALVO3_DEFAULT_SETTINGS]", "baudrate=1200", "byte=8", "parity=E", "stop=1",
    "[ORK714_DEFAULT_SETTINGS]", "baudrate=2400", "byte=8", "parity=O", "stop=2",
    "[QRN01I_DEFAULT_SETTINGS]", "baudrate=4800", "byte=7", "parity=N", "stop=1",
    "[QRN01_DEFAULT_SETTINGS]", "baudrate=19200", "byte=8", "parity=", "stop=2",
});

// Holds the type table and the station list that the dialogs work on. A dialog gets a pointer to
// m_list.m_aTisTypes, so m_list must live as long as the dialog does, and a test must not swap the
// list under an open dialog.
class TisSettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("OSTREL_SETTINGS_DIR", (m_dir / "settings").c_str(), 1);
        // Ostrel.ini has to be in place before LoadTisTypes reads it. Without it the type table
        // would be empty, and the dialogs would have neither types nor family defaults.
        WriteFile(m_dir / "Ostrel.ini", kOstrelIni);
        m_list.SetFolder(Folder());
        m_list.LoadTisTypes();
    }
    std::string Folder() const { return m_dir.Path() + "/"; }
    // A dialog as the station list opens it for adding.
    CTisSettingsDlg AddDialog()
    {
        // The mode and the type table are set before OnInitDialog. The returned dialog keeps the
        // pointer to the table, which stays valid because the table belongs to the fixture.
        CTisSettingsDlg dlg;
        dlg.m_bAddMode = true;
        dlg.m_pTypes = &m_list.m_aTisTypes;
        dlg.OnInitDialog(Folder());
        return dlg;
    }
    // The row is read into the dialog before OnInitDialog, the order the dialog needs to open with
    // the station's values instead of those of a new one. The add mode is left as the dialog is
    // built.
    CTisSettingsDlg EditDialog(int row)
    {
        CTisSettingsDlg dlg;
        dlg.m_pTypes = &m_list.m_aTisTypes;
        dlg.LoadFromRow(m_list, row);
        dlg.OnInitDialog(Folder());
        return dlg;
    }
    // Runs the checks made on OK and gives back the message alone, which is empty when all is
    // accepted. The port comes as text and is taken over by the dialog, so a test calls this
    // before StoreToRow. The default 4001 passes the port check, which line stations go through
    // too.
    std::string Ok(CTisSettingsDlg& dlg, const std::string& tcpPort = "4001")
    {
        CTisSettingsDlg::Field field;
        return dlg.Validate(tcpPort, field);
    }

    testutil::TempDir m_dir;
    CTisListModel m_list;
};

// Leaves the values that get stored, without the texts shown for them, so that a list can be
// compared in one step.
std::vector<std::string> Values(const std::vector<TisListItem>& items)
{
    std::vector<std::string> v;
    for (const auto& i : items)
        v.push_back(i.value);
    return v;
}

}  // namespace

TEST_F(TisSettingsDlgTest, NewStationStartsWithTheDefaults)
{
    const CTisSettingsDlg dlg = AddDialog();
    EXPECT_EQ(dlg.m_strName, Cp("Новая"));
    EXPECT_EQ(dlg.m_strId, "000000");
    EXPECT_EQ(dlg.m_strPort, "1");
    EXPECT_EQ(dlg.m_strBaudRate, "9600");
    EXPECT_EQ(dlg.m_strByteSize, "8");
    EXPECT_EQ(dlg.m_strParity, "N");
    EXPECT_EQ(dlg.m_strStopBits, "1");
    EXPECT_EQ(dlg.m_strPhone, "0");
    EXPECT_EQ(dlg.m_strModemInit, "ATL2&D2&C1&S1&S7=90");
    EXPECT_EQ(dlg.m_strNetAddr, "01");
    EXPECT_EQ(dlg.m_strTypeName, "");
    EXPECT_EQ(dlg.m_nTcpPort, 4001);  // none given: the converter's usual port
    // The subscriber is empty, so the folder name starts with the bare separator.
    EXPECT_EQ(dlg.m_strFolder, Cp("_Новая"));
    EXPECT_EQ(dlg.AlarmFlagsText(), "0");
    EXPECT_FALSE(dlg.IsTcp());
    // The type list is the station list's table, in its order.
    const auto types = dlg.TypeItems();
    // The sizes are asserted first because the next line reads the second entry.
    ASSERT_EQ(types.size(), m_list.m_aTisTypes.size());
    EXPECT_EQ(types[1].text, Cp("Кальво-2"));
    EXPECT_EQ(Values(dlg.BaudRateItems()),
              (std::vector<std::string>{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "56000",
                                        "57600", "115200"}));
    EXPECT_EQ(Values(dlg.ParityItems()), (std::vector<std::string>{"N", "E", "O"}));
}

TEST_F(TisSettingsDlgTest, ChoosingATypeWhenAddingTakesTheFamilySection)
{
    // A type and the four line settings expected after choosing it. The names are UTF-8 here and
    // go through Cp before they reach the dialog.
    struct Case {
        const char* type;  // UTF-8
        const char *baud, *byte, *parity, *stop;
    };
    // The expected section depends on the family, not on the exact code: 5000, 6001 and 7002 share
    // the [QRN01I_DEFAULT_SETTINGS] values. Every section in the test file differs from the
    // others, so a mix-up of two sections shows in at least one field.
    const Case table[] = {
        {"Кальво-1", "300", "7", "E", "2"},
        {"Кальво-2", "600", "7", "O", "2"},
        {"Кальво-3", "1200", "8", "E", "1"},
        {"ОРК714", "2400", "8", "O", "2"},
        {"КРН-01И", "4800", "7", "N", "1"},          // family 5
        {"КРН-01И исп. 1", "4800", "7", "N", "1"},   // family 6
        {"КРН-01И исп. 2", "4800", "7", "N", "1"},   // family 7
        {"КРН-01", "19200", "8", "", "2"},           // family 8; an empty key empties the field
        {"Прочий", "9600", "8", "N", "1"},           // no family: nothing changes
        {"Нет такого", "9600", "8", "N", "1"},       // no such type: nothing changes
    };
    for (const Case& c : table) {
        // A new dialog for each type starts again from 9600, 8, N, 1. The two rows where nothing
        // changes depend on it; values left by the type before would spoil them.
        CTisSettingsDlg dlg = AddDialog();
        dlg.OnSelchangeType(Cp(c.type));
        // The chosen name is kept even when the table does not know it, as with the last row.
        EXPECT_EQ(dlg.m_strTypeName, Cp(c.type));
        EXPECT_EQ(dlg.m_strBaudRate, c.baud) << c.type;
        EXPECT_EQ(dlg.m_strByteSize, c.byte) << c.type;
        EXPECT_EQ(dlg.m_strParity, c.parity) << c.type;
        EXPECT_EQ(dlg.m_strStopBits, c.stop) << c.type;
    }
    // Editing never applies defaults.
    CTisSettingsDlg edit = AddDialog();
    // The dialog was opened for adding and is switched over here. With the switch on, Кальво-1
    // would have set the baud rate to 300.
    edit.m_bAddMode = false;
    edit.OnSelchangeType(Cp("Кальво-1"));
    EXPECT_EQ(edit.m_strBaudRate, "9600");
    // The type code is the station list's own lookup.
    EXPECT_EQ(edit.TypeCode(Cp("КРН-01")), m_list.TypeCodeOf(Cp("КРН-01")));
    // Code 0 stands for a type that is not in the table, so no real type may use it.
    EXPECT_EQ(edit.TypeCode(Cp("Нет такого")), 0);
}

TEST_F(TisSettingsDlgTest, EditingKeepsStoredValuesTheListsDoNotHold)
{
    const int row = m_list.AppendRow();
    // Port, type, baud rate, byte size, parity and stop bits are chosen outside what the dialog
    // offers by itself. The two marks are in the row as well, to show that an edit leaves them
    // alone.
    const std::pair<int, const char*> cells[] = {
        {kColId, "000777"}, {kColName, "N"}, {kColType, "Old type"}, {kColPhone, "0"}, {kColPort, "77"},
        {kColBaudRate, "1234"}, {kColByteSize, "6"}, {kColParity, "M"}, {kColStopBits, "3"},
        {kColM3max, "7.5"}, {kColM4max, ""}, {kColM5max, "x"}, {kColHCflags, "49665"}, {kColAttempt, "2"},
        {kColResult, "+"},
    };
    for (auto [col, text] : cells)
        m_list.SetCellText(row, col, text);
    CTisSettingsDlg dlg = EditDialog(row);

    // Each stored value is an item of its list, so OK keeps it.
    const auto noPorts = [](int) { return plat::kPortAbsent; };
    const auto ports = dlg.PortItems(noPorts);
    // The probe reports every port as absent, so the list holds TCPServer and the stored port
    // alone. That port is still listed, marked as absent; without it the stored 77 would have no
    // item to select.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1].value, "77");
    EXPECT_EQ(ports[1].text, Cp("COM77 (нет)"));
    // IndexOf gives a position from 0 up when the value is in the list.
    EXPECT_GE(CTisSettingsDlg::IndexOf(dlg.TypeItems(), "Old type"), 0);
    EXPECT_GE(CTisSettingsDlg::IndexOf(dlg.BaudRateItems(), "1234"), 0);
    EXPECT_GE(CTisSettingsDlg::IndexOf(dlg.ByteSizeItems(), "6"), 0);
    EXPECT_GE(CTisSettingsDlg::IndexOf(dlg.ParityItems(), "M"), 0);
    EXPECT_GE(CTisSettingsDlg::IndexOf(dlg.StopBitsItems(), "3"), 0);
    // Thresholds are shown as whole numbers; the alarm flags as 16 states.
    EXPECT_EQ(dlg.m_strM3max, "7");
    EXPECT_EQ(dlg.m_strM4max, "0");
    EXPECT_EQ(dlg.m_strM5max, "0");
    // 49665 is 32768 + 16384 + 512 + 1, so states 15, 14, 9 and 0 are on and state 1 is off.
    EXPECT_TRUE(dlg.m_abAlarm[0]);
    EXPECT_TRUE(dlg.m_abAlarm[9]);
    EXPECT_TRUE(dlg.m_abAlarm[15]);  // a state without a check box is kept
    EXPECT_FALSE(dlg.m_abAlarm[1]);

    ASSERT_EQ(Ok(dlg), "");
    dlg.StoreToRow(m_list, row);
    for (auto [col, text] : cells) {
        // What is stored must equal what was loaded, except for the three thresholds, which go
        // back as the whole numbers shown. The alarm flags are put together again from their 16
        // states and must give 49665 once more.
        std::string expected = text;
        if (col == kColM3max)
            expected = "7";
        else if (col == kColM4max || col == kColM5max)
            expected = "0";
        EXPECT_EQ(m_list.CellText(row, col), expected) << "column " << col;
    }
    EXPECT_EQ(m_list.CellText(row, kColFolder), "_N");
}

TEST_F(TisSettingsDlgTest, PortListComesFromTheProbe)
{
    CTisSettingsDlg dlg = AddDialog();
    // The station's own port is one the probe reports as busy. It must stand in the list once,
    // with the busy mark, not a second time as a stored value.
    dlg.m_strPort = "3";
    // The probe is passed in as a function, so the test does not depend on the ports of the
    // machine: 1 and 254 are free, 3 is in use, all others are absent.
    const auto probe = [](int n) {
        return n == 1 ? plat::kPortPresent : n == 3 ? plat::kPortBusy : n == 254 ? plat::kPortPresent : plat::kPortAbsent;
    };
    const auto items = dlg.PortItems(probe);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "TCPServer");
    EXPECT_EQ(items[0].value, "TCPServer");
    EXPECT_EQ(items[1].text, "COM1");
    EXPECT_EQ(items[1].value, "1");
    EXPECT_EQ(items[2].text, Cp("COM3* (занят)"));  // held by another program: listed, marked
    EXPECT_EQ(items[2].value, "3");
    EXPECT_EQ(items[3].text, "COM254");
    // The search goes by value, not by text: "3" finds the item shown as "COM3* (занят)".
    EXPECT_EQ(CTisSettingsDlg::IndexOf(items, "3"), 2);
}

TEST_F(TisSettingsDlgTest, TcpStationFormsAndTheAddressSplitAtTheLastSlash)
{
    const int row = m_list.AppendRow();
    m_list.SetCellText(row, kColPhone, "IP:a/b/7000");
    // The port column disagrees with the phone column on purpose. The "IP:" address decides, and
    // the dialog opens with TCPServer instead of port 3.
    m_list.SetCellText(row, kColPort, "3");
    m_list.SetCellText(row, kColModemInit, "User:bob");
    m_list.SetRowPassword(row, "s3cret");
    CTisSettingsDlg dlg = EditDialog(row);
    EXPECT_TRUE(dlg.IsTcp());
    EXPECT_EQ(dlg.m_strPort, "TCPServer");
    EXPECT_EQ(dlg.m_strHost, "a/b");
    EXPECT_EQ(dlg.m_nTcpPort, 7000);
    EXPECT_EQ(dlg.m_strUser, "bob");
    EXPECT_EQ(dlg.m_strPassword, "s3cret");
    // The two cells hold the TCP address and the user, which have fields of their own. The
    // telephone and modem fields must stay empty, or these texts would turn up there when the
    // station is changed to a line.
    EXPECT_EQ(dlg.m_strPhone, "");
    EXPECT_EQ(dlg.m_strModemInit, "");

    // OK stores host and port as the two values the list keeps.
    ASSERT_EQ(Ok(dlg, "7001"), "");
    dlg.StoreToRow(m_list, row);
    EXPECT_TRUE(m_list.IsRowTcp(row));
    EXPECT_EQ(m_list.RowTcpHost(row), "a/b");
    EXPECT_EQ(m_list.RowTcpPort(row), "7001");
    EXPECT_EQ(m_list.CellText(row, kColPhone), "IP:a/b/7001");
    EXPECT_EQ(m_list.CellText(row, kColModemInit), "User:bob");

    // A TCP station without a port, or with one out of range, shows 4001.
    for (const char* phone : {"IP:host", "IP:host/70000"}) {
        // The changed phone cell is opened in a new dialog. The earlier dlg is not touched by this
        // and still holds its own host, user and password for the steps below.
        m_list.SetCellText(row, kColPhone, phone);
        EXPECT_EQ(EditDialog(row).m_nTcpPort, 4001) << phone;
    }

    // Back to a line station: the telephone and initialisation string
    // return, the password goes.
    dlg.m_strPort = "2";
    dlg.m_strPhone = "0";
    dlg.m_strModemInit = "ATZ";
    ASSERT_EQ(Ok(dlg, "7000"), "");
    dlg.StoreToRow(m_list, row);
    EXPECT_EQ(m_list.CellText(row, kColPhone), "0");
    EXPECT_FALSE(m_list.IsRowTcp(row));
    EXPECT_EQ(m_list.CellText(row, kColPort), "2");
    EXPECT_EQ(m_list.CellText(row, kColModemInit), "ATZ");
    EXPECT_EQ(m_list.GetRowPassword(row), "");
}

TEST_F(TisSettingsDlgTest, ChecksOnOk)
{
    // One set of fields with the field the check has to point at. The message must be empty
    // exactly when that field is None.
    struct Case {
        const char* port;   // "TCPServer" or a number
        const char* host;
        const char* tcpPort;
        const char* type;   // UTF-8
        bool addMode;
        CTisSettingsDlg::Field field;  // None: accepted
    };
    using F = CTisSettingsDlg::Field;
    // The dialog takes ports from 1 to 65500, a smaller range than the list's own limit of 65535.
    // Blanks around the number are allowed, so " 80 " passes, while "12a" and the empty text do
    // not.
    const Case table[] = {
        {"5", "", "4001", "КРН-01И", true, F::None},
        {"5", "", "1", "КРН-01И", true, F::None},
        {"5", "", "65500", "КРН-01И", true, F::None},
        {"5", "", " 80 ", "КРН-01И", true, F::None},
        {"5", "", "0", "КРН-01И", true, F::TcpPort},  // checked for every station, as the field always holds one
        {"5", "", "65501", "КРН-01И", true, F::TcpPort},
        {"5", "", "", "КРН-01И", true, F::TcpPort},
        {"5", "", "12a", "КРН-01И", true, F::TcpPort},
        {"5", "", "-1", "КРН-01И", true, F::TcpPort},
        {"5", "", "4001", "", true, F::Type},         // a new station needs a type
        {"5", "", "4001", "", false, F::None},        // an edited one keeps what it had
        {"TCPServer", "10.0.0.1", "4001", "КРН-01", true, F::None},
        {"TCPServer", "", "4001", "КРН-01", true, F::Host},
    };
    for (const Case& c : table) {
        CTisSettingsDlg dlg = AddDialog();
        // The dialog is opened for adding even in the editing case, so the other fields hold the
        // same defaults and the mode is the one difference.
        dlg.m_bAddMode = c.addMode;
        dlg.m_strPort = c.port;
        dlg.m_strHost = c.host;
        dlg.m_strTypeName = Cp(c.type);
        F field = F::None;
        // The port text is an argument and not a member, because it is checked in the form it was
        // typed.
        const std::string message = dlg.Validate(c.tcpPort, field);
        EXPECT_EQ(field, c.field) << c.port << " " << c.tcpPort << " " << c.type;
        EXPECT_EQ(message.empty(), c.field == F::None);
        if (c.field == F::TcpPort) {
            EXPECT_EQ(message, Cp("Введите целое число в интервале от 1 до 65500."));
        }
    }
    CTisSettingsDlg dlg = AddDialog();
    dlg.m_strTypeName = Cp("КРН-01");
    dlg.m_strPort = "TCPServer";
    // A host of 256 characters is too long and has to be refused at the host field, just as an
    // empty one is.
    dlg.m_strHost = std::string(256, 'h');
    F field;
    EXPECT_FALSE(dlg.Validate("4001", field).empty());
    EXPECT_EQ(field, F::Host);
}

TEST_F(TisSettingsDlgTest, FolderNameFollowsTheStorageRule)
{
    CTisSettingsDlg dlg = AddDialog();
    dlg.m_strAbonent = Cp(" ООО \"Тепло\"");
    dlg.m_strName = Cp("Котельная 1/2: Север ");
    // The blanks at the outer ends go, each double quote becomes two single quotes, the slash
    // becomes "_" and the colon is dropped: "1/2: Север " ends up as "1_2 Север".
    EXPECT_EQ(dlg.FolderName(), Cp("ООО ''Тепло''_Котельная 1_2 Север"));
    dlg.m_strAbonent.clear();
    dlg.m_strName.clear();
    EXPECT_EQ(dlg.FolderName(), "_");
}

TEST_F(TisSettingsDlgTest, UncheckingAThresholdCheckZeroesItsThreshold)
{
    CTisSettingsDlg dlg = AddDialog();
    dlg.m_strM4max = "12";
    // Check 10 belongs to the threshold M4max. Switching it on keeps the number already entered;
    // switching it off sets the number to 0, so that no threshold stays behind without its check.
    dlg.OnThreshold(10, true);
    EXPECT_EQ(dlg.m_strM4max, "12");
    EXPECT_TRUE(dlg.m_abAlarm[10]);
    dlg.OnThreshold(10, false);
    EXPECT_EQ(dlg.m_strM4max, "0");
    EXPECT_FALSE(dlg.m_abAlarm[10]);
    dlg.m_strM3max = "5";
    dlg.OnThreshold(1, false);  // not a threshold check
    EXPECT_EQ(dlg.m_strM3max, "5");
}

TEST_F(TisSettingsDlgTest, ColumnChoicesFromTheTypesForm)
{
    std::string form;
    // Forty columns are more than a 32-bit mask can hold, and each caption is longer than the 18
    // characters kept.
    for (int n = 1; n <= 40; ++n)
        form += Lines({"[COLUMN" + std::to_string(n) + "]", "Caption1=Column number " + std::to_string(n) + " with a long tail"});
    WriteFile(m_dir / "frm2000d.ini", form);  // names are found without case
    // The second caption is empty, so this form offers one column, although the third section has
    // a caption again.
    WriteFile(m_dir / "FRM2000H.INI", Lines({"[COLUMN1]", "Caption1=A", "[COLUMN2]", "Caption1=", "[COLUMN3]",
                                             "Caption1=C"}));

    CTisSettingsDlg dlg = AddDialog();
    dlg.m_strTypeName = Cp("Кальво-2");
    dlg.m_strParamDays = "6";
    std::uint32_t base = 0;
    // The file name is made from the type code and the kind of report: code 2000 and days give
    // FRM2000D.INI. base comes back as the mask to keep if the choice is cancelled.
    auto choices = dlg.ColumnChoices(CTisSettingsDlg::kDays, Folder(), base);
    ASSERT_EQ(choices.size(), 32u);  // a form of 40 columns offers the first 32
    EXPECT_EQ(std::string(choices[0].caption), "Column number 1 wi");  // 18 characters at most
    EXPECT_EQ(std::string(choices[31].caption), "Column number 32 w");
    // The mask 6 has bits 1 and 2 set, which are columns 2 and 3. Column 1 is added to any mask
    // that is not 0, so the first three are checked and base is 6 + 1 = 7.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].nShown, i < 3 ? 2 : 0) << i;  // 6 and column 1
    EXPECT_EQ(base, 7u);  // what a cancel gives
    choices[0].nShown = 0;
    choices[31].nShown = 2;
    // Bit n of the mask is entry n of the list. With entry 0 off and entry 31 on, bits 1, 2 and 31
    // remain: 2 + 4 + 0x80000000.
    EXPECT_EQ(CTisSettingsDlg::MaskOf(choices), 0x80000006u);

    // The captions end at the first empty one; mask 0 checks nothing.
    choices = dlg.ColumnChoices(CTisSettingsDlg::kHours, Folder(), base);
    ASSERT_EQ(choices.size(), 1u);
    // The hours mask is 0. Column 1 is not added in that case, or a report without chosen columns
    // could not be told from one with the first column.
    EXPECT_EQ(choices[0].nShown, 0);
    EXPECT_EQ(base, 0u);
    // No form: no entries; no type code: no entries and mask 0.
    EXPECT_TRUE(dlg.ColumnChoices(CTisSettingsDlg::kTotals, Folder(), base).empty());
    dlg.m_strTypeName = "none";
    EXPECT_TRUE(dlg.ColumnChoices(CTisSettingsDlg::kDays, Folder(), base).empty());
    EXPECT_EQ(base, 0u);
    // Whether a mask is set depends on the stored number alone. It is still true for days,
    // although the unknown type has just left no columns to choose from.
    EXPECT_TRUE(dlg.MaskSet(CTisSettingsDlg::kDays));
    EXPECT_FALSE(dlg.MaskSet(CTisSettingsDlg::kHours));
}

TEST_F(TisSettingsDlgTest, StationsAddedAndEditedReachTisIniByteForByte)
{
    // A КРН-01И station on COM5.
    CTisSettingsDlg serial = AddDialog();
    serial.m_strName = Cp("Котельная");
    // The type is chosen before the other fields are checked, as it brings the line settings 4800,
    // 7, N, 1 that the file below shows.
    serial.OnSelchangeType(Cp("КРН-01И"));
    serial.m_strPort = "5";
    serial.m_strNetAddr = "12";
    serial.m_bEnlist = true;
    serial.m_strAbonent = Cp("Абонент");
    serial.m_strParamDays = "7";
    // States 4 and 11 give the number 16 + 2048 = 2064, the HCflags value expected in the file.
    serial.m_abAlarm[4] = true;
    serial.m_abAlarm[11] = true;
    serial.m_strM5max = "40";
    ASSERT_EQ(Ok(serial), "");
    const int r1 = AppendStation(m_list, serial);

    // A TCP station.
    CTisSettingsDlg tcp = AddDialog();
    tcp.m_strName = "Net";
    // A TCP station takes the family's line settings too. They are stored although the connection
    // does not run over a COM port.
    tcp.OnSelchangeType(Cp("КРН-01"));
    tcp.m_strPort = "TCPServer";
    tcp.m_strHost = "192.168.1.20";
    tcp.m_strUser = "op";
    tcp.m_strPassword = "pa55";
    ASSERT_EQ(Ok(tcp, "4002"), "");
    const int r2 = AppendStation(m_list, tcp);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(m_list.SelectedRow(), -1);  // a new station is not selected
    ASSERT_TRUE(m_list.SaveTisIni());

    std::string bytes = ReadFile(m_dir / "Tis.ini");
    // The password stands only in its protected form.
    EXPECT_EQ(bytes.find("pa55"), std::string::npos);
    const std::string key = "IsEthernetPasswdProtected=";
    const auto at = bytes.find(key);
    ASSERT_NE(at, std::string::npos);
    const auto end = bytes.find("\r\n", at);
    // The protected text lies between the "=" and the line end, hence end - at less the length of
    // the key.
    const std::string hex = bytes.substr(at + key.size(), end - at - key.size());
    // The protected text is not compared with a fixed value. It is turned back by a separate
    // DataProtection object, then replaced by a fixed word so that all other bytes of the file can
    // be compared.
    EXPECT_EQ(plat::DataProtection().UnprotectHex(hex), "pa55");
    bytes.replace(at + key.size(), hex.size(), "<protected>");
    // Both stations keep the default 000000, as equal identifiers are allowed. In the TCP section
    // address and port stand in place of Phone, and user and password in place of ModemCustomIni.
    EXPECT_EQ(bytes, Lines({
        "[TIS1]", "ID=000000", "Name=" + Cp("Котельная"), "Type=" + Cp("КРН-01И"), "IsEthernet=", "Phone=0",
        "Port=5", "BaudRate=4800", "ByteSize=7", "Parity=N", "StopBits=1", "ModemCustomIni=ATL2&D2&C1&S1&S7=90",
        "NetAdr=12", "Enlist=X", "Abonent=" + Cp("Абонент"), "Address=", "Responsible=", "AbPhone=",
        "ParamDAYS=7", "ParamHOURS=0", "ParamTOTALS=0", "HCflags=2064", "M3max=0", "M4max=0", "M5max=40",
        "[TIS2]", "ID=000000", "Name=Net", "Type=" + Cp("КРН-01"), "IsEthernet=OK",
        "IsEthernetAddress=192.168.1.20", "IsEthernetPort=4002", "Port=TCPServer", "BaudRate=19200", "ByteSize=8",
        "Parity=", "StopBits=2", "IsEthernetUser=op", "IsEthernetPasswdProtected=<protected>", "NetAdr=01",
        "Enlist=", "Abonent=", "Address=", "Responsible=", "AbPhone=", "ParamDAYS=0", "ParamHOURS=0",
        "ParamTOTALS=0", "HCflags=0", "M3max=0", "M4max=0", "M5max=0",
        "[TIS3]", "ID=",
    }));

    // Loaded again, the stations open in the dialog as they were entered;
    // an edit that changes one field rewrites only that value.
    CTisListModel again;
    again.SetFolder(Folder());
    // The dialog below points at this model's type table, so the table has to be loaded here too;
    // EditDialog cannot be used because it works on m_list.
    again.LoadTisTypes();
    ASSERT_TRUE(again.LoadTisIni());
    ASSERT_EQ(again.RowCount(), 2);
    CTisSettingsDlg edit;
    edit.m_pTypes = &again.m_aTisTypes;
    edit.LoadFromRow(again, 1);
    edit.OnInitDialog(Folder());
    EXPECT_EQ(edit.m_strPort, "TCPServer");
    EXPECT_EQ(edit.m_strHost, "192.168.1.20");
    EXPECT_EQ(edit.m_nTcpPort, 4002);
    EXPECT_EQ(edit.m_strUser, "op");
    EXPECT_EQ(edit.m_strPassword, "pa55");
    // The empty parity came from the family section. It has to stay empty through file and dialog
    // and not turn back into the default N.
    EXPECT_EQ(edit.m_strParity, "");
    edit.m_strNetAddr = "3";
    ASSERT_EQ(Ok(edit, "4002"), "");
    edit.StoreToRow(again, 1);
    ASSERT_TRUE(again.SaveTisIni());
    std::string edited = ReadFile(m_dir / "Tis.ini");
    // The same file is read twice: edited gets its protected text replaced for the comparison,
    // before stays raw for the comparison at the end.
    const std::string before = ReadFile(m_dir / "Tis.ini");
    EXPECT_NE(edited.find("[TIS2]"), std::string::npos);
    const auto at2 = edited.find(key);
    edited.replace(at2 + key.size(), edited.find("\r\n", at2) - at2 - key.size(), "<protected>");
    std::string expected = bytes;
    // The first station has NetAdr=12, so the search finds the second station's line. 9 is the
    // length of "NetAdr=01".
    expected.replace(expected.find("NetAdr=01"), 9, "NetAdr=3");
    EXPECT_EQ(edited, expected);

    CTisListModel third;
    third.SetFolder(Folder());
    third.LoadTisIni();
    EXPECT_EQ(third.GetRowPassword(1), "pa55");
    EXPECT_EQ(third.CellText(0, kColFolder), Cp("Абонент_Котельная"));
    EXPECT_EQ(third.CellText(1, kColPhone), "IP:192.168.1.20/4002");
    // Saved again unchanged, the line station's section stays byte for byte.
    ASSERT_TRUE(third.SaveTisIni());
    const std::string after = ReadFile(m_dir / "Tis.ini");
    // The comparison stops before [TIS2], which holds the protected password. The check is about
    // the line station's section and does not ask that the password be protected to the same text
    // again.
    EXPECT_EQ(after.substr(0, after.find("[TIS2]")), before.substr(0, before.find("[TIS2]")));
}

// Column 32 of every report kind survives Tis.ini, the dialog and the
// report header, whether a file holds its mask as an unsigned number
// (written by earlier versions of this program) or as a signed one.
TEST_F(TisSettingsDlgTest, ColumnMasksKeepAll32BitsThroughTisIniTheDialogAndTheHeader)
{
    // Exactly 32 columns, so that the last one uses bit 31, the bit that a signed number takes as
    // its sign.
    std::string form;
    for (int n = 1; n <= 32; ++n)
        form += Lines({"[COLUMN" + std::to_string(n) + "]", "Caption1=C" + std::to_string(n)});
    // One form for each kind of report: days, hours and totals of type code 2000.
    for (const char* name : {"FRM2000D.INI", "FRM2000H.INI", "FRM2000T.INI"})
        WriteFile(m_dir / name, form);
    // The masks are passed as texts, so that the same number can be written into the file with or
    // without a sign.
    const auto station = [](const std::string& days, const std::string& hours, const std::string& totals) {
        return Lines({"[TIS1]", "ID=000001", "Name=K2", "Type=" + Cp("Кальво-2"), "Phone=0", "Port=1",
                      "ParamDAYS=" + days, "ParamHOURS=" + hours, "ParamTOTALS=" + totals, "[TIS2]", "ID="});
    };
    const auto header = [&] {
        TisRequest request{};
        ReportHeader h{};
        // BuildRequest is given no row number, so the station is focused first. The masks are then
        // read from the header it fills.
        m_list.SetFocusedRow(0);
        EXPECT_TRUE(m_list.BuildRequest(request, h, "Days").ok);
        return std::array<std::uint32_t, 3>{h.nParamDays, h.nParamHours, h.nParamTotals};
    };
    const auto shown = [&](CTisSettingsDlg& dlg, int kind) {
        std::uint32_t base = 0;
        const std::vector<ColumnChoice> choices = dlg.ColumnChoices(kind, Folder(), base);
        EXPECT_EQ(choices.size(), 32u);
        EXPECT_TRUE(dlg.MaskSet(kind)) << kind;
        // The mask is handed back only when column 32 is checked, otherwise 0, so a lost top bit
        // fails the caller's comparison. The size is tested again because the check above does not
        // stop the function before choices[31].
        return choices.size() == 32 && choices[31].nShown == 2 ? CTisSettingsDlg::MaskOf(choices) : 0u;
    };
    // Days has all 32 columns, hours has columns 2, 3 and 32, totals has column 32 alone. As
    // signed numbers these are -1, -2147483642 and -2147483648.
    const std::array<std::uint32_t, 3> expected{0xFFFFFFFFu, 0x80000006u, 0x80000000u};

    // Files already in use, written either way.
    for (const std::string& text : {station("4294967295", "2147483654", "2147483648"),
                                    station("-1", "-2147483642", "-2147483648")}) {
        WriteFile(m_dir / "Tis.ini", text);
        ASSERT_TRUE(m_list.LoadTisIni());
        EXPECT_EQ(header(), expected) << text;
        CTisSettingsDlg dlg = EditDialog(0);
        EXPECT_EQ(shown(dlg, CTisSettingsDlg::kDays), 0xFFFFFFFFu);
        EXPECT_EQ(shown(dlg, CTisSettingsDlg::kHours), 0x80000007u);  // column 1 is added
        EXPECT_EQ(shown(dlg, CTisSettingsDlg::kTotals), 0x80000001u);
    }

    // Chosen in the dialog, saved and loaded again: the same columns.
    WriteFile(m_dir / "Tis.ini", station("0", "0", "0"));
    // Starting from masks of 0 makes sure that the bits found later come from the dialog and not
    // from an earlier file.
    ASSERT_TRUE(m_list.LoadTisIni());
    CTisSettingsDlg dlg = EditDialog(0);
    // The kinds count from 1 in the order days, hours, totals, hence kind - 1 as the index.
    for (int kind : {CTisSettingsDlg::kDays, CTisSettingsDlg::kHours, CTisSettingsDlg::kTotals})
        dlg.SetMask(kind, expected[static_cast<std::size_t>(kind - 1)]);
    ASSERT_EQ(Ok(dlg), "");
    dlg.StoreToRow(m_list, 0);
    ASSERT_TRUE(m_list.SaveTisIni());
    // Written as signed numbers, which every reader of the file takes whole.
    const std::string saved = ReadFile(m_dir / "Tis.ini");
    // The three lines are searched as one text, so they have to follow each other in this order,
    // each with its own mask.
    EXPECT_NE(saved.find(Lines({"ParamDAYS=-1", "ParamHOURS=-2147483642", "ParamTOTALS=-2147483648"})),
              std::string::npos)
        << saved;
    // The file is loaded into the same model, which replaces its rows. The header is then built
    // from what the signed numbers in the file gave.
    ASSERT_TRUE(m_list.LoadTisIni());
    EXPECT_EQ(header(), expected);
    CTisSettingsDlg reopened = EditDialog(0);
    EXPECT_EQ(shown(reopened, CTisSettingsDlg::kDays), 0xFFFFFFFFu);
    EXPECT_EQ(shown(reopened, CTisSettingsDlg::kTotals), 0x80000001u);
}
