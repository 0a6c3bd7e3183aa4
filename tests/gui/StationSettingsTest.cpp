// The station settings dialog on screen, the station list's add and edit
// commands, the switches in the main window, Alt+S and Alt+C, and the
// station-list bar's height.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <pty.h>
#include <unistd.h>

#include "app/TisSettingsDlg.h"
#include "app/ui/FrameOptions.h"
#include "app/ui/TisListBar.h"
#include "app/ui/TisListCtrl.h"
#include "app/ui/TisSettingsWnd.h"
#include "channel/ComPort.h"
#include "platform/CodePage.h"
#include "platform/SerialProbe.h"
#include "reading/Kalvo2Images.h"
#include "report/DisplayOptions.h"
#include "report/PersonalStorage.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "ui_common/QtText.h"

using guitest::Workstation;
using guitest::WorkstationSetup;
using plat::Cp;

namespace {

// Widget texts are QString, so the tests spell the expected ones as UTF-8 literals and decode them
// here. The names and types held in the dialog data and the station model are code page bytes and
// are compared through Cp instead.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// COM1 and COM5 are there, COM2 is held by another program.
int Probe(int n)
{
    // With these answers the Port list always reads TCPServer, COM1, COM2* (занят), COM5 at
    // indexes 0 to 3, whatever ports the machine has. The tests that pass Probe select by those
    // indexes, so a change here shifts them.
    return n == 1 || n == 5 ? plat::kPortPresent : n == 2 ? plat::kPortBusy : plat::kPortAbsent;
}

// Looks through all descendants by object name and by class, so a widget of the right name but
// another class counts as missing. A miss is recorded with EXPECT because ASSERT needs a function
// that returns void; the null pointer still goes back to the caller.
template <class W>
W* Find(QWidget& parent, const char* name)
{
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Screenshots for a person to look at, when OSTREL_SCREENSHOTS names a folder.
void Shot(QWidget& w, const char* name)
{
    // The result of save is not looked at, so a folder that cannot be written to does not fail a
    // test.
    if (const char* folder = std::getenv("OSTREL_SCREENSHOTS"))
        w.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromLatin1(name));
}

// Changes the first occurrence only, and `from` must be in the text: otherwise find gives npos and
// std::string::replace throws std::out_of_range.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
}

// Two stations: a КРН-01 on COM1 and a КРН-01И on COM5 (UTF-8 ini text).
std::string TwoStations()
{
    std::string ini = guitest::KrnStationIni(1, "000123");
    // Everything from the [TIS2] heading on is cut, which leaves only the [TIS1] section of each
    // text. For the second station the cut has to come before its heading is renamed to [TIS2], or
    // the search would hit the renamed heading and erase the station itself.
    ini.erase(ini.find("[TIS2]"));
    std::string second = guitest::Krn01iStationIni(5);
    second.erase(second.find("[TIS2]"));
    Replace(second, "[TIS1]", "[TIS2]");
    Replace(second, "Name=Котельная", "Name=Школа");
    Replace(second, "Abonent=Абонент", "Abonent=Гороно");
    // The section with an empty ID is not counted as a station: a list loaded from this text has
    // two rows, and the first one added becomes row 2 and takes over [TIS3].
    return ini + second + "[TIS3]\r\nID=\r\n";
}

// Gives every test its own folder with the shipped data and a loaded list of station types.
// Members are built in the order they are declared, and the initialiser of m_types reads m_dir, so
// m_dir must stay above it.
class StationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guitest::App();
        ::setenv("OSTREL_SETTINGS_DIR", (m_dir / "settings").c_str(), 1);
        // The copy comes before LoadTisTypes, which reads the types from this same folder.
        guitest::CopyShippedData(Folder(), true);
        m_types.LoadTisTypes();
    }
    // Ends in a slash because callers append bare file names, as in Folder() + "rfolder.ini".
    std::string Folder() const { return m_dir.Path() + "/"; }

    testutil::TempDir m_dir;
    guitest::ModalCatcher m_modals;
    // Only the folder is set at this point. The types are loaded in SetUp, once the data files are
    // in place.
    CTisListModel m_types = [this] {
        CTisListModel m;
        m.SetFolder(m_dir.Path() + "/");
        return m;
    }();
};

}  // namespace

