// The library's exported functions. Each reading call builds its own port
// wrapper and driver on the caller's descriptor and destroys them before it
// returns; no exception ever leaves the library. The one state kept between
// calls is the archive cache, which goes when the library is unloaded.

#include "ork714/Ork714Api.h"
#include "ork714/Ork714Driver.h"

#define ORK714_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

Ork714::SArcStruct arc_cache;

template <typename Operation>
int32_t RunOperation(int port, const Ork714Owner* owner, Operation operation)
{
    try {
        Ork714::Serial_port serial(port);
        Ork714::COrk714Driver driver(&serial, Ork714::Owner(owner));
        return operation(driver);
    } catch (...) {
        return 1;
    }
}

}  // namespace

ORK714_EXPORT int32_t _GetVXCurrentData(int port, SDataStruct* data, const Ork714Owner* owner)
{
    if (!data)
        return 1;
    return RunOperation(port, owner, [data](Ork714::COrk714Driver& d) { return d.GetCurrentData(data) == 0 ? 0 : 1; });
}

ORK714_EXPORT int32_t _GetVXTotalData(int port, SDataStruct* data, const Ork714Owner* owner)
{
    if (!data)
        return 1;
    return RunOperation(port, owner, [data](Ork714::COrk714Driver& d) { return d.GetTotalData(data) == 0 ? 0 : 1; });
}

ORK714_EXPORT int32_t _GetVXDaysData(int port, const Ork714Owner* owner)
{
    RunOperation(port, owner, [](Ork714::COrk714Driver& d) { return d.GetDaysData(arc_cache); });
    return 0;
}

ORK714_EXPORT int32_t _GetVXHoursData(int port, const Ork714Owner* owner)
{
    RunOperation(port, owner, [](Ork714::COrk714Driver& d) { return d.GetHoursData(arc_cache); });
    return 0;
}

ORK714_EXPORT int32_t _GetVXArchSize(void) { return static_cast<int32_t>(arc_cache.records.size()); }

ORK714_EXPORT int32_t _GetVXArch(SArcBuffer* buffer)
{
    if (!buffer)
        return 0;
    for (const SDataStruct& record : arc_cache.records)
        if (buffer->Add(record) != 0)
            break;
    return 0;
}
