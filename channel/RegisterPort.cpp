/*
 * Runs one register exchange over the channel inherited from CComPort and returns 1 only for a
 * reply that passes the checks. ReadRegisters builds the request with FormatRequest, sets bit 7 on
 * it and sends it, then strips bit 7 from the answer and hands it to DecodeReply. The static
 * helpers touch no channel state.
 */
#include "channel/RegisterPort.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/HexText.h"

int CRegisterPort::HexByte(const char* pair)
{
    if (!pair)
        return -1;
    const int hi = plat::HexDigit(pair[0]);
    if (hi < 0)
        return -1;
    const int lo = plat::HexDigit(pair[1]);
    if (lo < 0)
        return -1;
    return hi * 16 + lo;
}

int CRegisterPort::RequestLrc(int address, int firstRegister, int count)
{
    // Address 1, register 0, count 2: the sum is 1 + 3 + 2 = 6, and -6 & 0xFF gives 0xFA.
    const int sum = address + 3 + firstRegister / 256 + firstRegister % 256 + count / 256 + count % 256;
    return (0 - sum) & 0xFF;
}

std::string CRegisterPort::FormatRequest(int address, int firstRegister, int count)
{
    char text[64];
    std::snprintf(text, sizeof(text), " : :%02X%02X%04X%04X%02X\r\n", address, 3, firstRegister, count,
                  RequestLrc(address, firstRegister, count));
    return text;
}

int CRegisterPort::DecodeReply(const unsigned char* reply, int length, int address, int count, unsigned char* out)
{
    // The 11 fixed characters are the colon, two digits each for address, function, byte count and
    // LRC, and CR LF. For count 2 the length is 19, with data at 7 to 14 and the LRC at 15.
    if (!reply || length != 4 * count + 11 || reply[0] != ':')
        return 0;
    const char* text = reinterpret_cast<const char*>(reply);
    const int addr = HexByte(text + 1);
    const int function = HexByte(text + 3);
    const int byteCount = HexByte(text + 5);
    // HexByte's -1 matches no expected value, so bad digits end here too.
    if (addr != address || function != 3 || byteCount != 2 * count)
        return 0;
    int sum = addr + function + byteCount;
    for (int i = 0; i < 2 * count; ++i) {
        const int b = HexByte(text + 7 + 2 * i);
        if (b < 0)
            return 0;
        out[i] = static_cast<unsigned char>(b);
        sum += b;
    }
    const int lrc = HexByte(text + 7 + 4 * count);
    if (lrc < 0)
        return 0;
    return ((sum + lrc) & 0xFF) == 0 ? 1 : 0;
}

int CRegisterPort::ReadRegisters(int address, int firstRegister, int count, void* out)
{
    if (!out || address < 0 || address > 255 || firstRegister < 0 || firstRegister > 65535 || count < 1 ||
        count > kMaxCount)
        return 0;
    auto* data = static_cast<unsigned char*>(out);
    // A failure before the first data byte is decoded leaves this zero and the rest of the buffer
    // untouched.
    data[0] = 0;
    PurgeRx();

    std::string request = FormatRequest(address, firstRegister, count);
    for (char& c : request)
        c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    const int requestLength = static_cast<int>(request.size());
    // At most 4 x 61 + 11 = 255, which fits the 256-byte buffer; a higher kMaxCount needs a larger
    // one.
    const int replyLength = 4 * count + 11;
    unsigned char reply[256];

    plat::SleepMs(100);
    int written = Write(request.data(), requestLength);
    SetTimeouts(count / 2);
    // A short write skips the read and leads to the retry below.
    int got = written == requestLength ? Read(reply, replyLength) : 0;
    if (written != requestLength || got != replyLength) {
        if (!Reconnect())  // TCP only: one reconnect and resend
            return 0;
        plat::SleepMs(500);
        written = Write(request.data(), requestLength);
        got = written == requestLength ? Read(reply, replyLength) : 0;
        if (written != requestLength || got != replyLength)
            return 0;
    }
    // Bit 7 has to go first, as DecodeReply compares with a plain colon and digits.
    for (int i = 0; i < got; ++i)
        reply[i] &= 0x7F;
    return DecodeReply(reply, got, address, count, data);
}