TEST_F(StationSettingsTest, AddingASerialStationShowsTheLineFields)
{
    CTisSettingsDlg dlg;
    dlg.m_bAddMode = true;
    // The dialog data only points at the fixture's type list, so the list has to outlive both the
    // data and the window.
    dlg.m_pTypes = &m_types.m_aTisTypes;
    dlg.m_strStorageRoot = "/home/op/OstrelDataStorage/";
    CTisSettingsWnd wnd(dlg, Folder(), nullptr, Probe);
    wnd.show();
    EXPECT_EQ(wnd.windowTitle(), U("ТИС"));

    auto* port = Find<QComboBox>(wnd, "Port");
    // Ports reported absent are left out, while a busy one stays in the list with a mark.
    // TCPServer comes first, yet a new station starts on COM1.
    ASSERT_EQ(port->count(), 4);
    EXPECT_EQ(port->itemText(0), U("TCPServer"));
    EXPECT_EQ(port->itemText(1), U("COM1"));
    EXPECT_EQ(port->itemText(2), U("COM2* (занят)"));
    EXPECT_EQ(port->itemText(3), U("COM5"));
    EXPECT_EQ(port->currentText(), U("COM1"));
    EXPECT_TRUE(Find<QComboBox>(wnd, "BaudRate")->isVisible());
    EXPECT_TRUE(Find<QLineEdit>(wnd, "Phone")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(wnd, "Host")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(wnd, "Id")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(wnd, "Folder")->isReadOnly());
    EXPECT_EQ(Find<QLabel>(wnd, "StorageRoot")->text(), U("/home/op/OstrelDataStorage/"));
    EXPECT_EQ(Find<QLineEdit>(wnd, "ModemInit")->text(), U("ATL2&D2&C1&S1&S7=90"));
    EXPECT_EQ(Find<QLineEdit>(wnd, "TcpPort")->text(), U("4001"));
    EXPECT_EQ(Find<QComboBox>(wnd, "Type")->currentIndex(), -1);

    // A type from the list, a port, a name and subscriber; the folder follows both.
    auto* type = Find<QComboBox>(wnd, "Type");
    const int krn = type->findText(U("КРН-01И"));
    ASSERT_GE(krn, 0);
    type->setCurrentIndex(krn);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it to stand in for the operator's pick.
    emit type->activated(krn);
    // Index 3 is COM5. The dialog data keeps just the number, so "5" is expected after accept.
    port->setCurrentIndex(3);
    Find<QLineEdit>(wnd, "Name")->setText(U("Котельная"));
    Find<QLineEdit>(wnd, "Abonent")->setText(U("ООО Тепло"));
    // The folder name is the subscriber, an underscore and the station name, in that order,
    // although the name was typed first.
    EXPECT_EQ(Find<QLineEdit>(wnd, "Folder")->text(), U("ООО Тепло_Котельная"));
    Find<QCheckBox>(wnd, "Alarm11")->click();
    Find<QLineEdit>(wnd, "Threshold11")->setText(U("25"));
    Shot(wnd, "tis-add-serial.png");
    // The window runs without exec, so accept is called directly. It copies the fields into dlg,
    // which the checks below read.
    wnd.accept();
    EXPECT_EQ(wnd.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strTypeName, Cp("КРН-01И"));
    EXPECT_EQ(dlg.m_strPort, "5");
    EXPECT_EQ(dlg.m_strName, Cp("Котельная"));
    EXPECT_EQ(dlg.m_strM5max, "25");
    // Only the check box numbered 11 is ticked, and the flags are a bit mask written in decimal: 1
    // << 11 = 2048.
    EXPECT_EQ(dlg.AlarmFlagsText(), "2048");
    EXPECT_EQ(dlg.m_strPassword, "");
}

TEST_F(StationSettingsTest, TcpServerShowsTheNetworkFieldsAndMasksThePassword)
{
    CTisListModel list;
    list.SetFolder(Folder());
    list.LoadTisTypes();
    const int row = list.AppendRow();
    list.SetCellText(row, kColId, "000042");
    list.SetCellText(row, kColName, "Net");
    list.SetCellText(row, kColType, Cp("КРН-01"));
    list.SetCellText(row, kColPhone, "IP:10.1.2.3/4003");
    list.SetCellText(row, kColPort, "TCPServer");
    list.SetCellText(row, kColModemInit, "User:op");
    // The password is set through a call of its own and not as cell text.
    list.SetRowPassword(row, "secret");
    CTisSettingsDlg dlg;
    dlg.m_pTypes = &list.m_aTisTypes;
    dlg.LoadFromRow(list, row);
    CTisSettingsWnd wnd(dlg, Folder(), nullptr, Probe);
    wnd.show();
    EXPECT_EQ(Find<QComboBox>(wnd, "Port")->currentText(), U("TCPServer"));
    for (const char* name : {"Host", "TcpPort", "User", "Password"})
        EXPECT_TRUE(Find<QLineEdit>(wnd, name)->isVisible()) << name;
    for (const char* name : {"Phone", "ModemInit"})
        EXPECT_FALSE(Find<QLineEdit>(wnd, name)->isVisible()) << name;
    EXPECT_FALSE(Find<QComboBox>(wnd, "BaudRate")->isVisible());
    EXPECT_EQ(Find<QLineEdit>(wnd, "Host")->text(), U("10.1.2.3"));
    EXPECT_EQ(Find<QLineEdit>(wnd, "TcpPort")->text(), U("4003"));
    auto* password = Find<QLineEdit>(wnd, "Password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Find<QLineEdit>(wnd, "Id")->text(), U("000042"));
    Shot(wnd, "tis-edit-tcp.png");

    // A port outside 1..65500 keeps the dialog open with the range message.
    Find<QLineEdit>(wnd, "TcpPort")->setText(U("70000"));
    wnd.accept();
    // 70000 is above the limit of 65500, so accept returns without closing and the result stays
    // what it was. The window remains usable: the same object accepts 4010 next.
    EXPECT_NE(wnd.result(), QDialog::Accepted);
    EXPECT_EQ(wnd.LastMessage(), U("Введите целое число в интервале от 1 до 65500."));
    Find<QLineEdit>(wnd, "TcpPort")->setText(U("4010"));
    wnd.accept();
    EXPECT_EQ(wnd.result(), QDialog::Accepted);
    dlg.StoreToRow(list, row);
    // StoreToRow puts the parts together again as "IP:", host, slash and port. Only the port was
    // edited, and the password must come through the round trip unchanged even though its field
    // shows it masked.
    EXPECT_EQ(list.CellText(row, kColPhone), "IP:10.1.2.3/4010");
    EXPECT_EQ(list.GetRowPassword(row), "secret");

    // Switching the port to a COM port brings the line fields back.
    CTisSettingsWnd again(dlg, Folder(), nullptr, Probe);
    again.show();
    // Index 1 is COM1. No activated signal is sent here, so the change of index alone has to swap
    // the two sets of fields.
    Find<QComboBox>(again, "Port")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QLineEdit>(again, "Phone")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(again, "Host")->isVisible());
    Shot(again, "tis-edit-serial.png");
}

