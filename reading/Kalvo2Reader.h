#pragma once
// The Кальво-2 heat meter (device type codes 2000-2999). Every reading rests
// on one small block protocol over the raw channel: a readiness handshake
// ('*' answered by four digits and 0x17), a read of one 128-byte block from
// an address of one of the meter's eight memory banks (five nibble bytes
// out, 128 bytes and their 8-bit sum back), and a fast mode in which the
// meter sends a whole 16 kB ('Z') or 32 kB ('G') bank in 1 kB pieces, each
// 16 kB followed by its sum. The meter's objects (current values, totals,
// clock, identity, archive parameters) are found through an object table in
// bank 5; the day and hour archives are read record by record (direct mode)
// or, from the portable data device, as whole bank images that are decoded.
//
// The files: Kalvo2Reader.cpp (block protocol, bank reads, memory images,
// image files), Kalvo2Objects.cpp (object table, identification, record
// choice of the portable device), Kalvo2Readings.cpp (the four readings),
// Kalvo2Decode.cpp (rows from bytes), Kalvo2Volumes.cpp (archive volumes).

#include <cstdint>
#include <string>
#include <vector>

#include "channel/ComPort.h"
#include "reading/MeterReader.h"

class CArchiveWalk;

// One day of the direct-mode day list.
struct Kalvo2DayEntry {
    std::int32_t nAddress;
    std::int32_t nBank;
    std::int32_t nDay;
    std::int32_t nMonth;
    std::int32_t nYear;  // two digits
};

// One entry of the object table (the last two of its six bytes unused).
struct Kalvo2ObjectEntry {
    int nNumber;   // bits 0-12 of word 0
    int nBank;     // bits 13-15 of word 0
    int nAddress;  // word 1, as the table holds it
    int nLength;   // word 2
};

