#pragma once
// The Кальво-3 heat meter (device type codes 3000 to 3999), read by ASCII
// register reads. One reader lives as long as the program; its state (last
// operation, serial, totals history) carries over from one reading to the
// next.
//
// The reader is split by concern:
//   Kalvo3Identity.cpp  identity, the meter's number format, addressing
//   Kalvo3Current.cpp   current values and the totals history
//   Kalvo3Config.cpp    archive configuration and the heat-formula texts
//   Kalvo3Archives.cpp  the day and hour archives
//   Kalvo3Volumes.cpp   circuit volumes of older firmware
// Decoders are static and work on bytes, so tests feed them directly.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/MeterReader.h"

class CKalvo3Reader : public CMeterReader {
public:
    CKalvo3Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop);

    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;

    // ---- identity and addressing -----------------------------------------
    // Raises DTR on a serial line (no effect over TCP).
    void SetDTR();
    // Reads the identity block and the version block; false after the error
    // box (or silently on a stop).
    bool ReadIdentity(int address);
    // ReadIdentity, then WM_DEVICE_SERIAL and, for a serial of at most six
    // characters, WM_DEVICE_OBJECT.
    bool Identify(int address);
    // The meter's 32-bit number from four bytes as received.
    static float DeviceFloat(std::uint32_t raw);
    static float DeviceFloatAt(const std::uint8_t* p);
    // The device address of this reading: the station's network address or,
    // in portable-device mode, the record the operator chose; 0 when the
    // reading must not go on.
    int SelectAddress();
    static int DayDepthFor(int version) { return version < 26 ? 365 : 184; }
    static int HourDepthFor(int version) { return version < 26 ? 1080 : 1440; }
    int DayDepth() const { return DayDepthFor(m_nVersion); }
    int HourDepth() const { return HourDepthFor(m_nVersion); }

    // The identity text split into the serial text and the object text (the
    // text after the serial's NUL; empty when the serial is longer than six
    // characters, which posts no object).
    struct IdentityTexts {
        std::string serial;
        std::string object;
        bool bPostObject = false;
    };
    static IdentityTexts SplitIdentity(const char text[57]);
    // The serial text's leading decimal digits as a number; stops at the
    // first non-digit and never overflows (stays at INT32_MAX).
    static std::int32_t SerialNumber(const char* text);
    // The firmware version of a version block: byte 1 when bytes 6 and 7
    // carry the letters F and I, else 1.
    static int VersionOf(const std::uint8_t block[12]);

    // ---- current values and totals ---------------------------------------
    // The current-values row from the blocks A (36 bytes), B (56), C (4)
    // and the configuration block (56).
    static ReportRecord CurrentRow(int version, const std::uint8_t* a, const std::uint8_t* b,
                                   const std::uint8_t* c, const std::uint8_t* config);
    // The totals row from block D (64 bytes) and block A.
    static ReportRecord TotalsRow(int version, const std::uint8_t* d, const std::uint8_t* a);
    // WM_INSTALL_DATE of block D: BCD day, month and two-digit year.
    static std::intptr_t InstallDate(const std::uint8_t* d);
    static int CurrentTotalsRegisters(int version) { return version < 19 ? 30 : 32; }
    static int TotalsRegisters(int version) { return version < 19 ? 28 : 32; }
    // The totals history of one meter, newest first (at most 1500 rows).
    const std::vector<ReportRecord>& TotalsHistory() const { return m_History; }

    // ---- archive configuration and formula texts -------------------------
    struct ArchiveConfig {
        std::uint8_t pointers[6] = {};
        int nScheme = 0;
        bool bSummer = false;
        std::uint8_t config[56] = {};
        std::string q1, q2;
        bool bPostTexts = true;  // false when the texts rest on an incomplete descriptor
    };
    // The meter's heat formula as a text (without its "Q1=" prefix) from the
    // code list (28 codes) and one formula block (9 words).
    static std::string ParamName(const std::uint16_t codes[28], std::uint16_t code);
    static std::string FormulaTextEx(const std::string& a, const std::string& b);
    static std::string FormulaText(const std::uint16_t codes[28], const std::uint16_t block[9]);
    // The built-in formula text of a scheme (0..23), or nullptr.
    static const char* TableText(int formula, bool summer, int scheme);
    // The Q1 and Q2 texts by the version's rule; false in `complete` means
    // the composed texts rest on an incomplete descriptor set.
    static void BuildFormulaTexts(int version, ArchiveConfig& cfg, const std::uint16_t codes[28],
                                  const std::uint16_t q1[9], const std::uint16_t q2[9], bool complete);
    // The entries of the descriptor table (three words and two bytes each)
    // that lie inside the 384 descriptor bytes.
    struct DescriptorEntry {
        std::uint16_t w0, w1, w2;
        std::uint8_t b6, b7;
    };
    static std::vector<DescriptorEntry> DescriptorTable(const std::uint8_t descriptor[384]);

    // ---- archives ---------------------------------------------------------
    // The newest day index from the day write position (a position past the
    // ring gives -1), and the newest hour index from the hour write
    // position (pointer bytes 0-1 plus the high bit of byte 4).
    static int NewestDay(int version, int position);
    static int HourPosition(int version, const std::uint8_t pointers[6]);
    static int NewestHour(int version, int position);
    // The ring indexes to read, newest first: `count` records from `newest`
    // down, each taken modulo the depth.
    static std::vector<int> WalkOrder(int newest, int count, int depth);
    static bool RingWrapped(std::uint8_t century) { return century != 0 && century != 0xFF; }
    // Day and hour rows; false when the record's date is not valid. `extra`
    // is the day's extra block (versions 8 to 20) or the hour's extra number
    // (versions 19 and 20), else zero. A day's extra block that did not
    // answer is null: the row then has no extra number and no A2, and its
    // operating time (value 46) is unknown, -1.
    static bool DayRow(int version, int scheme, bool summer, const std::uint8_t* record, const std::uint8_t* extra,
                       const std::uint8_t* config, const std::uint8_t installDate[4], ReportRecord& row);
    static bool HourRow(int version, int scheme, bool summer, const std::uint8_t* record, const std::uint8_t* extra,
                        const std::uint8_t* config, ReportRecord& row);
    // What day and hour records share: the twelve leading values, value 12
    // from `v12` (none when null), and by version the mass, the channel
    // values or the volumes.
    static void RecordValues(int version, int scheme, bool day, const std::uint8_t* record, const std::uint8_t* v12,
                             ReportRecord& row);
    // Whole days or hours (`secondsPerUnit`) from the installation date of
    // block D (00:00) to the meter clock of block A, both as local times.
    static int SpanSince(const std::uint8_t d[64], const std::uint8_t a[36], int secondsPerUnit);
    static int DayRegisters(int version) { return version < 21 ? 27 : 54; }
    static int HourRegisters(int version) { return version <= 18 ? 28 : version <= 20 ? 29 : 50; }

    // ---- volumes ----------------------------------------------------------
    // Mass times the specific volume of water, with the two guards of this
    // family: below 0.1 degrees, or where the volume is not positive, the
    // mass itself.
    static double WaterVolume(float M, float T, float p);
    // Values 20 to 25 of a day row (`day`) or an hour row of firmware below 21.
    static void ArchiveVolumes(ReportRecord& row, int scheme, int version, bool day);

    // State kept between readings.
    std::int32_t m_nLastOp = -1;
    std::int32_t m_nLastSerial = -1;
    std::int32_t m_CurRec = -1;
    std::int32_t m_LastRecord = -1;
    std::int32_t m_LastHour = -1;
    std::uint8_t m_Version[12] = {};
    int m_nVersion = 1;

    static constexpr int kMaxHistory = 1500;

