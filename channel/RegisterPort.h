#pragma once
// Reading a block of 16-bit registers from a meter: an ASCII request of
// function 3 (colon, hexadecimal digits, longitudinal redundancy check,
// CR LF), every request character sent with bit 7 set, and a strictly
// checked reply.

#include <string>

#include "channel/ComPort.h"

class CRegisterPort : public CComPort {
public:
    CRegisterPort() = default;
    ~CRegisterPort() override = default;

    // Reads `count` registers from `firstRegister` of the meter at
    // `address` into `out` (2 x count bytes, each register high byte first).
    // 1 for a valid reply. Out-of-range arguments (address 0-255, register
    // 0-65535, count 1-61) give 0 without touching the channel. A reply with
    // a wrong LRC leaves its data in `out` and gives 0. Over TCP a short
    // write or a reply of the wrong length leads to one reconnect and resend.
    int ReadRegisters(int address, int firstRegister, int count, void* out);

    // Two hexadecimal digits as one byte value; -1 unless both characters
    // are hexadecimal digits.
    static int HexByte(const char* pair);

    // The request text before bit 7 is set: " : :AA03RRRRCCCCLL\r\n".
    static std::string FormatRequest(int address, int firstRegister, int count);
    // The two's complement of the 8-bit sum of address, 3, register and count bytes.
    static int RequestLrc(int address, int firstRegister, int count);
    // Checks a 7-bit reply of 4 x count + 11 characters and decodes its data
    // into `out`. 1 valid; 0 otherwise (data stay in `out` when only the
    // LRC fails).
    static int DecodeReply(const unsigned char* reply, int length, int address, int count, unsigned char* out);

    static constexpr int kMaxCount = 61;
};
