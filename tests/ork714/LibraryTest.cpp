// The built driver library, loaded as the program loads it: by absolute
// path, one load per operation.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "tests/ork714/Ork714TestSupport.h"

namespace {

using ork714test::kLibrary;
using ork714test::Loaded;

// RTLD_NOLOAD yields a handle just when the library is already in memory, so the question does not
// itself bring the library in.
bool IsLoaded() { return dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// The defined symbols nm lists with `options` (empty when nm is missing).
std::set<std::string> DefinedSymbols(const std::string& options)
{
    // The unique_ptr runs pclose on every way out, and skips it when popen gave null. The redirect
    // drops nm's error text, so a missing nm gives empty output and an empty set.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(
        popen(("nm " + options + " --defined-only " + kLibrary + " 2>/dev/null").c_str(), "r"), pclose);
    std::set<std::string> names;
    char line[1024];
    while (nm && std::fgets(line, sizeof line, nm.get())) {
        char type = 0;
        char name[900] = {};
        // The address is skipped and not counted, so a line such as "1a2b T _GetVXArch" gives 2
        // and the name is kept. The width 899 leaves room for the terminator in name.
        if (std::sscanf(line, "%*s %c %899s", &type, name) == 2)
            names.insert(name);
    }
    return names;
}

TEST(Ork714Library, ExportsExactlyTheSixFunctions)
{
    // -D lists the dynamic symbol table, which is what dlsym can see. Comparing whole sets catches
    // an extra export as well as a missing one.
    const std::set<std::string> exported = DefinedSymbols("-D");
    if (exported.empty())
        GTEST_SKIP() << "nm gave no symbols";
    EXPECT_EQ(exported, (std::set<std::string>{"_GetVXCurrentData", "_GetVXTotalData", "_GetVXDaysData",
                                               "_GetVXHoursData", "_GetVXArchSize", "_GetVXArch"}));

    // The driver's own functions are in the library but cannot be resolved.
    Loaded lib;
    ASSERT_TRUE(lib.Ok()) << dlerror();
    int internal = 0;
    // Without options nm lists the full symbol table, where the mangled names still contain the
    // class name.
    for (const std::string& name : DefinedSymbols(""))
        if (name.find("COrk714Driver") != std::string::npos) {
            ++internal;
            EXPECT_EQ(lib.Get<void*>(name.c_str()), nullptr) << name;
        }
    // A library stripped of its symbols would make the loop above pass without checking a single
    // name.
    EXPECT_GT(internal, 0);
}

TEST(Ork714Library, FreshLoadHoldsNoArchive)
{
    Loaded lib;
    ASSERT_TRUE(lib.Ok()) << dlerror();
    EXPECT_EQ(lib.Get<Ork714ArchSizeFn>("_GetVXArchSize")(), 0);
    auto buffer = std::make_unique<SArcBuffer>();
    // Copying from an empty store is a success with nothing added, not an error.
    EXPECT_EQ(lib.Get<Ork714GetArchFn>("_GetVXArch")(buffer.get()), 0);
    EXPECT_EQ(buffer->Count(), 0);
}

TEST(Ork714Library, ArcBufferKeepsItsLastSlotFree)
{
    auto buffer = std::make_unique<SArcBuffer>();
    SDataStruct r;
    r.data[0] = 1.0f;
    // Setting the count by hand skips 998 additions. The next Add fills index 998 and makes the
    // count 999; the one after it is refused with -1, and index 999 stays zero.
    buffer->count = 998;
    EXPECT_EQ(buffer->Add(r), 0);
    EXPECT_EQ(buffer->Count(), 999);
    EXPECT_EQ(buffer->Add(r), -1);
    EXPECT_EQ(buffer->Count(), 999);
    EXPECT_EQ(buffer->records[999].data[0], 0.0f);
    buffer->Clear();
    EXPECT_EQ(buffer->Count(), 0);
    // Clear wipes the stored values as well as the count: this slot held 1.0.
    EXPECT_EQ(buffer->records[998].data[0], 0.0f);
}

class Ork714LibraryOnSim : public ork714test::SimulatedDevice {
protected:
    void SetUp() override
    {
        SimulatedDevice::SetUp();
        SetClockAndValues();
    }

