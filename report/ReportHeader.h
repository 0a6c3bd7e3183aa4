#pragma once
// The report header: what a report says about its station, meter and
// request. Report files store it byte for byte, so the layout is fixed:
// 504 bytes, little-endian, no padding. Texts are zero-terminated CP1251
// strings that always end inside their field; unused bytes are zero.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#pragma pack(push, 1)

struct ReportHeader {
    std::int32_t nDeviceType;      // device type code
    std::int32_t nTisId;           // station identifier (the meter's serial number once known)
    std::uint8_t byInstallDay;     // installation date, binary
    std::uint8_t byInstallMonth;
    std::uint8_t byInstallYear;    // two digits
    std::uint8_t byReserved1;
    std::uint32_t nParamDays;      // column mask of daily reports
    std::uint32_t nParamHours;     // column mask of hourly reports
    std::uint32_t nParamTotals;    // column mask of totals reports
    float fM3max;                  // flow thresholds
    float fM4max;
    float fM5max;
    std::uint16_t wHCflags;        // alarm-check flags
    std::uint16_t wReserved2;
    char szKind[16];               // "Current", "Days", "Hours", "Total", or empty for a connection
    char szSerial[32];             // the meter's serial text
    char szName[64];               // station name
    char szObject[64];             // object text or device name of the meter
    char szFormula[2][32];         // two heat-formula labels, each two 16-byte halves
    char szAbonent[80];            // subscriber
    char szAddress[64];
    char szResponsible[24];        // person responsible for metering
    char szAbPhone[32];            // subscriber's telephone
    std::uint8_t byReserved3[24];

    void Clear() { std::memset(this, 0, sizeof(*this)); }

    // The report's kind letter: the first character of szKind, 0 when empty.
    char KindLetter() const { return szKind[0]; }

    // The column mask of the report's kind ('D', 'H', 'T'); 0 for any other
    // kind (current values have none).
    std::uint32_t MaskOfKind() const
    {
        switch (szKind[0]) {
        case 'D': return nParamDays;
        case 'H': return nParamHours;
        case 'T': return nParamTotals;
        default: return 0;
        }
    }
    void ClearMasks() { nParamDays = nParamHours = nParamTotals = 0; }

    // Copies `text` into a text field, cut so that its terminating zero fits;
    // the rest of the field is zeroed.
    template <std::size_t N>
    static void SetText(char (&field)[N], std::string_view text)
    {
        std::size_t n = std::min(text.size(), N - 1);
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), n);
    }
    // A text field as a string, never reading past the field.
    template <std::size_t N>
    static std::string GetText(const char (&field)[N])
    {
        return std::string(field, ::strnlen(field, N));
    }

    // Heat-formula label `index` (0 or 1): characters 0-14 of the text go
    // into the first 16-byte half, characters 15-29 into the second; later
    // characters are dropped. Another index is ignored.
    void SetFormula(int index, std::string_view text)
    {
        if (index < 0 || index > 1)
            return;
        char* label = szFormula[index];
        std::memset(label, 0, 32);
        std::string_view first = text.substr(0, 15);
        std::memcpy(label, first.data(), first.size());
        if (text.size() > 15) {
            std::string_view second = text.substr(15, 15);
            std::memcpy(label + 16, second.data(), second.size());
        }
    }
    // The whole label `index`: both halves joined.
    std::string Formula(int index) const
    {
        if (index < 0 || index > 1)
            return {};
        const char* label = szFormula[index];
        return std::string(label, ::strnlen(label, 16)) + std::string(label + 16, ::strnlen(label + 16, 16));
    }

    // Makes every text field end inside itself (the last byte of each field,
    // and of each formula half, becomes 0). Used on headers read from files.
    void TerminateTexts()
    {
        szKind[sizeof szKind - 1] = 0;
        szSerial[sizeof szSerial - 1] = 0;
        szName[sizeof szName - 1] = 0;
        szObject[sizeof szObject - 1] = 0;
        for (auto& label : szFormula) {
            label[15] = 0;
            label[31] = 0;
        }
        szAbonent[sizeof szAbonent - 1] = 0;
        szAddress[sizeof szAddress - 1] = 0;
        szResponsible[sizeof szResponsible - 1] = 0;
        szAbPhone[sizeof szAbPhone - 1] = 0;
    }
};

#pragma pack(pop)

static_assert(sizeof(ReportHeader) == 504, "report files store a 504-byte header");
static_assert(offsetof(ReportHeader, nTisId) == 4);
static_assert(offsetof(ReportHeader, byInstallDay) == 8);
static_assert(offsetof(ReportHeader, nParamDays) == 12);
static_assert(offsetof(ReportHeader, nParamHours) == 16);
static_assert(offsetof(ReportHeader, nParamTotals) == 20);
static_assert(offsetof(ReportHeader, fM3max) == 24);
static_assert(offsetof(ReportHeader, fM4max) == 28);
static_assert(offsetof(ReportHeader, fM5max) == 32);
static_assert(offsetof(ReportHeader, wHCflags) == 36);
static_assert(offsetof(ReportHeader, szKind) == 40);
static_assert(offsetof(ReportHeader, szSerial) == 56);
static_assert(offsetof(ReportHeader, szName) == 88);
static_assert(offsetof(ReportHeader, szObject) == 152);
static_assert(offsetof(ReportHeader, szFormula) == 216);
static_assert(offsetof(ReportHeader, szAbonent) == 280);
static_assert(offsetof(ReportHeader, szAddress) == 360);
static_assert(offsetof(ReportHeader, szResponsible) == 424);
static_assert(offsetof(ReportHeader, szAbPhone) == 448);
static_assert(offsetof(ReportHeader, byReserved3) == 480);
