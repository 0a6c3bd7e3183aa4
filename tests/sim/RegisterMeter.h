#pragma once
// A meter that answers ASCII register reads (function 3 with LRC) from a
// register table per meter address, logs every request it sees and can be
// told to fail.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

struct RegisterRequest {
    std::string raw;       // the bytes of the frame as received, up to and with LF
    bool framed = false;   // parsed as ':' + 14 hex digits + CR LF (after masking bit 7)
    bool bit7Ok = false;   // every byte had bit 7 as the meter expects
    bool lrcOk = false;
    int address = -1;
    int function = -1;
    int first = -1;
    int count = -1;
};

class RegisterMeter : public Device {
public:
    // What the meter expects of bit 7 of every request byte: set (a serial
    // line), clear (behind a TCP converter, which gets 7-bit bytes) or either.
    enum class Bit7 { Set, Clear, Any };

    explicit RegisterMeter(Bit7 expect = Bit7::Any) : m_expect(expect) {}

    void SetRegister(int address, int reg, std::uint16_t value);
    void SetRegisters(int address, int first, const std::vector<std::uint16_t>& values);

    // Faults, each for the next k requests that would be answered.
    void StaySilent(int k);
    void AnswerShort(int k);      // the answer lacks its final LF
    void CorruptLrc(int k);
    void AnswerException(int k, int code = 2);
    // Sends every answer byte with bit 7 set.
    void SetAnswerBit7(bool on);

    std::vector<RegisterRequest> Requests() const;
    std::size_t RequestCount() const;

    // A valid answer: ':' address 03 bytecount data LRC CR LF.
    static std::string BuildAnswer(int address, const std::vector<std::uint16_t>& values);
    // An exception answer: ':' address (0x80|function) code LRC CR LF.
    static std::string BuildException(int address, int function, int code);

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnLineReset() override;

private:
    void HandleFrame(const std::string& raw, Line& out);

    Bit7 m_expect;
    mutable std::mutex m_mutex;
    std::map<int, std::map<int, std::uint16_t>> m_registers;
    std::string m_pending;
    std::vector<RegisterRequest> m_requests;
    int m_silent = 0;
    int m_short = 0;
    int m_badLrc = 0;
    int m_exception = 0;
    int m_exceptionCode = 2;
    bool m_answerBit7 = false;
};

// Two upper-case hexadecimal digits.
std::string Hex2(int value);

}  // namespace sim