    // One archive operation as the program makes it: load, read, copy, unload.
    int ReadArchive(const char* function, SArcBuffer& buffer)
    {
        Loaded lib;
        EXPECT_TRUE(lib.Ok()) << dlerror();
        if (!lib.Ok())
            return -1;
        // The read's own result is what the caller gets; the copy below runs whatever that result
        // is.
        const int32_t result = lib.Get<Ork714ReadArchiveFn>(function)(fd, owner.get());
        lib.Get<Ork714GetArchFn>("_GetVXArch")(&buffer);
        // Closed by hand, not by the destructor, so that the next line can ask whether the library
        // is gone.
        lib.Close();
        EXPECT_FALSE(IsLoaded()) << "the library stayed in memory";
        return result;
    }
};

TEST_F(Ork714LibraryOnSim, CurrentValuesAndTotalsThroughTheExports)
{
    Loaded lib;
    ASSERT_TRUE(lib.Ok()) << dlerror();
    SDataStruct record;
    EXPECT_EQ(lib.Get<Ork714ReadValuesFn>("_GetVXCurrentData")(fd, &record, owner.get()), 0);
    EXPECT_FLOAT_EQ(record.data[0], 157.0f);
    // Index 24 is group 4, channel 5: parameter 158 plus 5.
    EXPECT_FLOAT_EQ(record.data[24], 163.0f);
    EXPECT_EQ(record.date_time.minute, 30);
    EXPECT_EQ(lib.Get<Ork714ReadValuesFn>("_GetVXTotalData")(fd, &record, owner.get()), 0);
    EXPECT_FLOAT_EQ(record.data[14], 168.0f);
    // The same record held 163 here from the current values; the totals reading has to clear it.
    EXPECT_EQ(record.data[24], 0.0f);
    EXPECT_EQ(lib.Get<Ork714ReadValuesFn>("_GetVXCurrentData")(-1, &record, owner.get()), 1);
    // A null record fails with the same result but adds no box, so the two boxes counted below
    // both come from the closed port.
    EXPECT_EQ(lib.Get<Ork714ReadValuesFn>("_GetVXCurrentData")(fd, nullptr, owner.get()), 1);
    // No port: the exchange's box and the clock's.
    ASSERT_EQ(owner.boxes.size(), 2u);
    EXPECT_TRUE(owner.HasBox("Неизвестная ошибка при чтении данных"));
    EXPECT_TRUE(owner.HasBox("Не удалось прочитать дату и время прибора"));
}

TEST_F(Ork714LibraryOnSim, SilentDeviceFailsTheReadingWithTheClockBox)
{
    Loaded lib;
    ASSERT_TRUE(lib.Ok()) << dlerror();
    device.SilentFor(1000);
    SDataStruct record;
    EXPECT_EQ(lib.Get<Ork714ReadValuesFn>("_GetVXCurrentData")(fd, &record, owner.get()), 1);
    // The clock request is tried five times and the reading then gives up, before any channel is
    // asked.
    EXPECT_EQ(device.Requests().size(), 5u);
    EXPECT_TRUE(owner.HasBox("Не удалось прочитать дату и время прибора"));
}

TEST_F(Ork714LibraryOnSim, TwoArchiveReadingsInARowDeliverOnlyTheirOwnRecords)
{
    device.SetDays(ork714test::DaysArchive(12, {2024, 3, 15, 0, 0, 0}));
    auto first = std::make_unique<SArcBuffer>();
    EXPECT_EQ(ReadArchive("_GetVXDaysData", *first), 0);
    EXPECT_EQ(first->Count(), 12);

    device.SetDays(ork714test::DaysArchive(5, {2024, 3, 15, 0, 0, 0}));
    auto second = std::make_unique<SArcBuffer>();
    EXPECT_EQ(ReadArchive("_GetVXDaysData", *second), 0);
    EXPECT_EQ(second->Count(), 5);
    // Records run newest first, so index 4 lies four days before the 15th.
    EXPECT_EQ(second->records[4].date_time.day, 11);

    sim::Ork714Sim::Archive hours{{{1, 200}}, {}};
    hours.records.push_back({{2024, 3, 15, 11, 0, 0}, {"7.5"}});
    device.SetHours(hours);
    auto third = std::make_unique<SArcBuffer>();
    EXPECT_EQ(ReadArchive("_GetVXHoursData", *third), 0);
    ASSERT_EQ(third->Count(), 1);
    EXPECT_FLOAT_EQ(third->records[0].data[0], 7.5f);
    // One stored hour and the 49 empty ones that end an hours walk make 50 requests, each with its
    // status text.
    EXPECT_EQ(owner.statuses.back(), Ork714::Cp("Считывается час 50"));
}

TEST_F(Ork714LibraryOnSim, ArchivesOfOneLoadAddUpAndTheCopyFillsOnlyFreeSlots)
{
    device.SetDays(ork714test::DaysArchive(3, {2024, 3, 15, 0, 0, 0}));
    sim::Ork714Sim::Archive hours{{{1, 200}}, {}};
    hours.records.push_back({{2024, 3, 15, 11, 0, 0}, {"7.5"}});
    hours.records.push_back({{2024, 3, 15, 10, 0, 0}, {"6.5"}});
    device.SetHours(hours);

    Loaded lib;
    ASSERT_TRUE(lib.Ok()) << dlerror();
    EXPECT_EQ(lib.Get<Ork714ReadArchiveFn>("_GetVXDaysData")(fd, owner.get()), 0);
    EXPECT_EQ(lib.Get<Ork714ReadArchiveFn>("_GetVXHoursData")(fd, owner.get()), 0);
    // Three days and two hours: the second reading does not clear what the first one left.
    EXPECT_EQ(lib.Get<Ork714ArchSizeFn>("_GetVXArchSize")(), 5);

    const auto copy = lib.Get<Ork714GetArchFn>("_GetVXArch");
    auto all = std::make_unique<SArcBuffer>();
    EXPECT_EQ(copy(all.get()), 0);
    ASSERT_EQ(all->Count(), 5);
    EXPECT_FLOAT_EQ(all->records[0].data[0], 0.25f);  // the days first, newest first
    EXPECT_FLOAT_EQ(all->records[2].data[0], 2.25f);
    EXPECT_FLOAT_EQ(all->records[3].data[0], 7.5f);   // then the hours
    EXPECT_FLOAT_EQ(all->records[4].data[0], 6.5f);
    EXPECT_EQ(copy(all.get()), 0);  // appended after what the buffer holds
    EXPECT_EQ(all->Count(), 10);

    auto nearlyFull = std::make_unique<SArcBuffer>();
    // One free slot remains, so just the first of the five records fits.
    nearlyFull->count = 998;
    EXPECT_EQ(copy(nearlyFull.get()), 0);
    EXPECT_EQ(nearlyFull->Count(), 999);
    EXPECT_FLOAT_EQ(nearlyFull->records[998].data[0], 0.25f);
    EXPECT_EQ(nearlyFull->records[999].data[0], 0.0f);
    // A full buffer still gives 0, so the result does not tell a caller that records were left
    // out; the count does.
    EXPECT_EQ(copy(nearlyFull.get()), 0);
    EXPECT_EQ(nearlyFull->Count(), 999);
}

TEST_F(Ork714LibraryOnSim, OnlyTheNewest999ReachTheBuffer)
{
    // More records than the buffer can hold: the walk starts at the newest, so the oldest 201 are
    // the ones left out.
    device.SetDays(ork714test::DaysArchive(1200, {2024, 3, 15, 0, 0, 0}));
    auto buffer = std::make_unique<SArcBuffer>();
    EXPECT_EQ(ReadArchive("_GetVXDaysData", *buffer), 0);
    ASSERT_EQ(buffer->Count(), 999);
    EXPECT_EQ(buffer->records[0].date_time.day, 15);
    EXPECT_FLOAT_EQ(buffer->records[998].data[0], 998.25f);
}

}  // namespace
