// ОРК714 answers: any bytes go through the frame checks and the parameter
// and archive parsers without a memory error; unstuffing what was stuffed
// gives the text back.

#include "fuzz/FuzzSupport.h"
#include "ork714/DriverError.h"
#include "ork714/Ork714Driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Ork714::COrk714Driver;
    fuzz::Input in(data, size);
    const int index = in.Byte() % 8;
    const std::string_view bytes = in.Rest();

    (void)COrk714Driver::FrameLength(bytes);
    // The driver's failures are exceptions that its operations catch.
    try {
        if (COrk714Driver::CheckCrc(bytes))
            (void)COrk714Driver::Payload(bytes);
    } catch (const Ork714::DriverError&) {
    }
    FUZZ_CHECK(COrk714Driver::Unstuff(COrk714Driver::Stuff(bytes)) == bytes);
    const std::string frame = COrk714Driver::BuildFrame(0x1D, bytes);
    FUZZ_CHECK(COrk714Driver::FrameLength(frame) == frame.size());
    FUZZ_CHECK(COrk714Driver::CheckCrc(frame));

    COrk714Driver driver(nullptr, Ork714::Owner(nullptr));
    SDataStruct record{};
    try {
        (void)driver.ParseParameterAnswer(std::string(bytes), &record, index);
    } catch (const Ork714::DriverError&) {
    }
    try {
        (void)driver.ParseArchiveRecord(std::string(bytes));
    } catch (const Ork714::DriverError&) {
    }
    return 0;
}
