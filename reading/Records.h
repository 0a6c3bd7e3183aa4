#pragma once
// The plain records through which a read request enters the reading engine
// and its results leave it, and the window-message codes the worker posts.
// Records are copied whole; their layouts are fixed where files keep them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

// One report row, stored as it is in report files.
struct ReportRecord {
    float fValue[48];       // meaning per meter family and request kind
    std::uint8_t bySecond;  // binary 0-59
    std::uint8_t byMinute;  // binary 0-59
    std::uint8_t byHour;    // binary; some archive readers store the closing hour 1-24
    std::uint8_t byAux;     // reader-specific byte
    std::uint8_t byDay;     // binary 1-31
    std::uint8_t byMonth;   // binary 1-12
    std::uint8_t byYear;    // two-digit year 0-99
    std::uint8_t byCentury; // 19 or 20

    void Clear() { std::memset(this, 0, sizeof(*this)); }
};

#pragma pack(pop)

static_assert(sizeof(ReportRecord) == 200, "report files store 200-byte rows");
static_assert(offsetof(ReportRecord, bySecond) == 192);
static_assert(offsetof(ReportRecord, byCentury) == 199);

// TCP address of a station. The user name and password travel with the
// request but no reading code reads, shows or logs them.
struct NetAddress {
    char szHost[256];
    char szUser[256];
    char szPassword[256];
    std::int32_t nTcpPort;

    void Clear()
    {
        szHost[0] = 0;
        szUser[0] = 0;
        szPassword[0] = 0;
        nTcpPort = 0;
    }
    // The channel is TCP exactly when a port is set and the host text is
    // longer than five characters.
    bool IsTcp() const { return nTcpPort != 0 && std::strlen(szHost) > 5; }
};

// How a meter is reached.
struct PortSettings {
    std::int32_t nComPort;   // COM number, mapped to a device by platform/ComPorts
    std::int32_t nBaudRate;  // bits per second
    std::int32_t nByteSize;  // 7 selects seven data bits, anything else eight
    std::int32_t nParity;    // 'E' even, 'O' odd (low byte), anything else none
    std::int32_t nStopBits;  // 2 selects two stop bits, anything else one
    NetAddress Net;
    char szPhone[32];        // telephone; at or below "0" means a direct line
    char szModemInit[256];   // modem initialisation string
};

// One read request built from a station-list entry.
struct TisRequest {
    std::int32_t nTisId;
    std::int32_t nDeviceType;
    PortSettings Port;
    std::int32_t nNetAddress;
};

// Device families by the thousands digit of the device type code.
enum class DeviceFamily { None, Kalvo1, Kalvo2, Kalvo3, Ork714, Krn01i, Krn01 };

inline DeviceFamily FamilyOf(int nDeviceType)
{
    if (nDeviceType < 1000 || nDeviceType >= 9000)
        return DeviceFamily::None;
    switch (nDeviceType / 1000) {
    case 1: return DeviceFamily::Kalvo1;
    case 2: return DeviceFamily::Kalvo2;
    case 3: return DeviceFamily::Kalvo3;
    case 4: return DeviceFamily::Ork714;
    case 8: return DeviceFamily::Krn01;
    default: return DeviceFamily::Krn01i;  // 5, 6, 7
    }
}

// Messages to the main window, relative to WM_USER.
constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_READ_DONE = WM_USER + 0x78;
constexpr unsigned WM_CURRENT_RECORD = WM_USER + 0x79;
constexpr unsigned WM_ARCHIVE_RECORDS = WM_USER + 0x7A;
constexpr unsigned WM_STATUS_TEXT = WM_USER + 0x7B;
constexpr unsigned WM_DEVICE_SERIAL = WM_USER + 0x7C;
constexpr unsigned WM_DEVICE_OBJECT = WM_USER + 0x7D;
constexpr unsigned WM_INSTALL_DATE = WM_USER + 0x7E;
constexpr unsigned WM_DEVICE_NAME = WM_USER + 0x7F;
constexpr unsigned WM_FORMULA_TEXT = WM_USER + 0x80;
constexpr unsigned WM_AUTO_TICK = WM_USER + 0x82;
constexpr unsigned WM_AUTO_HANGUP = WM_USER + 0x83;

// Most rows an archive reader hands to the main window in one message.
constexpr int kMaxArchiveRows = 1500;
