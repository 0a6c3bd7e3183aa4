/*
 * Gives the channel tests ready port settings and ways to compare raw bytes. TcpSettings builds on
 * ComSettings with COM port 0 and adds the local host and port.
 */
#pragma once
// Small helpers the channel tests share.

#include <cstdio>
#include <cstring>
#include <string>

#include "reading/Records.h"

namespace chtest {

inline PortSettings ComSettings(int com, int baud = 9600)
{
    PortSettings s;
    std::memset(&s, 0, sizeof(s));
    s.nComPort = com;
    s.nBaudRate = baud;
    s.nByteSize = 8;
    s.nParity = 'N';
    s.nStopBits = 1;
    std::strcpy(s.szPhone, "0");
    return s;
}

inline PortSettings TcpSettings(int port)
{
    PortSettings s = ComSettings(0);
    std::strcpy(s.Net.szHost, "127.0.0.1");
    s.Net.nTcpPort = port;
    return s;
}

inline std::string Bytes(const unsigned char* p, int n)
{
    // A count of zero or less gives an empty string, so a negative result is not turned into a
    // huge size.
    return n > 0 ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

inline std::string WithBit7(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    return s;
}

}  // namespace chtest
