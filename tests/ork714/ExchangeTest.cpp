// The serial wrapper and the frame exchange against the simulated device.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "ork714/Ork714Driver.h"
#include "tests/ork714/Ork714TestSupport.h"

using namespace Ork714;
using ork714test::RecordingOwner;

namespace {

// Asks for two parameters, 60 and 61 of channel 0. A tab precedes each field and a form feed ends
// each group; the answer repeats each group and puts the value after it, here the date and the
// time.
const char kClock[] = "\t0\t60\f\t0\t61\f";

// Runs one exchange at a time between the driver and the simulated device, which keeps the
// requests it receives. Counting these shows how many attempts an exchange took, and the owner
// records the message boxes.
class Ork714Exchange : public ork714test::DriverOnSim {
protected:
    std::string Run(std::string_view request = kClock) { return driver->Exchange(FN_READ_PARAMETERS, request); }
};

TEST_F(Ork714Exchange, AnswersAreWholeFramesWithTheirText)
{
    const std::string answer = Run();
    ASSERT_FALSE(answer.empty());
    // The length worked out from the frame equals the size of the answer, so no stray bytes follow
    // it.
    EXPECT_EQ(COrk714Driver::FrameLength(answer), answer.size());
    EXPECT_EQ(COrk714Driver::Payload(answer), "\t0\t60\f\t15.03.24\tdd.mm.yy\f\t0\t61\f\t12:30:05\thh:mm:ss\f");
    ASSERT_EQ(device.CountRequests(FN_READ_PARAMETERS), 1);
    EXPECT_EQ(device.Requests()[0].raw, COrk714Driver::BuildFrame(FN_READ_PARAMETERS, kClock));
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Exchange, DeviceAnsweringOnTheThirdAttempt)
{
    // Two requests go unanswered and the third is served, hence a count of 3.
    device.SilentFor(2);
    EXPECT_FALSE(Run().empty());
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 3);
}

TEST_F(Ork714Exchange, SilentDeviceCostsFiveAttemptsAndGivesNothing)
{
    device.SilentFor(5);
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 5);
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Exchange, BadFramesAreRetriedAndNeverReturned)
{
    // Four bad frames leave the fifth and last attempt, which still succeeds. With five bad ones,
    // below, none is left.
    device.BadCrcFor(4);
    EXPECT_FALSE(Run().empty());
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 5);

    // The device goes on counting between exchanges, so the list is emptied before each part.
    device.ClearRequests();
    device.BadCrcFor(5);
    EXPECT_TRUE(Run().empty()) << "a frame with a bad CRC after the last attempt is no answer";
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 5);

    device.ClearRequests();
    device.ShortFor(1);  // cut short: ends on line silence, then fails
    EXPECT_FALSE(Run().empty());
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 2);
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Exchange, EndlessStreamIsCutOffAsAFailedAttempt)
{
    device.EndlessFor(5);
    // The device would send without end, so this returns only because the driver gives up on each
    // attempt by itself.
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(device.CountRequests(FN_READ_PARAMETERS), 5);

    device.ClearRequests();
    device.EndlessFor(1);
    EXPECT_FALSE(Run().empty());
    // One request is lost to the stream and one has to be answered; the bound leaves room for one
    // more failure within the five attempts.
    EXPECT_LE(device.CountRequests(FN_READ_PARAMETERS), 3);
}

TEST_F(Ork714Exchange, DleInTheAnswerText)
{
    device.SetDleInTexts(true);
    device.SetParameter(1, 156, "12.5");
    const std::string answer = Run("\t1\t156\f");
    ASSERT_FALSE(answer.empty());
    // The text holds 10 03 and 10 02, in ASCII the pairs DLE ETX and DLE STX, and a DLE right
    // before the form feed. These bytes have to come back unchanged instead of being taken for the
    // marks of a frame.
    EXPECT_EQ(COrk714Driver::Payload(answer), std::string("\t1\t156\f\t12.5\tG\x10\x03J\x10\x02\x10\f"));
}