TEST_F(StationSettingsTest, ColumnButtonsSetTheMasksThroughTheColumnDialog)
{
    CTisSettingsDlg dlg;
    dlg.m_bAddMode = true;
    dlg.m_pTypes = &m_types.m_aTisTypes;
    dlg.m_strTypeName = Cp("КРН-01");
    CTisSettingsWnd wnd(dlg, Folder(), nullptr, Probe);
    int offered = 0;
    // The runner takes the place of the column dialog: it gets the columns on offer, may change
    // them, and returns true for OK or false for Cancel. An nShown of 2 means ticked and 0 means
    // not ticked.
    wnd.SetColumnRunner([&](CTableColumnsDlg& columns, QWidget*) {
        offered = columns.m_nCount;
        for (int k = 0; k < columns.m_nCount; ++k)
            columns.m_arChoices[k].nShown = k == 1 ? 2 : 0;
        return true;
    });
    EXPECT_FALSE(Find<QCheckBox>(wnd, "ParamSet3")->isChecked());
    wnd.OnParamButton(CTisSettingsDlg::kTotals);
    EXPECT_GT(offered, 1);  // the shipped totals form of the type
    // Column k + 1 is bit k of the mask. Only k == 1, the second column, was ticked, so the mask
    // is 1 << 1 = 2, kept as decimal text.
    EXPECT_EQ(dlg.m_strParamTotals, "2");
    EXPECT_TRUE(Find<QCheckBox>(wnd, "ParamSet3")->isChecked());
    // The mask is 2 before this run and the runner changes nothing. Column 1 is bit 0, so the
    // expected text is 2 | 1 = 3.
    wnd.SetColumnRunner([](CTableColumnsDlg&, QWidget*) { return false; });
    wnd.OnParamButton(CTisSettingsDlg::kTotals);
    EXPECT_EQ(dlg.m_strParamTotals, "3");  // a cancel keeps the mask, with column 1
    // The daily report of this type has no form: nothing to choose from.
    wnd.SetColumnRunner([&](CTableColumnsDlg& columns, QWidget*) {
        // `offered` still holds the count from the first run, which was above 1. Finding 0
        // afterwards therefore shows that the runner was called, and with an empty list.
        offered = columns.m_nCount;
        return true;
    });
    wnd.OnParamButton(CTisSettingsDlg::kDays);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(dlg.m_strParamDays, "0");
}

