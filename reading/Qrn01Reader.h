#pragma once
// The КРН-01 heat meter: current values and operating-time totals by
// register reads, one row per poll until the operator stops. The meter
// keeps no archive that is read; portable-device mode is refused.

#include "reading/MeterReader.h"

class CQrn01Reader : public CMeterReader {
public:
    using CMeterReader::CMeterReader;

    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;

    // The rows built from the registers' data bytes d0..d3.
    // Current: clock (register 129) and value (register 112).
    static ReportRecord CurrentRow(const std::uint8_t clock[4], const std::uint8_t value[4]);
    // Totals: operating time (register 125) and total (register 120).
    static ReportRecord TotalsRow(const std::uint8_t runTime[4], const std::uint8_t total[4]);

    static constexpr int kAttempts = 3;

private:
    // The poll loop shared by current values and totals.
    void Poll(int firstRegister, int secondRegister,
              ReportRecord (*build)(const std::uint8_t*, const std::uint8_t*));
    void NoArchive();
};

// An IEEE single from four data bytes, the first the least significant.
float FloatFromBytes(const std::uint8_t* d);
