#pragma once
// Simulated КРН-01 and КРН-01И heat meters: ASCII register reads (function
// 3, LRC) answered from a register table, the КРН-01И day and hour rings of
// ten-byte records (read as 6 registers at 0x8000 + index and
// 0xC000 + index), and faults on demand.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

class KrnMeter : public Device {
public:
    explicit KrnMeter(int address = 1) : m_address(address) {}

    // Register values as the meter sends them (high byte first). Data bytes
    // d0, d1, ... of a reply are the registers' high and low bytes in turn.
    void SetBytes(int first, const std::vector<std::uint8_t>& bytes);
    // Four data bytes of an IEEE single, least significant first.
    void SetFloat(int first, float value);
    // The clock: BCD second, minute, hour.
    void SetClock(int second, int minute, int hour);
    // Operating time: minutes and whole hours (КРН-01: register 125,
    // КРН-01И: register 124).
    void SetRunTime(int reg, int minutes, int hours);

    // КРН-01И: serial, installation date, ring state and records.
    void SetSerial(std::int32_t serial);
    void SetInstallDate(int year, int month, int day);
    // Next-write pointers (byte addresses) and wrap bits of register 180.
    void SetRings(int dayPointer, bool dayWrapped, int hourPointer, bool hourWrapped);
    void SetDayRecord(int index, float value, int minutes, int u, int year, int month, int day);
    void SetHourRecord(int index, float value, int m, int u, int year, int month, int day, int hour);

    // Faults: registers whose reads are never answered, and the next k
    // requests of any kind left unanswered.
    void KillRegister(int first);
    void StaySilent(int k);
    // Answers `k` more requests, then none at all (-1: never falls silent).
    void FallSilentAfter(int k);
    // Every answer to an archive record comes back as line noise of the
    // right length.
    void AnswerRecordsWithGarbage(bool on);

    // First registers of the requests seen, in order.
    std::vector<int> Requests() const;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnLineReset() override;

private:
    void HandleFrame(const std::string& frame, Line& out);

    int m_address;
    mutable std::mutex m_mutex;
    std::map<int, std::uint16_t> m_regs;
    std::map<int, std::vector<std::uint16_t>> m_records;  // first register -> 6 registers
    std::set<int> m_dead;
    int m_silent = 0;
    int m_answersLeft = -1;
    bool m_garbage = false;
    std::string m_pending;
    std::vector<int> m_requests;
};

// A КРН-01 at `address` with a clock, a current value 1.5, 300 h 12 min
// operating time and a total 1234.5.
void FillKrn01(KrnMeter& meter);
// A КРН-01И with serial 123456, installed 25.03.16, the same values, five
// day records and a wrapped hour ring of 720 records.
void FillKrn01i(KrnMeter& meter);

}  // namespace sim
