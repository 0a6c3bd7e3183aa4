// The operator's stop inside the driver: once the program's stop callback
// says so, the driver sends no further request, shows no box and ends the
// operation as a failed one, through the exports as the program calls them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/ork714/Ork714TestSupport.h"

namespace {

using Sim = sim::Ork714Sim;

// A recording main window with the stop the program offers.
struct StoppableOwner : ork714test::RecordingOwner {
    StoppableOwner() { callbacks.is_stopped = &Stopped; }
    static int Stopped(void* context)
    {
        return static_cast<StoppableOwner*>(static_cast<ork714test::RecordingOwner*>(context))->stop.load();
    }
    std::atomic<int> stop{0};
};

enum class Kind { Current, Totals, Days, Hours };

struct Case {
    const char* name;
    Kind kind;
    int answered;  // requests answered before the device falls silent
    // The stop comes once the device has seen this many requests (0: the
    // stop is there before the call).
    int stopAt;
    int records;  // archive records read before the stop
};

class Ork714Stop : public ork714test::SimulatedDevice {
protected:
    void SetUp() override
    {
        SimulatedDevice::SetUp();
        SetClockAndValues();
        device.SetDays(ork714test::DaysArchive(20, {2024, 3, 14, 0, 0, 0}));
        Sim::Archive hours{{{1, 200}}, {}};
        for (int i = 0; i < 20; ++i)
            hours.records.push_back(
                {sim::Ork714FromSeconds(sim::Ork714Seconds({2024, 3, 15, 12, 0, 0}) - i * 3600LL), {"1"}});
        device.SetHours(hours);
    }

    // One operation as the program makes it: load, read (and copy an
    // archive), unload. Returns the reading's result.
    int Run(Kind kind, StoppableOwner& owner, SArcBuffer& buffer)
    {
        ork714test::Loaded lib;
        EXPECT_TRUE(lib.Ok()) << dlerror();
        if (!lib.Ok())
            return -1;
        if (kind == Kind::Current || kind == Kind::Totals) {
            SDataStruct record;
            return lib.Get<Ork714ReadValuesFn>(kind == Kind::Current ? "_GetVXCurrentData" : "_GetVXTotalData")(
                fd, &record, owner.get());
        }
        const int result = lib.Get<Ork714ReadArchiveFn>(kind == Kind::Days ? "_GetVXDaysData" : "_GetVXHoursData")(
            fd, owner.get());
        lib.Get<Ork714GetArchFn>("_GetVXArch")(&buffer);
        return result;
    }
};

TEST_F(Ork714Stop, NoRequestAndNoBoxOnceStopped)
{
    const Case cases[] = {
        {"current values, stopped before the call", Kind::Current, 99, 0, 0},
        {"totals, stopped before the call", Kind::Totals, 99, 0, 0},
        {"days, stopped before the call", Kind::Days, 99, 0, 0},
        {"current values, channel 1 silent", Kind::Current, 1, 2, 0},
        {"totals, channel 3 silent", Kind::Totals, 3, 4, 0},
        {"totals, the clock silent", Kind::Totals, 0, 1, 0},
        // Structure, clock, three records; the fourth gets no answer.
        {"days, silent after three records", Kind::Days, 5, 6, 3},
        {"hours, silent after three records", Kind::Hours, 5, 6, 3},
        {"days, the structure silent", Kind::Days, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearRequests();
        device.FaultsAfter(c.answered);
        device.SilentFor(1000);
        StoppableOwner owner;
        auto buffer = std::make_unique<SArcBuffer>();
        if (c.stopAt == 0)
            owner.stop = 1;
        int result = -1;
        std::thread worker([&] { result = Run(c.kind, owner, *buffer); });
        std::size_t seenAtStop = 0;
        if (c.stopAt > 0) {
            ASSERT_TRUE(device.WaitForRequests(
                [&](const std::vector<Sim::Request>& r) { return r.size() >= static_cast<std::size_t>(c.stopAt); }));
            seenAtStop = device.Requests().size();
            owner.stop = 1;
        }
        worker.join();
        device.SilentFor(0);
        device.FaultsAfter(0);

        // The read in progress ends on the line's time-out; nothing else is
        // sent (one more request only if the stop fell just before it).
        EXPECT_LE(device.Requests().size(), seenAtStop + 1);
        EXPECT_TRUE(owner.boxes.empty()) << (owner.boxes.empty() ? "" : owner.boxes[0].first);
        if (c.kind == Kind::Current || c.kind == Kind::Totals) {
            EXPECT_EQ(result, 1);
        } else {
            EXPECT_EQ(result, 0);  // an archive export always returns 0
            EXPECT_EQ(buffer->Count(), c.records);
        }
    }
}

// A stop callback that never says so changes nothing.
TEST_F(Ork714Stop, AnOwnerThatDoesNotStopReadsAsBefore)
{
    StoppableOwner owner;
    auto buffer = std::make_unique<SArcBuffer>();
    EXPECT_EQ(Run(Kind::Totals, owner, *buffer), 0);
    EXPECT_EQ(device.Requests().size(), 6u);
    EXPECT_EQ(Run(Kind::Days, owner, *buffer), 0);
    EXPECT_EQ(buffer->Count(), 20);
    EXPECT_TRUE(owner.boxes.empty());
}

}  // namespace