class CKalvo2Reader : public CMeterReader {
public:
    CKalvo2Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop);

    void LoadSettings() override;
    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;

    // --- Block protocol. All return 1 on success, 0 on failure (after their
    // own messages) and 0 at once, silently, when the stop flag is set.
    int WaitReady();
    // Waits until the meter stops sending, then WaitReady.
    int WaitQuiet();
    int ReadBlock(std::uint8_t* buffer, int address, int bank);
    // `length` bytes from `address` of `bank` by consecutive blocks.
    int ReadMemory(int address, int bank, std::uint8_t* destination, int length);
    int SendFastRequest(std::uint8_t command, int bank);
    int ReceiveBank16k(std::uint8_t* destination, int kbBefore, int kbAll);
    // Addresses 0x2000-0x5FFF (16384 bytes) / 0x8000-0xFFFF (32768 bytes) of
    // a bank, in fast mode or by blocks (see UseBlockMode).
    int ReadBank16k(int bank, std::uint8_t* destination, int kbBefore, int kbAll);
    int ReadBank16kBy128(int bank, std::uint8_t* destination, int kbBefore, int kbAll);
    int ReadBank32k(int bank, std::uint8_t* destination, int kbBefore, int kbAll);
    int ReadBank32kBy128(int bank, std::uint8_t* destination, int kbBefore, int kbAll);
    // All twelve bank images into g_Kalvo2UpperMem and g_Kalvo2LowerMem.
    int ReadWholeMemory();
    // Writes the bytes to "Bin/<name>" in the program folder (created when
    // missing); a negative length means strlen(data). A failure is said in
    // the status text; false then.
    bool SaveKalvo2File(const char* name, const void* data, int length);
    // 128-byte mode: the session's option, or a station telephone text "1".
    bool UseBlockMode() const;

    // --- Object table and identification.
    int ReadObjectTable(int show);
    // Object k of m_ObjTable.
    Kalvo2ObjectEntry ObjectEntry(int k) const;
    int ReadObjectWord(int object, std::uint16_t* out);
    int ReadObjectText(int object, char* destination, int length);
    int ReadObjectData(int object, std::uint8_t* destination, int length);
    int Identify();
    int SelectUpdRecord();
    // The serial text of Identify step 2 from the serial word and the
    // station identifier.
    static std::string SerialFromWord(std::uint16_t word, std::int32_t tisId);

    // --- Rows from bytes.
    static ReportRecord CurrentRow(const std::uint8_t values[192], const std::uint8_t clock[8]);
    static ReportRecord TotalsRow(const std::uint8_t totals[128], const std::uint8_t clock[8], int n);
    // A day row from a date entry (4 bytes) and a record of S words.
    static ReportRecord DayRow(const std::uint8_t entry[4], const std::uint8_t* record, int S);
    // An hour row from a record of S words.
    static ReportRecord HourRow(const std::uint8_t* record, int S);
    // Decodes one 16 kB day bank image / one 32 kB hour bank image (records
    // `first` to below `end`) of portable-device mode, appending to `rows`.
    static void DecodeDayBank(const std::uint8_t* image, int S, std::vector<ReportRecord>& rows);
    static void DecodeHourBank(const std::uint8_t* image, int S, int first, int end,
                               std::vector<ReportRecord>& rows);
    static std::uint16_t PrevHourPointer(std::uint16_t p, int S);
    // Portable-device mode: the hour banks in decoding order for pointer P.
    static std::vector<int> HourBankOrder(std::uint16_t P);
    // Portable-device mode: the day bank the meter writes ('U' in byte 131
    // of its image), from the four lower images.
    static int CurrentDayBank(const std::uint8_t* const images[4]);
    // Hour records a bank holds for S (the last slot is not used).
    static int HourSlots(int S) { return 8192 / S - 1; }
    // Day records that fit a bank for S.
    static int DaySlots(int S) { return 3328 / S - 1; }
    // Values 39 and 40 of a direct-mode archive row from its record of S
    // words and its circuit flag.
    static void ArchiveVolumes(const std::uint8_t* record, int S, bool flag, ReportRecord& row, int deviceType);
    // The smallest record size the volume rules of a device type need.
    static int VolumeRecordWords(int deviceType);
    // Sorts rows newest first by their date and time (stable).
    static void SortNewestFirst(std::vector<ReportRecord>& rows);

    std::int32_t m_bUseDelay128 = 1;
    std::int32_t m_bUseAsts128 = 1;
    std::int32_t m_bSkipEmpty = 1;
    std::int32_t m_bTotalReadAll = 0;
    std::uint8_t m_ObjTable[512] = {};

    // Protocol constants.
    static constexpr int kHandshakeAttempts = 90;
    static constexpr int kBlockAttempts = 91;
    static constexpr int kFastAttempts = 5;
    static constexpr int kMaxRecordWords = 52;  // 48 values in a row
    static constexpr int kMaxHourRecordWords = 32;  // one block per direct hour record
    static constexpr int kMaxDirectHours = 942;
    static constexpr std::uint32_t kTableSignature = 0x55AAFF00u;

protected:
    // Drains the meter's output by reads of 30 bytes until a read returns
    // fewer; false when `maxReads` reads in a row returned 30 (or stopped).
    // Over TCP no read waits past `deadlineMs` (CComPort::ReadExactBefore).
    bool Drain(int maxReads, std::int64_t deadlineMs = CComPort::kNoDeadline);
    // The readings' common start: record choice, quiet line, object table,
    // identification. False when the reading is to end.
    bool Preamble();
    // S from object 20, checked for the reading; 0 after an error box.
    int ReadRecordSize(bool hours, bool direct);
    // A block-layer error: a box, or while a walk runs a status text only
    // (the walk reports its own outcome).
    void BlockError(const std::string& text);
    // Hands the rows over newest first, at most 1500 (the newest); says so
    // in the status when rows were left out. Then the walk's outcome, if
    // any: gaps and a silent meter are errors.
    void HandOver(std::vector<ReportRecord>& rows, const CArchiveWalk* walk);
    void PortableDays(int S);
    void PortableHours(int S);
    void DirectDays(int S);
    void DirectHours(int S);
    // The pause between two current readings; false when stopped.
    bool CurrentPause();

    bool m_bInWalk = false;  // an archive walk runs: block errors go to the status
};
