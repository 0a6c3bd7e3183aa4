#pragma once
// The КРН-01И heat meter: identified by its serial number; current values
// and operating-time totals one row per poll; the day and hour archives,
// kept by the meter as rings of ten-byte records, read in one batch each,
// newest first. Needs a network address; portable-device mode is refused.

#include <vector>

#include "reading/MeterReader.h"

class CQrn01IReader : public CMeterReader {
public:
    using CMeterReader::CMeterReader;

    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;

    // Reads the serial number into m_nSerial and m_szSerial; false when the
    // meter did not give it (or the operator stopped).
    bool ReadSerial(int address);
    // ReadSerial, then WM_DEVICE_SERIAL; an unanswered serial is the error
    // "Нет ответа от ТИС" and posts nothing.
    bool Identify(int address);

    // One ring of the meter.
    struct Ring {
        int nRecords;       // ring size
        int nBase;          // byte address of record 0
        int nPointerReg;    // register of the next-write pointer
        int nRecordReg;     // first register of record 0
        bool bHighWrapBits; // wrap bits in the high nibble of register 180
        bool bDays;
    };
    static const Ring kDayRing;
    static const Ring kHourRing;

    // The record indexes to read, newest first, for a next-write pointer
    // and the wrap state; empty when the pointer lies outside the ring
    // (`valid` false) or nothing was written.
    static std::vector<int> WalkOrder(const Ring& ring, int pointer, bool wrapped, bool* valid = nullptr);
    // A ten-byte record as a row; false when the record fails the validity test.
    static bool RecordRow(const Ring& ring, const std::uint8_t r[10], ReportRecord& row);
    static ReportRecord CurrentRow(const std::uint8_t clock[4], const std::uint8_t value[4]);
    static ReportRecord TotalsRow(const std::uint8_t runTime[4], const std::uint8_t total[4]);
    // The WM_INSTALL_DATE value of register 192's bytes (year, month, day).
    static std::intptr_t InstallDate(const std::uint8_t d[4]);

    static constexpr int kAttempts = 3;

    std::int32_t m_nSerial = 0;

private:
    // Portable-device refusal, the address and the identification; the
    // address, or 0 when the operation is to end.
    int Start();
    // Reads with the retries; false after "Нет ответа от ТИС" or a stop.
    bool Read(int address, int first, int count, std::uint8_t* out);
    void Poll(bool totals);
    void ReadArchive(const Ring& ring);
};
