#pragma once
// A simulated Кальво-1 heat meter: it prints its current values every few
// seconds (a text that starts with '?'), and on 'G' acknowledges with 'G'
// and sends its 32 KiB memory image as 32 blocks of 1024 bytes, each
// followed by its 8-bit sum. Faults on demand: malformed or no printouts, a
// short block, a wrong or missing sum, a meter that never answers.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

// What one printout shows.
struct Kalvo1Printout {
    double gt[6] = {1.5, 2, 3, 4, 5, 6};
    double mq[5] = {7, 8, 9, 10, 11};
    int day = 21, month = 3, year = 16;  // two-digit year
    int hour = 14, minute = 7, second = 5;
};

// The printout text as the meter sends it (at least 100 bytes); without its
// "m/q:" part when `malformed`.
std::string Kalvo1PrintoutText(const Kalvo1Printout& p, bool malformed = false);

// How the image download breaks, at one block.
enum class Kalvo1Fault { None, ShortBlock, WrongSum, MissingSum };

// Sends 'G' and the image blocks with their sums; a fault at block
// `faultBlock` (1-32) ends the transfer there.
void SendKalvo1Image(Line& out, const std::vector<std::uint8_t>& image, Kalvo1Fault fault = Kalvo1Fault::None,
                     int faultBlock = 0);

// A demonstration image (model word 0x300, scale exponents 2 and 3): device
// name "Котельная 5", installed 15.03.16, current date 10.01.24, 40 days
// recorded from 01.12.2023 to 09.01.2024 (day D: Q 1.5 + 0.01 D, M1
// 25 + 0.01 D, M2 24, T1 70, T2 50, 23 h of operation), hour records for the
// last three days (hour h: T1 70 + 0.01 h, T2 50, M1 10, M2 9.5) and totals
// 12345.678, 9876.54, 8765.43.
std::vector<std::uint8_t> Kalvo1DemoImage();

// Text as the meter's own DOS Cyrillic bytes (Russian letters and ASCII).
std::string Kalvo1OemText(const std::string& utf8);

class Kalvo1Meter : public Device {
public:
    enum class Printouts { Good, Malformed, Silent };

    Kalvo1Meter();

    void SetImage(std::vector<std::uint8_t> image);
    void SetPrintout(const Kalvo1Printout& p);
    void SetPrintouts(Printouts mode);
    // Protocol milliseconds between printouts (the first one goes out at once).
    void SetPeriodMs(int ms);
    void SetFault(Kalvo1Fault fault, int block);
    // A meter that neither prints nor answers 'G'.
    void SetSilent(bool silent);
    // Downloads answered so far, and printouts sent.
    int Downloads() const;
    int PrintoutsSent() const;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_image;
    Kalvo1Printout m_printout;
    Printouts m_mode = Printouts::Good;
    int m_periodMs = 2000;
    std::int64_t m_nextDue = -1;
    Kalvo1Fault m_fault = Kalvo1Fault::None;
    int m_faultBlock = 0;
    bool m_silent = false;
    int m_downloads = 0;
    int m_sent = 0;
};

}  // namespace sim
