// The answer parsers on golden answer texts.

#include <gtest/gtest.h>

#include "ork714/DateTime.h"
#include "ork714/Ork714Driver.h"
#include "tests/ork714/Ork714TestSupport.h"

using Ork714::COrk714Driver;

namespace {

// Feeds hand-written answer texts to the driver's two answer parsers and checks what they store.
// The driver has a null port, because parsing needs no line: BuildFrame makes the frame a device
// would send, and the parser unpacks it again. Parameter answers fill a caller's record and fail
// silently, while archive answers fill the driver's stamps and values and report a failure through
// a box, which the recording owner collects.
class Ork714Parse : public ::testing::Test {
protected:
    static std::string Answer(const std::string& payload) { return COrk714Driver::BuildFrame(0x1D, payload); }

    ork714test::RecordingOwner owner;
    COrk714Driver driver{nullptr, Ork714::Owner(owner.get())};
};

// One answer record: HT channel HT parameter FF HT value HT units FF.
std::string Rec(int channel, int parameter, const std::string& value, const std::string& units = "GJ")
{
    return "\t" + std::to_string(channel) + "\t" + std::to_string(parameter) + "\f\t" + value + "\t" + units + "\f";
}

TEST_F(Ork714Parse, ParameterAnswerPlacesValuesByGroupAndChannel)
{
    // The record's stamp comes from the driver's device_time, not from the answer, so the test
    // sets it by hand.
    driver.device_time = Ork714::MakeDateTime(2024, 3, 15, 12, 30, 5);
    SDataStruct record;
    const std::string answer =
        Answer(Rec(3, 156, "1.5") + Rec(3, 155, "-2.25") + Rec(3, 150, "1e2") + Rec(3, 157, "abc") + Rec(3, 158, "7") +
               Rec(3, 159, "99"));
    // The last argument is the zero-based channel, 2 for channel 3. A value lands at group * 5 +
    // channel, so the second group's value goes to index 7.
    ASSERT_TRUE(driver.ParseParameterAnswer(answer, &record, 2));
    EXPECT_FLOAT_EQ(record.data[0 * 5 + 2], 1.5f);
    EXPECT_FLOAT_EQ(record.data[1 * 5 + 2], -2.25f);
    EXPECT_FLOAT_EQ(record.data[2 * 5 + 2], 100.0f);
    EXPECT_FLOAT_EQ(record.data[3 * 5 + 2], -1.0f);  // letters read as -1
    EXPECT_FLOAT_EQ(record.data[4 * 5 + 2], 7.0f);
    for (int i = 25; i < 30; ++i)
        EXPECT_EQ(record.data[i], 0.0f);  // the sixth value is not used
    for (int g = 0; g < 5; ++g)
        for (int c : {0, 1, 3, 4})
            EXPECT_EQ(record.data[g * 5 + c], 0.0f);
    EXPECT_EQ(record.date_time.year, 2024);
    EXPECT_EQ(record.date_time.day, 15);
    EXPECT_EQ(record.date_time.second, 5);
}

TEST_F(Ork714Parse, TotalsClearGroupsTheAnswerDoesNotGive)
{
    SDataStruct record;
    // A non-zero fill tells a cleared slot from an untouched one. For channel 0 the groups missing
    // from the answer, indexes 15 and 20, must become zero, while index 1 of the next channel
    // keeps 42.
    for (float& v : record.data)
        v = 42.0f;  // left from a current-values reading
    ASSERT_TRUE(driver.ParseParameterAnswer(Answer(Rec(1, 160, "10.5") + Rec(1, 161, "20") + Rec(1, 163, "30")),
                                            &record, 0));
    EXPECT_FLOAT_EQ(record.data[0], 10.5f);
    EXPECT_FLOAT_EQ(record.data[5], 20.0f);
    EXPECT_FLOAT_EQ(record.data[10], 30.0f);
    EXPECT_EQ(record.data[15], 0.0f);
    EXPECT_EQ(record.data[20], 0.0f);
    EXPECT_FLOAT_EQ(record.data[1], 42.0f);  // other channels untouched
    // A zero moment is 30 December 1899, which splits into century 18 and short year 99.
    EXPECT_EQ(record.date_time.century, 18);  // the driver's zero time
    EXPECT_EQ(record.date_time.year_short, 99);
}

TEST_F(Ork714Parse, MalformedParameterAnswersLeaveTheRecordAsItWas)
{
    const std::string cases[] = {
        Answer("\t1\tX\f\t1.5\tGJ\f"),     // parameter number not a number
        Answer("\t1\t160\f\t1.5"),         // the only record is cut off
        Answer(""),                        // no record at all
        "\x10\x01garbage",                 // no frame
    };
    for (const std::string& answer : cases) {
        SDataStruct record;
        // The marker shows that a failed parse writes no value, and the zero year below shows that
        // it writes no stamp either.
        record.data[0] = 5.0f;
        EXPECT_FALSE(driver.ParseParameterAnswer(answer, &record, 0));
        EXPECT_FLOAT_EQ(record.data[0], 5.0f);
        EXPECT_EQ(record.date_time.year, 0);
    }
    // These failures raise no box; the false result is the one sign the caller gets.
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Parse, RecordCutOffAtTheEndAddsNoValue)
{
    SDataStruct record;
    // One complete record is enough for success. The second lacks its units and closing FF, so its
    // 2.5 does not reach index 6, which is group 1, channel 2.
    ASSERT_TRUE(driver.ParseParameterAnswer(Answer(Rec(2, 160, "1") + "\t2\t161\f\t2.5"), &record, 1));
    EXPECT_FLOAT_EQ(record.data[1], 1.0f);
    EXPECT_EQ(record.data[6], 0.0f);
}

TEST_F(Ork714Parse, DleSequencesInsideTheAnswerText)
{
    SDataStruct record;
    // The units hold DLE ETX, DLE STX and a lone DLE at the end. If the ETX pair were taken for
    // the end of the text, the second record would be lost.
    const std::string units{'G', 0x10, 0x03, 'J', 0x10, 0x02, 0x10};
    ASSERT_TRUE(driver.ParseParameterAnswer(Answer(Rec(5, 156, "3.5", units) + Rec(5, 155, "4.5", units)), &record, 4));
    EXPECT_FLOAT_EQ(record.data[4], 3.5f);
    EXPECT_FLOAT_EQ(record.data[9], 4.5f);
}

std::string ArchiveAnswer(const std::string& stamps, const std::string& values)
{
    // The header field comes before the stamps, as in a device answer, so the parser has to step
    // over it to reach the first stamp.
    return COrk714Driver::BuildFrame(0x18, "\t0\t65532\f" + stamps + values);
}

TEST_F(Ork714Parse, ArchiveRecordGivesThreeStampsAndTheValues)
{
    // Each stamp is day, month, two-digit year, hour, minute and second, closed by HT FF; year 24
    // is read as 2024.
    const std::string stamps = "15\t03\t24\t12\t30\t00\t\f14\t03\t24\t00\t00\t00\t\f15\t03\t24\t00\t00\t00\t\f";
    ASSERT_TRUE(driver.ParseArchiveRecord(ArchiveAnswer(stamps, "\t1.5\f\t-1\f\tx\f")));
    EXPECT_DOUBLE_EQ(driver.stamps[0], Ork714::MakeDateTime(2024, 3, 15, 12, 30, 0));
    EXPECT_DOUBLE_EQ(driver.stamps[1], Ork714::MakeDateTime(2024, 3, 14, 0, 0, 0));
    EXPECT_DOUBLE_EQ(driver.stamps[2], Ork714::MakeDateTime(2024, 3, 15, 0, 0, 0));
    // An unreadable value becomes -1 and keeps its place, so later values still match their
    // columns. It cannot be told from a real -1 afterwards.
    EXPECT_EQ(driver.values, (std::vector<float>{1.5f, -1.0f, -1.0f}));
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Parse, MalformedArchiveRecordsAreReported)
{
    // Sound stamps fill the other places, so each case below has a single defect.
    const std::string good = "15\t03\t24\t12\t30\t00\t\f";
    const std::string cases[] = {
        ArchiveAnswer("15\t03\t24\t12\t30\t\f" + good + good, "\t1\f"),            // five fields
        ArchiveAnswer("15\t03\t24\t12\t30\t00\t07\t\f" + good + good, "\t1\f"),    // seven fields
        ArchiveAnswer("x\t03\t24\t12\t30\t00\t\f" + good + good, "\t1\f"),         // not a number
        ArchiveAnswer("30\t02\t24\t12\t30\t00\t\f" + good + good, "\t1\f"),        // 30 February
        ArchiveAnswer(good + good, ""),                                            // a stamp missing
        ArchiveAnswer(good + good + good, "\t1\f\t2"),                             // value not closed
    };
    for (const std::string& answer : cases) {
        // Cleared for each case, so the count of one shows that this very answer was reported, and
        // reported once.
        owner.boxes.clear();
        EXPECT_FALSE(driver.ParseArchiveRecord(answer));
        ASSERT_EQ(owner.boxes.size(), 1u);
        EXPECT_TRUE(owner.HasBox("Не удалось разобрать данные"));
    }
}

}  // namespace