// A 1024 x 768 screen holds the whole dialog, its "Отмена" included, for a
// line station and for "TCPServer", whatever storage path rfolder.ini names:
// a long path is shortened in its middle, and its tool tip gives it whole.
TEST_F(StationSettingsTest, TheDialogFitsA1024By768ScreenWhateverTheStoragePath)
{
    // The path is far too long for the label and mostly Cyrillic, so it tests the shortening and
    // the conversion from the ini file's code page together.
    const QString root = U("/home/operator/Документы/Учёт тепловой энергии/Личное хранилище отчётов ТИС/"
                           "Котельные Северного района/Архив/");
    ASSERT_EQ(root.size(), 109);
    plat::WriteProfileString("PATH", "FolderPath", ToCp(root), Folder() + "rfolder.ini");
    CPersonalStorage storage;
    storage.LoadStorageRoot(Folder());
    // The path is written to the ini file in the code page but held in UTF-8 once loaded, unlike
    // the station names, which stay in the code page. That is why fromStdString, which expects
    // UTF-8, can read it directly.
    ASSERT_EQ(QString::fromStdString(storage.m_strStorageRoot), root);

    for (const char* port : {"1", "TCPServer"}) {
        CTisSettingsDlg dlg;
        dlg.m_bAddMode = true;
        dlg.m_pTypes = &m_types.m_aTisTypes;
        dlg.m_strStorageRoot = storage.m_strStorageRoot;
        dlg.m_strPort = port;
        CTisSettingsWnd wnd(dlg, Folder(), nullptr, Probe);
        wnd.show();
        // Sizes are measured only after the window is on screen, when its layout has been applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        Shot(wnd, port[0] == '1' ? "tis-long-root-serial.png" : "tis-long-root-tcp.png");
        // Room for a window frame and a desktop panel is left as well.
        for (const QSize size : {wnd.minimumSizeHint(), wnd.sizeHint(), wnd.size()}) {
            // That leaves 1024 - 16 = 1008 across and 768 - 80 = 688 down. The minimum and
            // preferred sizes are held to it as well as the actual one, since a minimum above it
            // could not be shrunk to fit.
            EXPECT_LE(size.width(), 1024 - 16) << port;
            EXPECT_LE(size.height(), 768 - 80) << port;
        }
        auto* label = Find<QLabel>(wnd, "StorageRoot");
        EXPECT_EQ(label->toolTip(), root);
        EXPECT_LE(label->width(), wnd.width());
        // Both ends of the path must survive, with the ellipsis character U+2026 somewhere between
        // them.
        EXPECT_TRUE(label->text().startsWith(U("/home/operator/"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().endsWith(U("/Архив/"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
    }
}

// The dialog's captions are its own: the group boxes carry the texts the
// station settings have always shown, or none.
TEST_F(StationSettingsTest, GroupBoxesCarryOnlyTheDialogsOwnCaptions)
{
    CTisSettingsDlg dlg;
    dlg.m_pTypes = &m_types.m_aTisTypes;
    CTisSettingsWnd wnd(dlg, Folder(), nullptr, Probe);
    const QStringList own = {
        QString(),
        U("Наименование объекта (узла учёта), где установлен прибор"),
        U("Имя папки хранения документов ТИС (Личное хранилище)"),
        U(" Информация об узле учёта [заносится в отчётый документ] "),
        U("Настройка списков отображения параметров в отчётах"),
        U("Включение требования анализирования данных на наличие нештатных ситуаций"),
    };
    const QList<QGroupBox*> boxes = wnd.findChildren<QGroupBox*>();
    // Without this check an empty result would let the loop below pass without testing anything.
    // The empty QString in the list above allows boxes that have no title.
    ASSERT_FALSE(boxes.isEmpty());
    for (const QGroupBox* box : boxes)
        EXPECT_TRUE(own.contains(box->title())) << box->title().toStdString();
}

TEST(StationList, AddAndEditThroughTheDialogReachTisIni)
{
    WorkstationSetup setup;
    setup.tisIni = TwoStations();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    CTisListCtrl& list = f.TisList();
    list.SelectRow(1);

    int runs = 0;
    // The runner replaces the settings window. It fills in the data as an operator would and
    // returns true for OK, so the test covers the path from the command through the model to the
    // file.
    list.SetSettingsRunner([&](CTisSettingsDlg& dlg, QWidget*) {
        ++runs;
        EXPECT_TRUE(dlg.m_bAddMode);
        dlg.m_strName = "Added";
        dlg.OnSelchangeType(Cp("КРН-01И"));
        dlg.m_strPort = "TCPServer";
        dlg.m_strHost = "127.0.0.1";
        dlg.m_nTcpPort = 4005;
        dlg.m_strUser = "u";
        dlg.m_strPassword = "pw";
        return true;
    });
    // The enabled state of the actions is refreshed by this call, so it has to come before the
    // state is checked.
    f.UpdateCommandUi();
    ASSERT_TRUE(f.Action(cmd::kAddTis)->isEnabled());
    f.OnCommand(cmd::kAddTis);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(list.Model().RowCount(), 3);
    EXPECT_EQ(list.Model().SelectedRow(), 1);  // the new station is not selected
    EXPECT_EQ(list.Model().CellText(2, kColPhone), "IP:127.0.0.1/4005");
    EXPECT_EQ(list.model()->data(list.model()->index(2, kColName)).toString(), U("Added"));
    const std::string saved = testutil::ReadFile(w.Folder() + "Tis.ini");
    // The new station takes the section after the two existing ones, with ID 000000, as the runner
    // gave none.
    EXPECT_NE(saved.find("[TIS3]\r\nID=000000\r\nName=Added\r\n"), std::string::npos);
    EXPECT_NE(saved.find("IsEthernetPasswdProtected="), std::string::npos);
    // The password must not stand in the file as typed, yet it has to be recoverable: the model
    // that rereads the file further down gets "pw" back.
    EXPECT_EQ(saved.find("pw"), std::string::npos);

    // Enter on the list edits the selected station; a cancel changes nothing.
    list.SetSettingsRunner([&](CTisSettingsDlg& dlg, QWidget*) {
        EXPECT_FALSE(dlg.m_bAddMode);
        EXPECT_EQ(dlg.m_strName, Cp("Школа"));
        EXPECT_EQ(dlg.m_strPort, "5");
        return false;
    });
    QTest::keyClick(&list, Qt::Key_Return);
    // The whole file is compared, so a cancelled edit may not change a single byte of it.
    EXPECT_EQ(testutil::ReadFile(w.Folder() + "Tis.ini"), saved);

    // "Изменить ТИС..." after OK rewrites the row and the file.
    list.SetSettingsRunner([&](CTisSettingsDlg& dlg, QWidget*) {
        dlg.m_strAbonent = Cp("Новый абонент");
        return true;
    });
    f.OnCommand(cmd::kEditTis);
    EXPECT_EQ(list.Model().CellText(1, kColAbonent), Cp("Новый абонент"));
    // The runner changed only the subscriber. The folder is rebuilt from subscriber and name, so
    // it changes with it.
    EXPECT_EQ(list.Model().CellText(1, kColFolder), Cp("Новый абонент_Школа"));
    // A fresh model reads the file from disk, which shows that the edit was saved and not merely
    // kept in the running list.
    CTisListModel reread;
    reread.SetFolder(w.Folder());
    reread.LoadTisIni();
    ASSERT_EQ(reread.RowCount(), 3);
    EXPECT_EQ(reread.CellText(1, kColAbonent), Cp("Новый абонент"));
    EXPECT_EQ(reread.GetRowPassword(2), "pw");

    // Without a selection, editing says so.
    list.clearSelection();
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kEditTis)->isEnabled());
    // The action is disabled without a selection, so the method is called directly to reach its
    // message.
    list.OnEditTis();
    ASSERT_FALSE(w.frameDialogs.messages.isEmpty());
    EXPECT_EQ(w.frameDialogs.messages.last(), U("Нет выбранной ТИС"));
}

// Column 32 of the daily report through the station list: stations from
// files that hold its mask unsigned ("4294967295") and signed ("-1") open
// with column 32 ticked and give it to the report header; a choice made in
// the dialog is saved so and comes back the same.
TEST(StationList, Column32OfTheMasksSurvivesTisIniTheDialogAndTheReportHeader)
{
    WorkstationSetup setup;
    setup.tisIni = TwoStations();
    // Replace changes the first match only. After this call the first station no longer contains
    // "ParamDAYS=0", so the same search in the next call lands on the second station.
    Replace(setup.tisIni, "ParamDAYS=0", "ParamDAYS=4294967295");
    Replace(setup.tisIni, "ParamDAYS=0", "ParamDAYS=-1");
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    // A form with all 32 columns, written for the daily reports of both station types. Without a
    // form the column choice would be empty and column 32 could not be offered.
    std::string form;
    for (int n = 1; n <= 32; ++n)
        form += "[COLUMN" + std::to_string(n) + "]\r\nCaption1=C" + std::to_string(n) + "\r\nValue=1\r\n";
    for (const char* name : {"FRM8000D.INI", "FRM5000D.INI"})
        guitest::WriteIni(w.Folder() + name, form);
    CTisListCtrl& list = f.TisList();
    // The header command asks for confirmation first, and this answers yes each time.
    w.frameDialogs.yesAnswer = true;
    const auto headerMask = [&] {
        f.OnCommand(cmd::kChangeHeader);  // the header a reading of the station gets
        return w.Doc().m_Header.nParamDays;
    };
    // Opens the selected station's dialog and its daily column choice. With
    // `tick` the operator sets columns and presses OK in both dialogs,
    // without it Cancel. True when column 32 was ticked on opening.
    const auto editDays = [&](const std::function<void(CTableColumnsDlg&)>& tick) {
        bool column32 = false;
        list.SetSettingsRunner([&](CTisSettingsDlg& dlg, QWidget* parent) {
            CTisSettingsWnd wnd(dlg, w.Folder(), parent, Probe);
            EXPECT_TRUE(Find<QCheckBox>(wnd, "ParamSet1")->isChecked());
            wnd.SetColumnRunner([&](CTableColumnsDlg& columns, QWidget*) {
                // Column 32 sits at index 31, and the count is checked first so that the index is
                // valid.
                column32 = columns.m_nCount == 32 && columns.m_arChoices[31].nShown == 2;
                if (tick)
                    tick(columns);
                // An empty std::function converts to false, so leaving out `tick` plays Cancel in
                // the column dialog, and the check below then cancels the settings dialog too.
                return static_cast<bool>(tick);
            });
            wnd.OnParamButton(CTisSettingsDlg::kDays);
            if (!tick)
                return false;
            wnd.accept();
            return wnd.result() == QDialog::Accepted;
        });
        f.OnCommand(cmd::kEditTis);
        return column32;
    };
    for (int row : {0, 1}) {
        list.SelectRow(row);
        // 4294967295 and -1 are the same 32 bits, 0xFFFFFFFF, so both stations must give the same
        // header mask.
        EXPECT_EQ(headerMask(), 0xFFFFFFFFu) << row;
        EXPECT_TRUE(editDays({})) << row;
    }

    // Columns 2 and 32 chosen for the first station.
    list.SelectRow(0);
    // The return value tells of the state on opening, when the mask still had every bit set, so it
    // is true whatever the operator then picks.
    EXPECT_TRUE(editDays([](CTableColumnsDlg& columns) {
        for (int k = 0; k < columns.m_nCount; ++k)
            columns.m_arChoices[static_cast<std::size_t>(k)].nShown = k == 1 || k == 31 ? 2 : 0;
    }));
    // Columns 2 and 32 are bits 1 and 31: 2 + 2147483648 = 2147483650, or 0x80000002. The file
    // holds it as a signed number, 2147483650 - 4294967296 = -2147483646.
    EXPECT_NE(testutil::ReadFile(w.Folder() + "Tis.ini").find("ParamDAYS=-2147483646\r\n"), std::string::npos);
    EXPECT_EQ(headerMask(), 0x80000002u);
    EXPECT_TRUE(editDays({}));
    CTisListModel reread;
    reread.SetFolder(w.Folder());
    reread.LoadTisTypes();
    ASSERT_TRUE(reread.LoadTisIni());
    // BuildRequest is given no row, so the station is chosen beforehand by setting the focused
    // row.
    reread.SetFocusedRow(0);
    TisRequest request{};
    ReportHeader header{};
    ASSERT_TRUE(reread.BuildRequest(request, header, "Days").ok);
    EXPECT_EQ(header.nParamDays, 0x80000002u);
}

TEST(StationList, AnOperatorAddsAStationThroughTheDialogWindow)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    // COM5 is a pseudo-terminal here, so the dialog lists it.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::setenv("OSTREL_COM5", name, 1);
    // The catcher is paused so that it does not close the dialog before the operator's steps have
    // run.
    w.modals.Pause(true);
    bool filled = false;
    // OnCommand does not return while the modal dialog is open, so the steps are queued first and
    // run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        // Should a step below fail, the catcher closes the dialog.
        w.modals.Pause(false);
        auto* dlg = qobject_cast<CTisSettingsWnd*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* type = Find<QComboBox>(*dlg, "Type");
        const int krn = type->findText(U("КРН-01И"));
        ASSERT_GE(krn, 0);
        type->setCurrentIndex(krn);
        emit type->activated(krn);
        auto* port = Find<QComboBox>(*dlg, "Port");
        // The port is looked up by its text and not by index, because no Probe is passed here and
        // the other entries depend on the machine.
        const int com5 = port->findText(U("COM5"));
        ASSERT_GE(com5, 0);
        port->setCurrentIndex(com5);
        Find<QLineEdit>(*dlg, "Name")->setText(U("Насосная"));
        Find<QLineEdit>(*dlg, "NetAddr")->setText(U("7"));
        filled = true;
        dlg->accept();
    });
    f.OnCommand(cmd::kAddTis);
    ::unsetenv("OSTREL_COM5");
    ::close(slave);
    ::close(master);
    // A failed ASSERT inside the lambda leaves only the lambda. This flag, set after the last
    // field is filled, stops the test if the steps did not get that far.
    ASSERT_TRUE(filled);
    const CTisListModel& list = f.TisList().Model();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.CellText(1, kColName), Cp("Насосная"));
    EXPECT_EQ(list.CellText(1, kColPort), "5");
    EXPECT_EQ(list.CellText(1, kColNetAddr), "7");
    // Tis.ini is in code page 1251, so it is converted before being searched for a UTF-8 literal.
    const std::string saved = plat::Cp1251ToUtf8(testutil::ReadFile(w.Folder() + "Tis.ini"));
    EXPECT_NE(saved.find("[TIS2]\r\nID=000000\r\nName=Насосная\r\nType=КРН-01И\r\nIsEthernet=\r\nPhone=0\r\n"
                         "Port=5\r\n"),
              std::string::npos);
}

