// The switches of the main window, the station list's add and edit commands
// and the two accelerator commands: when they are enabled and what their
// check marks show.

#include "app/CommandRules.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/CodePage.h"

namespace {

// Checks CommandRule as a mapping from a command id and a CommandState to an enabled flag and a
// check mark, without a window or an engine. Idle and Busy build the two base states, and the
// tests then change just the fields they are about. Switches and portable-device speeds have to
// stay enabled during a reading, whereas saving the image and changing the header must not. The
// speed and caption helpers UpdBaudRateOf and UpdToggleText are checked along the way.
CommandState Idle()
{
    CommandState s;
    s.bListHasSelection = true;
    return s;
}

// Built from Idle so that the two states differ in bBusy alone; a different result can then come
// only from that flag.
CommandState Busy()
{
    CommandState s = Idle();
    s.bBusy = true;
    return s;
}

}  // namespace

TEST(SwitchRules, EachSwitchIsAlwaysEnabledAndCheckedByItsState)
{
    // Each setter writes the one state field its command is expected to show, so a rule that looks
    // at another field fails for on or for off.
    struct Switch {
        int id;
        std::function<void(CommandState&, bool)> set;
    };
    const Switch switches[] = {
        {cmd::kAutoDial, [](CommandState& s, bool on) { s.bAutoDial = on; }},
        {cmd::kRead128, [](CommandState& s, bool on) { s.bRead128 = on; }},
        {cmd::kRunTimeFromHours, [](CommandState& s, bool on) { s.bRunTimeFromHours = on; }},
        {cmd::kExchangeLog, [](CommandState& s, bool on) { s.bExchangeLog = on; }},
        {cmd::kShowT1T2M1M2, [](CommandState& s, bool on) { s.bShowT1T2M1M2 = on; }},
        {cmd::kShowM3M4, [](CommandState& s, bool on) { s.bShowM3M4 = on; }},
        {cmd::kDateByCurrent, [](CommandState& s, bool on) { s.bDateByCurrent = on; }},
    };
    for (const Switch& sw : switches) {
        // s is a copy made anew for each switch, so a field set for one switch does not carry over
        // to the next.
        for (CommandState s : {Idle(), Busy()}) {
            for (bool on : {false, true}) {
                sw.set(s, on);
                const CommandUi ui = CommandRule(sw.id, s);
                EXPECT_TRUE(ui.bEnabled) << sw.id;
                EXPECT_EQ(ui.bChecked, on) << sw.id;
            }
        }
    }
    // Initial states: "Суточные tвкл из Часовых" and the dating on, the rest off.
    const CommandState fresh;
    EXPECT_TRUE(CommandRule(cmd::kRunTimeFromHours, fresh).bChecked);
    EXPECT_TRUE(CommandRule(cmd::kDateByCurrent, fresh).bChecked);
    for (int id : {cmd::kAutoDial, cmd::kRead128, cmd::kExchangeLog, cmd::kShowT1T2M1M2, cmd::kShowM3M4})
        EXPECT_FALSE(CommandRule(id, fresh).bChecked) << id;
}

TEST(SwitchRules, PortableDeviceModeAndSpeeds)
{
    struct Speed {
        int id;
        int baud;
    };
    const Speed speeds[] = {{cmd::kUpd9600, 9600}, {cmd::kUpd19200, 19200}, {cmd::kUpd38400, 38400},
                            {cmd::kUpd115200, 115200}};
    // The busy state is used on purpose: the speeds have to stay selectable while a reading runs.
    CommandState s = Busy();
    EXPECT_EQ(s.nUpdBaudRate, 38400);
    for (const Speed& chosen : speeds) {
        s.nUpdBaudRate = chosen.baud;
        // All items are asked for each chosen speed, which proves that exactly one is checked: at
        // 9600 that is kUpd9600 and the other three are clear.
        for (const Speed& item : speeds) {
            EXPECT_EQ(UpdBaudRateOf(item.id), item.baud);
            const CommandUi ui = CommandRule(item.id, s);
            EXPECT_TRUE(ui.bEnabled);
            EXPECT_EQ(ui.bChecked, item.id == chosen.id) << item.id << " at " << chosen.baud;
        }
    }
    // Zero marks an id that is not a speed command, so it can never be mistaken for a baud rate.
    EXPECT_EQ(UpdBaudRateOf(cmd::kUpdToggle), 0);

    for (bool on : {false, true}) {
        s.bUpdMode = on;
        EXPECT_TRUE(CommandRule(cmd::kUpdToggle, s).bEnabled);
        // The toggle item tells its state by its caption, not by a check mark. The caption names
        // the action to come: with the mode off it reads "Включить".
        EXPECT_FALSE(CommandRule(cmd::kUpdToggle, s).bChecked);
        // The toolbar button shows the mode and is never clickable.
        EXPECT_FALSE(CommandRule(cmd::kUpdMode, s).bEnabled);
        EXPECT_EQ(CommandRule(cmd::kUpdMode, s).bChecked, on);
    }
    EXPECT_EQ(UpdToggleText(false), plat::Cp("Включить"));
    EXPECT_EQ(UpdToggleText(true), plat::Cp("Выключить"));
    // The port items have consecutive ids starting at kUpdFirstCom. They are disabled even in the
    // idle state, so the reason is not a running read.
    for (int n = 0; n < cmd::kUpdComCount; ++n)
        EXPECT_FALSE(CommandRule(cmd::kUpdFirstCom + n, Idle()).bEnabled);
}

TEST(SwitchRules, StationCommandsAndAcceleratorCommands)
{
    struct Case {
        const char* name;
        CommandState s;
        bool add, edit, image, header;
    };
    // Each of these states departs from Idle in one field, so a changed column in the table can be
    // traced to that field.
    CommandState noSelection = Idle();
    noSelection.bListHasSelection = false;
    CommandState hidden = Idle();
    hidden.bListBarVisible = false;
    CommandState connected = Idle();
    connected.bConnected = true;
    // Hiding the list disables add and edit although a selection still exists, and a missing
    // selection disables edit alone. An open connection without a reading changes nothing; it is
    // bBusy that turns off the image and header commands.
    const Case table[] = {
        {"idle", Idle(), true, true, true, true},
        {"busy", Busy(), true, true, false, false},
        {"connected", connected, true, true, true, true},
        {"no selection", noSelection, true, false, true, true},
        {"list hidden", hidden, false, false, true, true},
    };
    for (const Case& c : table) {
        EXPECT_EQ(CommandRule(cmd::kAddTis, c.s).bEnabled, c.add) << c.name;
        EXPECT_EQ(CommandRule(cmd::kEditTis, c.s).bEnabled, c.edit) << c.name;
        EXPECT_EQ(CommandRule(cmd::kSaveMemoryImage, c.s).bEnabled, c.image) << c.name;
        EXPECT_EQ(CommandRule(cmd::kChangeHeader, c.s).bEnabled, c.header) << c.name;
        for (int id : {cmd::kAddTis, cmd::kEditTis, cmd::kSaveMemoryImage, cmd::kChangeHeader})
            EXPECT_FALSE(CommandRule(id, c.s).bChecked) << c.name;
    }
}
