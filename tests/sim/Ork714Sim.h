#pragma once
// A simulated ОРК714 metering computer, served on a pseudo-terminal or a
// loopback port by the servers of SimLink.h. It answers the parameter
// requests (clock, current values, totals) and walks its days and hours
// archives backwards, in DLE frames with a CRC-16/XMODEM. It logs every
// request and can be told to misbehave.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

struct Ork714Time {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const Ork714Time&) const = default;
};

// Seconds since 1 January 1970 and back (calendar arithmetic of the sim).
std::int64_t Ork714Seconds(const Ork714Time& t);
Ork714Time Ork714FromSeconds(std::int64_t s);

class Ork714Sim : public Device {
public:
    static constexpr std::uint8_t kReadParameters = 0x1D;
    static constexpr std::uint8_t kArchiveStructure = 0x19;
    static constexpr std::uint8_t kArchiveRecord = 0x18;
    static constexpr int kDaysArchive = 65532;
    static constexpr int kHoursArchive = 65530;

    struct Column {
        int channel;
        int parameter;
    };
    struct Record {
        Record(const Ork714Time& t, std::vector<std::string> v) : time(t), values(std::move(v)) {}
        Ork714Time time;                  // the record's own stamp
        std::vector<std::string> values;  // one text per column; {"-1"} marks an empty record
        bool badStamp = false;            // its answer carries a stamp field that is no number
        std::optional<Ork714Time> next;   // overrides the next moment its answer names
    };
    // Records in any order; a request for moment M gets the newest record
    // stamped before M, an empty record one period before M when none is.
    struct Archive {
        std::vector<Column> columns;
        std::vector<Record> records;
    };
    struct Request {
        std::uint8_t function;
        std::string text;  // the request text, DLE undoubled
        std::string raw;   // the frame as it came
    };

    // Bytes of filler an "endless" answer sends before it gives up (twice
    // what the driver accepts as one answer, and little enough for the
    // pseudo-terminal to hold once nobody reads).
    static constexpr std::size_t kEndlessBytes = 16384;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;
    void OnLineReset() override;

    void SetClock(const Ork714Time& t);
    // The clock's date and time texts as sent (to send malformed ones).
    void SetClockTexts(std::string date, std::string time);
    void SetParameter(int channel, int parameter, std::string value);
    void SetDays(Archive archive);
    void SetHours(Archive archive);

    // Fault switches, each for the next n requests or answers.
    void SilentFor(int requests);      // no answer at all
    void BadCrcFor(int answers);       // the CRC's low byte is wrong
    void ShortFor(int answers);        // the last bytes of the frame are missing
    void EndlessFor(int requests);     // filler bytes without end instead of an answer
    void SetDleInTexts(bool on);       // DLE, DLE STX and DLE ETX inside the skipped texts
    // The switches above start after this many more requests were answered.
    void FaultsAfter(int requests);

    std::vector<Request> Requests() const;
    int CountRequests(std::uint8_t function) const;
    void ClearRequests();
    // Waits (real time, bounded) until the requests seen so far satisfy
    // `pred`, which is asked again as each request comes; false on time-out.
    bool WaitForRequests(const std::function<bool(const std::vector<Request>&)>& pred,
                         int timeoutMs = 20000) const;
    // Requests for the values of a channel (1..5), the clock's not counted.
    static bool IsChannelRequest(const Request& r);

private:
    void HandleFrame(const std::string& raw, Line& out);
    std::string Answer(std::uint8_t function, const std::string& text);
    std::string AnswerParameters(const std::string& text);
    std::string AnswerStructure(const std::string& text);
    std::string AnswerRecord(const std::string& text);

    std::string m_input;         // server thread only
    std::size_t m_streamLeft = 0;  // server thread only
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requested;
    std::string m_clockDate = "01.01.00";
    std::string m_clockTime = "00:00:00";
    std::map<std::pair<int, int>, std::string> m_parameters;
    Archive m_days;
    Archive m_hours;
    int m_faultDelay = 0;
    int m_silent = 0;
    int m_badCrc = 0;
    int m_short = 0;
    int m_endless = 0;
    bool m_dle = false;
    std::vector<Request> m_requests;
};

// A device with a clock, values on every channel and a few weeks of days
// and hours, for manual runs.
void FillOrk714Demo(Ork714Sim& device);

}  // namespace sim
