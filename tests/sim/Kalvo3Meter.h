#pragma once
// A simulated Кальво-3 heat meter: answers ASCII register reads (function 3,
// LRC) from its register map: the identity and version blocks, the
// configuration block, current values, totals and the installation date,
// the supply scheme with its descriptor, code list and formula tables, and
// the day and hour rings with their write positions, laid out by firmware
// version (below 21, 21 to 25, 26 and up). Reads of a record start at the
// record's own register, as the meter's firmware addresses them.
//
// Faults: registers that are never answered, the next k answers with a bad
// LRC, the next k requests left unanswered, and ring write positions past
// the ring.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

// The meter's 32-bit number for a float (sign, exponent + 1, mantissa
// spread over the bytes as the meter sends them).
std::vector<std::uint8_t> Kalvo3Float(float value);

struct Kalvo3Date {
    int year = 2024;  // four digits
    int month = 1;
    int day = 1;
    int hour = 0;
};

class Kalvo3Meter : public Device {
public:
    explicit Kalvo3Meter(int address = 1, int version = 26);

    int Address() const { return m_address; }
    int Version() const { return m_version; }
    int DayDepth() const { return m_version < 26 ? 365 : 184; }
    int HourDepth() const { return m_version < 26 ? 1080 : 1440; }

    // Identity: serial text, NUL, object text (CP1251), 56 bytes in all.
    void SetIdentity(const std::string& serial, const std::string& object);
    // Version 1 devices carry no version mark.
    void SetVersion(int version);
    void SetClock(const Kalvo3Date& now, int minute = 30, int second = 15);
    void SetInstallDate(int year, int month, int day);
    void SetScheme(int scheme, bool summer);
    // The descriptor, code list (codes 100 + position), the scheme tables
    // and two formula blocks: Q1 "M1(h1-h2)" and Q2 "M3(h2-hx)", numbered 1 and 2.
    void SetFormulas();
    void SetConfig(std::uint8_t thresholdKind, std::uint8_t byte49);
    // Current values (blocks A, B, C) and totals (block D) from a seed.
    void SetCurrentValues(float seed);
    void SetTotals(float seed);
    // Writes `count` day (hour) records, the first dated `first`, one day
    // (hour) apart, from slot 0 on; more than the depth wraps the ring.
    // The write position and the wrap indicator follow.
    void WriteDays(int count, Kalvo3Date first);
    void WriteHours(int count, Kalvo3Date first);
    // Raw ring write positions (a fault when past the ring).
    void SetPositions(int dayPosition, int hourPosition, bool hourHighBit);

    // Blocks read from their first register exactly.
    void SetBlock(int first, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> Block(int first) const;

    // Faults.
    void KillRegister(int first);
    void ReviveRegister(int first);
    void CorruptLrc(int k);
    void StaySilent(int k);

    // First registers of the requests seen, in order.
    std::vector<int> Requests() const;
    std::size_t RequestCount() const;

    // The same answer without a line: 1 and the data bytes as a reader
    // receives them, 0 where the meter would not answer validly (faults
    // included). For tests that read from memory.
    int Read(int address, int first, int count, std::uint8_t* out);

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnLineReset() override;

private:
    void HandleFrame(const std::string& frame, Line& out);
    bool Answer(int first, int count, std::vector<std::uint8_t>& bytes) const;
    void UpdateVersionBlock();
    std::vector<std::uint8_t> DayRecord(int serial, const Kalvo3Date& date) const;
    std::vector<std::uint8_t> HourRecord(int serial, const Kalvo3Date& date) const;
    void SetPointerBlock();

    int m_address;
    int m_version;
    mutable std::mutex m_mutex;
    std::map<int, std::vector<std::uint8_t>> m_blocks;
    std::vector<std::uint8_t> m_descriptor;  // from register 0x0C00, 16 bytes per register number
    std::vector<std::vector<std::uint8_t>> m_days, m_dayExtra, m_hours, m_hourExtra;
    int m_dayPosition = 40 + 54;
    int m_hourPosition = 0;
    bool m_hourHighBit = false;
    std::set<int> m_dead;
    int m_badLrc = 0;
    int m_silent = 0;
    std::string m_pending;
    std::vector<int> m_requests;
};

// A meter of the given version at address 1 with serial "123456", object
// "Котельная №1", installed 15.01.2023, scheme 2, 400 days (wrapped on
// versions below 26: 365 slots; 184 from 26) and 1500 hours of records
// ending 2024-02-05, and the clock at 2024-02-05 14:30.
void FillKalvo3(Kalvo3Meter& meter);

}  // namespace sim
