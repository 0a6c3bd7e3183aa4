// Frames, CRC and DLE stuffing of the driver's exchange.

#include <gtest/gtest.h>

#include <string>

#include "ork714/DriverError.h"
#include "ork714/Ork714Driver.h"

using Ork714::COrk714Driver;

namespace {

std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

TEST(Ork714Crc, CheckValueAndEmptyInput)
{
    const std::string check = "123456789";
    EXPECT_EQ(COrk714Driver::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0x31C3);
    EXPECT_EQ(COrk714Driver::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), 0), 0);
    EXPECT_EQ(COrk714Driver::Crc16(reinterpret_cast<const std::uint8_t*>(check.data()), -3), 0);
}

TEST(Ork714Frame, GoldenRequestFrames)
{
    struct Case {
        std::uint8_t function;
        std::string text;
        std::string frame;
    } cases[] = {
        {0x1D, "\t0\t60\f\t0\t61\f",
         Bytes({0x10, 0x01, 0x10, 0x1F, 0x1D, 0x10, 0x02, 0x09, 0x30, 0x09, 0x36, 0x30, 0x0C, 0x09, 0x30, 0x09,
                0x36, 0x31, 0x0C, 0x10, 0x03, 0x57, 0xA2})},
        {0x19, "\t0\t65532\f",
         Bytes({0x10, 0x01, 0x10, 0x1F, 0x19, 0x10, 0x02, 0x09, 0x30, 0x09, 0x36, 0x35, 0x35, 0x33, 0x32, 0x0C,
                0x10, 0x03, 0x8E, 0x0D})},
        // A DLE in the text is doubled and the CRC covers it as sent.
        {0x1D, std::string("\t1\x10\t2\f"),
         Bytes({0x10, 0x01, 0x10, 0x1F, 0x1D, 0x10, 0x02, 0x09, 0x31, 0x10, 0x10, 0x09, 0x32, 0x0C, 0x10, 0x03,
                0x79, 0x5F})},
        // A CRC of 0x1003 looks like a second DLE ETX: it is neither doubled
        // nor taken for the end of the text.
        {0x1D, "\t48\t245\f",
         Bytes({0x10, 0x01, 0x10, 0x1F, 0x1D, 0x10, 0x02, 0x09, 0x34, 0x38, 0x09, 0x32, 0x34, 0x35, 0x0C, 0x10,
                0x03, 0x10, 0x03})},
    };
    for (const Case& c : cases) {
        const std::string frame = COrk714Driver::BuildFrame(c.function, c.text);
        EXPECT_EQ(frame, c.frame);
        EXPECT_TRUE(COrk714Driver::CheckCrc(frame));
        EXPECT_EQ(COrk714Driver::FrameLength(frame), frame.size());
        EXPECT_EQ(COrk714Driver::Payload(frame), c.text);
        for (std::size_t n = 0; n < frame.size(); ++n)
            EXPECT_EQ(COrk714Driver::FrameLength(frame.substr(0, n)), 0u) << n;
    }
}

TEST(Ork714Frame, StuffingRoundTripKeepsEveryDle)
{
    const std::string texts[] = {
        "", "\x10", std::string("\x10\x10"), std::string("a\x10\x03z"), std::string("\x10\x02\x10\x03\x10"),
        std::string("\t7\x10\f\x10\x10\x10"),
    };
    for (const std::string& t : texts) {
        const std::string stuffed = COrk714Driver::Stuff(t);
        EXPECT_EQ(stuffed.size(), t.size() + std::count(t.begin(), t.end(), '\x10'));
        EXPECT_EQ(COrk714Driver::Unstuff(stuffed), t);
        // Inside a frame the stuffed text never ends the payload early.
        EXPECT_EQ(COrk714Driver::Payload(COrk714Driver::BuildFrame(0x1D, t)), t);
    }
    // A lone DLE stays as it is.
    EXPECT_EQ(COrk714Driver::Unstuff(std::string("a\x10" "b")), std::string("a\x10" "b"));
}

TEST(Ork714Frame, WholeFrameIsFoundOnlyWhenComplete)
{
    const std::string frame = COrk714Driver::BuildFrame(0x18, std::string("\t1\x10\x03\f"));
    for (std::size_t n = 0; n < frame.size(); ++n)
        EXPECT_EQ(COrk714Driver::FrameLength(frame.substr(0, n)), 0u) << n;
    EXPECT_EQ(COrk714Driver::FrameLength(frame + "xyz"), frame.size());
    // Bytes before the frame's start are not a frame.
    EXPECT_EQ(COrk714Driver::FrameLength("\x55" + frame), 0u);
    EXPECT_THROW(COrk714Driver::Payload("\x55" + frame), Ork714::DriverError);
}

TEST(Ork714Frame, CrcCheckOfShortAndDamagedAnswers)
{
    std::string frame = COrk714Driver::BuildFrame(0x1D, "\t0\t60\f");
    EXPECT_TRUE(COrk714Driver::CheckCrc(frame));
    frame[9] ^= 0x01;
    EXPECT_FALSE(COrk714Driver::CheckCrc(frame));
    EXPECT_FALSE(COrk714Driver::CheckCrc("\x00"));
    // Two zero bytes pass the CRC rule but are no frame.
    EXPECT_TRUE(COrk714Driver::CheckCrc(std::string(2, '\0')));
    EXPECT_EQ(COrk714Driver::FrameLength(std::string(2, '\0')), 0u);
}

}  // namespace