TEST(StationList, SwitchesShowTheirStateAndTheColumnSwitchLaysTheReportOutAgain)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    // A daily Кальво-3 report: its M3-M4 column is shown only by the switch.
    COstrelDoc doc;
    doc.OnNewDocument();
    doc.m_Header.nDeviceType = 3000;
    std::strcpy(doc.m_Header.szKind, "Days");
    doc.m_arRecords.resize(2);
    for (auto& r : doc.m_arRecords) {
        r.Clear();
        r.byDay = 1;
        r.byMonth = 1;
        r.byYear = 24;
        r.byCentury = 20;
    }
    std::string error;
    ASSERT_TRUE(doc.SaveFile(w.dir / "k3.tis", error)) << error;
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(w.dir / "k3.tis")));
    // Joins the grid's column captions as they stand at the moment of the call, so each use below
    // sees the layout after the latest command.
    const auto captions = [&] {
        QStringList c;
        const QAbstractItemModel& grid = *f.View().Grid().model();
        for (int i = 0; i < grid.columnCount(); ++i)
            c << grid.headerData(i, Qt::Horizontal).toString();
        return c.join(QLatin1Char('|'));
    };
    EXPECT_FALSE(captions().contains(U("M3-M4")));
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kShowM3M4)->isChecked());
    f.OnCommand(cmd::kShowM3M4);
    // No UpdateCommandUi comes between, so the command itself has to refresh the check mark.
    EXPECT_TRUE(f.Action(cmd::kShowM3M4)->isChecked());
    EXPECT_TRUE(captions().contains(U("M3-M4")));  // at once, without another command
    f.OnCommand(cmd::kShowM3M4);
    EXPECT_FALSE(captions().contains(U("M3-M4")));

    // The exchange log, auto-dial and the portable-device mode with its text.
    EXPECT_FALSE(f.Action(cmd::kExchangeLog)->isChecked());
    f.OnCommand(cmd::kExchangeLog);
    EXPECT_TRUE(g_bExchangeLog.load());
    EXPECT_TRUE(f.Action(cmd::kExchangeLog)->isChecked());
    // The flag is global to the process, so it is switched off again for the tests that follow.
    f.OnCommand(cmd::kExchangeLog);
    EXPECT_FALSE(g_bExchangeLog.load());
    EXPECT_EQ(f.Action(cmd::kUpdToggle)->text(), U("Включить"));
    f.OnCommand(cmd::kUpdToggle);
    EXPECT_EQ(f.Action(cmd::kUpdToggle)->text(), U("Выключить"));
    // The mode entry only shows the state: it is checked while the mode is on but stays disabled,
    // and the toggle does the switching.
    EXPECT_TRUE(f.Action(cmd::kUpdMode)->isChecked());
    EXPECT_FALSE(f.Action(cmd::kUpdMode)->isEnabled());
    f.OnCommand(cmd::kUpd115200);
    EXPECT_TRUE(f.Action(cmd::kUpd115200)->isChecked());
    EXPECT_FALSE(f.Action(cmd::kUpd38400)->isChecked());
    EXPECT_FALSE(f.Action(cmd::kUpdFirstCom + 1)->isEnabled());
    // The menus that offer them.
    QStringList menus;
    for (QAction* a : f.menuBar()->actions()) {
        menus << a->text();
        if (a->menu())
            Shot(*a->menu(), ("menu-" + std::to_string(menus.size()) + ".png").c_str());
    }
    EXPECT_TRUE(menus.contains(U("Настройки")));
    // An action that was never added to a menu or another widget has no associated objects, so the
    // operator could not reach it.
    const auto inMenu = [&](int id) { return !f.Action(id)->associatedObjects().isEmpty(); };
    for (int id : {cmd::kAddTis, cmd::kEditTis, cmd::kUpdToggle, cmd::kUpd9600, cmd::kAutoDial, cmd::kRead128,
                   cmd::kRunTimeFromHours, cmd::kExchangeLog, cmd::kShowT1T2M1M2, cmd::kShowM3M4,
                   cmd::kDateByCurrent})
        EXPECT_TRUE(inMenu(id)) << id;
    f.OnCommand(cmd::kUpdToggle);
    f.OnCommand(cmd::kUpd38400);
    // No command in this test touches this switch, so it must be on from the start.
    EXPECT_TRUE(f.Action(cmd::kDateByCurrent)->isChecked());
}

