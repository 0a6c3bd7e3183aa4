#pragma once
// The protocol object of the driver: one per exported call, on the port of
// that call. Requests and answers are DLE frames with a 16-bit CRC:
//   DLE SOH, DLE US, function, DLE STX, text (DLE doubled), DLE ETX, CRC hi, lo
// the CRC (CRC-16/XMODEM) taken over everything between DLE SOH and itself.
// Texts are decimal numbers with HT between the fields of a record and FF
// closing each record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ork714/Ork714Api.h"
#include "ork714/Owner.h"
#include "ork714/SerialPort.h"

namespace Ork714 {

constexpr std::uint8_t FN_READ_PARAMETERS = 0x1D;
constexpr std::uint8_t FN_ARCHIVE_STRUCTURE = 0x19;
constexpr std::uint8_t FN_ARCHIVE_RECORD = 0x18;

constexpr int ARCHIVE_DAYS = 65532;
constexpr int ARCHIVE_HOURS = 65530;

constexpr char HT = 0x09;
constexpr char FF = 0x0C;

// Attempts of one exchange, and the most bytes one answer may have: a line
// that keeps sending past that is cut off and the attempt fails.
constexpr int kExchangeAttempts = 5;
constexpr std::size_t kMaxAnswerBytes = 8192;

// The archive being read, kept in the library between the two calls of an
// archive reading.
struct SArcStruct {
    std::vector<SDataStruct> records;  // newest first, as read
    std::uint8_t kind = 0;             // 1 days, 2 hours
};

class COrk714Driver {
public:
    COrk714Driver(Serial_port* port, Owner owner) : port(port), owner(owner) {}

    // Sends the request and returns the first answer that is one whole frame
    // with a right CRC, after up to five attempts; empty when none was, and
    // at once (no further request, no box) once the operator has stopped.
    std::string Exchange(std::uint8_t function, std::string_view request);

    // The frame of a request.
    static std::string BuildFrame(std::uint8_t function, std::string_view request);
    // The length of the whole frame the bytes begin with, 0 while there is
    // none (yet): the answer ends at its CRC, not only on line silence.
    static std::size_t FrameLength(std::string_view bytes);
    // The last two bytes are the CRC of everything between the first two
    // bytes and themselves.
    static bool CheckCrc(std::string_view answer);
    // The text between DLE STX and the DLE ETX that ends the frame, with
    // doubled DLE made single; raises a DriverError when there is no frame.
    static std::string Payload(std::string_view answer);
    static std::string Stuff(std::string_view text);
    // Every DLE DLE becomes one DLE; a lone DLE stays.
    static std::string Unstuff(std::string_view text);
    static std::uint16_t Crc16(const std::uint8_t* bytes, int length);

    // Parameter requests.
    bool ReadDateTime();
    int GetCurrentData(SDataStruct* record);
    int GetTotalData(SDataStruct* record);
    bool ParseParameterAnswer(const std::string& answer, SDataStruct* record, int index);

    // Archive reading.
    int GetDaysData(SArcStruct& cache);
    int GetHoursData(SArcStruct& cache);
    void ReadArchive(int kind, int archive, SArcStruct& cache);
    bool ReadArchiveStructure(int archive, std::vector<int>& channels, std::vector<int>& parameters);
    int ReadArchiveRecord(double moment, int archive);
    bool ParseArchiveRecord(const std::string& answer);

    Serial_port* port;
    Owner owner;
    int channel = 1;
    double device_time = 0.0;
    double stamps[3] = {0.0, 0.0, 0.0};
    std::vector<float> values;

private:
    int ReadChannels(SDataStruct* record, const int* parameters, int count);
    void WalkArchive(int kind, int archive, SArcStruct& cache);
};

// Results of ReadArchiveRecord.
constexpr int ARCHIVE_RECORD_READ = 0;
constexpr int ARCHIVE_RECORD_FAILED = 1;
constexpr int ARCHIVE_RECORD_SILENT = 2;

// The 1-based position of a parameter number in a table, 0 when absent.
int find_parameter(int parameter, const int* table, int count);
// The value group of an archive column of the given kind, -1 when the
// parameter is not one of the kind's columns.
int archive_column_group(int kind, int parameter);

}  // namespace Ork714