private:
    // The preamble every reading starts with; the address or 0.
    int Start();
    // Tries of a data read: 4 while a modem connection is up, else 2.
    int Tries() const;
    // Reads with the tries; an unanswered block shows "Нет ответа от ТИС".
    // Stopped and Failed both end the reading.
    ReadResult Read(int address, int first, int count, std::uint8_t* out);
    // The 100 ms pauses between two polls; false when stopped.
    bool CurrentPause();
    // The configuration read; false when the reading is to end.
    bool ReadConfig(int address, ArchiveConfig& cfg);
    bool ReadDescriptor(int address, const ArchiveConfig& cfg, std::uint16_t codes[28], std::uint16_t q1[9],
                        std::uint16_t q2[9], bool& complete);
    // Portable-device mode: whole days or hours between the installation
    // date and the meter clock; false when block A was not read.
    bool PortableSpan(int address, const std::uint8_t d[64], int secondsPerUnit, int& span);
    // Asks for the depth (or takes it from the mode); -1 when cancelled.
    int ChooseDepth(int available, bool hours, bool hourNote);
    // The operating-time pass of the day reading; false when it failed.
    bool RunTimePass(int address, const ArchiveConfig& cfg, const std::uint8_t d[64], int days, int rows);
    // Block D, the newest and first hour indexes and, in portable-device
    // mode, the hours since installation; false when the reading is to end.
    bool LocateHours(int address, const ArchiveConfig& cfg, std::uint8_t d[64], int& first, int& last);
    // The hour records of the operating-time pass, newest first.
    struct HourEntry {
        std::uint8_t day, month, year, century;
        int minutes;
    };
    bool ReadHourEntries(int address, int last, int count, std::vector<HourEntry>& entries);
    void Trace(const std::string& line);
    void HandOver(int rows, const std::uint8_t d[64]);

    std::vector<ReportRecord> m_History;
    std::string m_strLastSerial;
};

// The family's trace file "dump_kalvo3" in the working folder: created
// empty when the program starts, before the session builds its readers;
// every writer flushes after its lines.
inline constexpr const char* kKalvo3TraceName = "dump_kalvo3";
bool OpenKalvo3Trace(const std::string& path = kKalvo3TraceName);
void CloseKalvo3Trace();
// Writes `text` and flushes (nothing while the file is not open).
void WriteKalvo3Trace(const std::string& text);
