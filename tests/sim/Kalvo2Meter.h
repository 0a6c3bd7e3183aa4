#pragma once
// A simulated Кальво-2 heat meter, and the portable data device that has
// collected several of them. It answers the readiness handshake ('*' gives
// "0123" and 0x17), block reads (five nibble bytes: address bits 15-12,
// 11-8, 7-4, 3-0 and the bank; answered by 128 bytes of that bank and their
// 8-bit sum) and fast-mode bank transfers ('Z' or 'G' echoed, then '0' +
// bank: 16 kB of 0x2000-0x5FFF, or 32 kB of 0x8000-0xFFFF as two halves,
// each followed by its sum). Long answers go out piece by piece, optionally
// at a line speed. In portable-device mode it also answers the device
// handshake ('U') and the record choice ("N1" to "N8").
//
// Its memory is eight banks of 64 kB per stored record, filled by the
// builders below; it logs every request and fails on demand.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

// The memory of one meter: banks 0..7, 16-bit addresses (reads wrap).
struct Kalvo2Memory {
    Kalvo2Memory() : bytes(8 * 65536, 0xFF) {}
    std::vector<std::uint8_t> bytes;

    std::uint8_t* At(int bank, int address) { return bytes.data() + 65536 * (bank & 7) + (address & 0xFFFF); }
    void Put(int bank, int address, const void* data, std::size_t n);
    void Fill(int bank, int address, std::uint8_t value, std::size_t n);
    void PutWord(int bank, int address, std::uint16_t w);
    void PutFloat(int bank, int address, float f);
    std::uint8_t Get(int bank, int address) const { return bytes[65536 * (bank & 7) + (address & 0xFFFF)]; }
};

class Kalvo2Meter : public Device {
public:
    enum class Answer { Silent, NotReady, Garbage };
    struct Block {
        int address;
        int bank;
    };

    Kalvo2Meter();

    // The memory of the meter (record 0), or of stored record `n` (1..8) of
    // the portable device.
    Kalvo2Memory& Memory(int record = 0);

    // Portable-device mode: the handshake answers with kind (1: 2 records,
    // 2: 4, 3: 8; any other byte as given) and the presence bits of `present` (record i when bit
    // 1 + 3 i is set); "N<n>" makes record n the one answered.
    void SetPortable(int kind, std::uint32_t present);

    // Bytes per second of protocol time for every answer (0: as fast as the
    // line takes them).
    void SetBytesPerSecond(int rate);

    // Fault switches, each for the next k occasions.
    void NotReadyFor(int k, Answer how = Answer::Silent);  // handshakes
    void BadBlockSumFor(int k);                             // block answers
    void ShortBlockFor(int k);                              // block answers of 100 bytes
    // 16 kB halves of fast transfers with a wrong sum, after `skip` good ones.
    void BadFastSumFor(int k, int skip = 0);
    void StopHalfWayFor(int k);                             // fast transfers end after 8 kB
    void NoEchoFor(int k);                                  // fast-mode commands
    // Filler bytes (0xAA) sent at once, as a meter that will not stop.
    void Flood(std::size_t bytes);
    // The same filler after the next fast transfer.
    void FloodAfterFast(std::size_t bytes);
    // Blocks at (address, bank) that always come with a wrong sum (a record
    // that can never be read), and banks that never answer at all.
    void KillBlock(int address, int bank);
    void KillBank(int bank);

    // The log.
    std::vector<Block> Blocks() const;
    int Handshakes() const;
    int FastRequests(char command) const;
    std::string Commands() const;  // fast-mode commands and bank digits, in order
    void ClearLog();
    // True when every queued answer byte has gone out.
    bool Idle() const;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;
    void OnLineReset() override;

private:
    void OnByte(std::uint8_t b);
    void AnswerBlock();
    void AnswerFast(std::uint8_t command, int bank);
    void AnswerHandshake();
    void AnswerPortable();
    void Queue(const std::uint8_t* p, std::size_t n);
    Kalvo2Memory& Current();

    mutable std::mutex m_mutex;
    std::deque<Kalvo2Memory> m_records;   // 0: the meter; 1..8 portable records
    int m_selected = 0;
    bool m_portable = false;
    int m_portableKind = 0;
    std::uint32_t m_present = 0;
    int m_rate = 0;
    // Receiving state.
    std::uint8_t m_nibbles[5] = {};
    int m_nNibbles = 0;
    std::uint8_t m_awaitBank = 0;  // fast command waiting for its bank digit
    bool m_awaitRecord = false;
    // Sending state.
    std::vector<std::uint8_t> m_out;
    std::size_t m_outPos = 0;
    std::int64_t m_rateStart = 0;
    std::size_t m_rateSent = 0;
    // Faults.
    int m_notReady = 0;
    Answer m_notReadyHow = Answer::Silent;
    int m_badBlockSum = 0;
    int m_shortBlock = 0;
    int m_badFastSum = 0;
    int m_goodHalves = 0;
    std::size_t m_floodAfterFast = 0;
    int m_stopHalfWay = 0;
    int m_noEcho = 0;
    std::vector<Block> m_dead;
    std::vector<int> m_deadBanks;
    // Log.
    std::vector<Block> m_blocks;
    int m_handshakes = 0;
    std::string m_commands;
};

// What a simulated meter holds.
struct Kalvo2Fill {
    int S = 26;                         // record size in words
    std::uint16_t serialWord = 981;     // object 17 (bits 0-9 used)
    std::string serialText;             // object 54, used when not empty (format byte 0x10)
    std::string objectText = "Котельная 1";  // object 12 (UTF-8; stored as CP1251)
    int installDay = 25, installMonth = 3, installYear = 16;
    int totalsCount = 20;               // object 21
    int days = 40;                      // day records, the newest 15.03.2024
    int hours = 72;                     // hour records, the newest closing 15.03.2024 12:00
    int hourBank = 2;                   // bank field of the hour pointer (1..3); 0: not working
    int hourIndex = 10;                 // its index field
    int tableAddress = 0x3000;          // object table address in bank 5
    bool flag = false;                  // circuit flag of the archive records
    float seed = 0;                     // added to every value (tells meters apart)
};

// Fills the memory: object table and objects, clock 15.03.2024 12:34:56,
// current values i + 0.5 (+ seed), totals 100 i (+ seed), and the archives.
// Archive record values: T0..T4 = 70, 50, 20, 15, 10; P0..P4 = 0.6, 0.5,
// 0.3, 0.3, 0.3; M0..M4 = 10 + k, 8, 1, 2, 3 for the k-th newest record
// (0-based); other words 100 + word number.
void FillKalvo2(Kalvo2Memory& memory, const Kalvo2Fill& fill = {});

}  // namespace sim