TEST(StationList, SaveMemoryImageWithAndWithoutAReading)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    // The two memory images are global and may hold data from an earlier test, so both are cleared
    // for the case without a reading.
    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
    w.frameDialogs.imagePath = QString::fromStdString(w.dir / "none.bin");
    f.OnCommand(cmd::kSaveMemoryImage);
    // With nothing read the file is still written at full size, 262144 zero bytes, which is 2 *
    // 131072.
    EXPECT_EQ(testutil::ReadFile(w.dir / "none.bin"), std::string(262144, '\0'));

    const unsigned char b = 0x5A;
    g_Kalvo2LowerMem.Write(0, &b, 1);
    // This time by its key, from the station list.
    f.show();
    QApplication::setActiveWindow(&f);
    // A window's shortcut keys work only while that window is active, so the test waits for this
    // before sending Alt+S.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    w.frameDialogs.imagePath = QString::fromStdString(w.dir / "read.bin");
    QTest::keyClick(&f.TisList(), Qt::Key_S, Qt::AltModifier);
    const std::string bytes = testutil::ReadFile(w.dir / "read.bin");
    ASSERT_EQ(bytes.size(), 262144u);
    // The upper memory comes first in the file and the lower one after it, so byte 0 of the lower
    // memory lands at offset 131072.
    EXPECT_EQ(bytes[131072], 0x5A);
    g_Kalvo2LowerMem.Clear();

    // A file that cannot be made: the message, and nothing written.
    w.frameDialogs.imagePath = QString::fromStdString(w.dir / "missing/k2.bin");
    // The folder "missing" does not exist, so the file cannot be created.
    f.OnCommand(cmd::kSaveMemoryImage);
    ASSERT_FALSE(w.frameDialogs.messages.isEmpty());
    EXPECT_EQ(w.frameDialogs.messages.last(), U("Не удается открыть файл") + QString::fromStdString(w.dir / "missing/k2.bin"));
    // Cancelled: nothing.
    const int shown = w.frameDialogs.messages.size();
    w.frameDialogs.imagePath.clear();
    f.OnCommand(cmd::kSaveMemoryImage);
    EXPECT_EQ(w.frameDialogs.messages.size(), shown);
}