TEST_F(Ork714Exchange, PortFailuresEndTheExchangeWithOneBox)
{
    // -1 stands for a port without a connection.
    Serial_port none(-1);
    COrk714Driver noPort(&none, Owner(owner.get()));
    EXPECT_TRUE(noPort.Exchange(FN_READ_PARAMETERS, kClock).empty());
    // One box for the whole exchange: a port failure is not tried again five times like a silent
    // device.
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_EQ(owner.boxes[0], std::make_pair(Cp("Неизвестная ошибка при чтении данных"), Cp("Чтение данных")));

    // A descriptor that takes no bytes: the write fails.
    const int readOnly = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    Serial_port bad(readOnly);
    COrk714Driver badPort(&bad, Owner(owner.get()));
    EXPECT_TRUE(badPort.Exchange(FN_READ_PARAMETERS, kClock).empty());
    // The boxes add up over both drivers, so 2 means one more for the failed write.
    EXPECT_EQ(owner.boxes.size(), 2u);
    ::close(readOnly);
}

// The simulated device answers a request however the line splits it.
TEST(Ork714SimLine, RequestArrivingByteByByteIsAnswered)
{
    // Collects what the device sends, in place of a real line.
    struct Recorder : sim::Line {
        std::string sent;
        void Send(const void* data, std::size_t n) override { sent.append(static_cast<const char*>(data), n); }
    } line;
    sim::Ork714Sim device;
    device.SetClock({2024, 3, 15, 12, 30, 5});
    // Line noise before the frame, then the frame one byte per read.
    const std::string bytes = "\x55\x10" + COrk714Driver::BuildFrame(FN_READ_PARAMETERS, kClock);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        device.OnReceive(&b, 1, line);
    }
    ASSERT_EQ(device.CountRequests(FN_READ_PARAMETERS), 1);
    EXPECT_EQ(COrk714Driver::FrameLength(line.sent), line.sent.size());
    EXPECT_TRUE(COrk714Driver::CheckCrc(line.sent));
}

TEST(Ork714SerialPort, NoConnectionFromEveryOperationButGetTimeouts)
{
    Serial_port port(-1);
    char b = 0;
    // Turns a thrown DriverError into its code. The 1 at the end means that nothing was thrown.
    auto code = [](auto&& f) {
        try {
            f();
        } catch (const DriverError& e) {
            return e.code();
        }
        return 1;
    };
    EXPECT_EQ(code([&] { port.read_byte(b, -1); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.write_byte(b, -1); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.wait_for_char('x', 10); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.in_queue(); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.out_queue(); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.purge_input(); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(code([&] { port.purge_output(); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(port.get_timeouts().read_total_constant, 0u);
    Timeouts t;
    t.read_total_constant = 500;
    EXPECT_EQ(code([&] { port.set_timeouts(t); }), DRIVER_ERR_NO_CONNECTION);
    EXPECT_EQ(port.get_timeouts().read_total_constant, 500u);  // stored before the check
}

TEST(Ork714SerialPort, TransfersAndWaitsOnAPipe)
{
    // A pipe is enough for these calls: p[0] is the end for reading and p[1] the one for writing.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    Serial_port reader(p[0]);
    Serial_port writer(p[1]);
    writer.write("abcZ", 4, -1);
    EXPECT_EQ(reader.in_queue(), 4);
    // "abc" is dropped and the Z itself is taken as well, so the queue is empty afterwards.
    EXPECT_EQ(reader.wait_for_char('Z', 1000), 'Z');  // drops what came before
    EXPECT_EQ(reader.in_queue(), 0);
    try {
        // The writing end is still open and the pipe is empty, so the wait can end only by its 20
        // ms limit.
        reader.wait_for_char('Z', 20);
        FAIL() << "no time-out";
    } catch (const DriverError& e) {
        EXPECT_EQ(e.code(), DRIVER_ERR_TIMEOUT);
        EXPECT_EQ(e.text(), Cp("Таймаут чтения данных"));
    }
    writer.write_byte('q', -1);
    char b = 0;
    reader.read_byte(b, -1);
    EXPECT_EQ(b, 'q');
    ::close(p[1]);
    try {
        // With the writing end closed, read reports the end of input at once. That must become a
        // time-out error too, and not an endless wait or a byte left over from before.
        reader.read_byte(b, -1);  // end of input: no byte
        FAIL() << "no time-out";
    } catch (const DriverError& e) {
        EXPECT_EQ(e.code(), DRIVER_ERR_TIMEOUT);
    }
    ::close(p[0]);
}

}  // namespace