TEST(StationList, ChangeHeaderTakesAnotherSelectedStationAndKeepsTheRows)
{
    WorkstationSetup setup;
    setup.tisIni = TwoStations();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    COstrelDoc doc;
    doc.OnNewDocument();
    doc.m_Header.nDeviceType = 8000;
    std::strcpy(doc.m_Header.szKind, "Current");
    std::strcpy(doc.m_Header.szName, plat::Utf8ToCp1251("Котельная").c_str());
    doc.m_arRecords.resize(3);
    for (auto& r : doc.m_arRecords)
        r.Clear();
    std::string error;
    ASSERT_TRUE(doc.SaveFile(w.dir / "r.tis", error)) << error;
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(w.dir / "r.tis")));
    f.TisList().SelectRow(1);

    // With the answer no, the header must keep its old name even though another station is
    // selected. The question is still asked, which is why two are counted after the second run.
    w.frameDialogs.yesAnswer = false;
    f.OnCommand(cmd::kChangeHeader);
    EXPECT_EQ(plat::Cp1251ToUtf8(ReportHeader::GetText(w.Doc().m_Header.szName)), "Котельная");

    w.frameDialogs.yesAnswer = true;
    f.OnCommand(cmd::kChangeHeader);
    ASSERT_EQ(w.frameDialogs.questions.size(), 2);
    EXPECT_EQ(w.frameDialogs.questions.last(), U("Вы действительно хотите изменить заголовок?"));
    const ReportHeader& h = w.Doc().m_Header;
    EXPECT_EQ(plat::Cp1251ToUtf8(ReportHeader::GetText(h.szName)), "Школа");
    EXPECT_EQ(plat::Cp1251ToUtf8(ReportHeader::GetText(h.szAbonent)), "Гороно");
    // The name and subscriber come from the selected station, but the kind describes the rows
    // already in the report and has to stay with them.
    EXPECT_EQ(ReportHeader::GetText(h.szKind), "Current");
    EXPECT_EQ(w.Doc().m_arRecords.size(), 3u);
    EXPECT_EQ(plat::Cp1251ToUtf8(w.Doc().GetTitle()), "Измененные данные");
    EXPECT_TRUE(w.Doc().IsModified());  // the change can be saved
}

TEST(StationList, BarStartsAt130AndKeepsWithinItsLimits)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.resize(1000, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    CTisListBar& bar = f.ListBar();
    QSplitter* splitter = bar.Splitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(bar.height(), 130);
    EXPECT_EQ(bar.width(), splitter->width());  // across the whole window
    EXPECT_EQ(splitter->handleWidth(), 5);
    // The list fills the bar with a margin of 4 on every side.
    const QRect list = f.TisList().geometry();
    EXPECT_EQ(list.left(), 4);
    EXPECT_EQ(list.top(), 4);
    // QRect::right() is left + width - 1, so one more is taken off to get the margin. The same
    // holds for bottom() on the next line.
    EXPECT_EQ(bar.width() - list.right() - 1, 4);
    EXPECT_EQ(bar.height() - list.bottom() - 1, 4);

    // In a QSplitter, handle(1) is the one between the first and second widgets; handle(0) is
    // always hidden.
    QSplitterHandle* handle = splitter->handle(1);
    // Drags the handle by its middle, dy pixels down or, if negative, up, then handles the pending
    // events so that the new heights are in place before they are checked.
    const auto drag = [&](int dy) {
        const QPoint start(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(handle, start + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy));
        QCoreApplication::processEvents();
    };
    drag(-100);  // would make it 30 high
    // 130 - 100 would be 30, so the lower limit of 125 applies. The next drag starts from there:
    // 125 + 100 = 225.
    EXPECT_EQ(bar.height(), 125);
    drag(100);
    EXPECT_EQ(bar.height(), 225);
    drag(5000);  // past the window: no further than the room there is
    EXPECT_LE(bar.height(), splitter->height() - splitter->handleWidth());
    EXPECT_GT(bar.height(), 225);
    Shot(f, "main-window.png");

    // Focus given to the bar goes to the list.
    bar.setFocus();
    EXPECT_TRUE(f.TisList().hasFocus() || QApplication::focusWidget() == &f.TisList());
}
