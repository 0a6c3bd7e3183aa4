#pragma once
// The Кальво-1 heat meter. Two links over the raw channel:
// - the meter prints its current values by itself; the reader listens and
//   turns every printout into a row;
// - on request ('G') the meter sends its memory image, 32 blocks of 1024
//   bytes each followed by its 8-bit sum. The day archive is decoded right
//   after the download; totals and hours are decoded later from the image of
//   the last day reading made in the same portable-device mode.
// In portable-device mode the image comes from a record stored in the
// device, which the operator picks from the device's list first.

#include <cstdint>
#include <string>

#include "reading/Kalvo1Image.h"
#include "reading/MeterReader.h"

class CChooseRecordDlg;

// Writes `length` bytes (a negative length: the zero-terminated text at
// `data`) as the image file "kalvo1.bin" in the "Bin" folder beside the
// program, made when missing; the old file stays whole when this fails.
bool SaveKalvo1Image(const void* data, int length);

class CKalvo1Reader : public CMeterReader {
public:
    CKalvo1Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop);

    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;

    // Outside portable-device mode true; in it true once a stored record
    // has been chosen and selected in the device.
    bool SelectUpdRecord();
    // Posts the device name and the installation date from the image.
    bool PostDeviceInfo();
    // Fills m_DayTable from the image; the number of entries.
    int BuildDayTable();

    // One printout (the bytes of one receive round) as a row; false when it
    // does not parse.
    static bool ParsePrintout(const char* text, int length, ReportRecord& row);
    // The two bytes that select stored record `record` (1-24) in the
    // portable device: 'I' and the record's own list character '0' + n.
    static std::string SelectCommand(int record);
    // The 8-bit sum of `n` bytes.
    static std::uint8_t Sum8(const std::uint8_t* bytes, int n);

    static constexpr int kBlockSize = 1024;
    static constexpr int kBlocks = 32;
    static constexpr int kTimeLimitSeconds = 120;
    // The image file in the "Bin" folder beside the program.
    static constexpr const char* kImageFileName = "kalvo1.bin";

    std::uint8_t m_Image[CKalvo1Image::kSize] = {};
    Kalvo1DayDate m_DayTable[CKalvo1Image::kMaxDays] = {};

private:
    enum class Step { Ok, Failed, Stopped };
    bool UpdMode() const;
    // Whole seconds since `t0` (protocol milliseconds).
    static int SecondsSince(std::int64_t t0);
    // Readiness, request and the 32 blocks into `scratch`.
    Step Download(std::uint8_t* scratch);
    Step WaitReady(std::int64_t t0);
    Step WaitAcknowledge(std::int64_t t0);
    Step ReceiveBlocks(std::uint8_t* scratch);
    // The device's list of stored records into the dialog's headers.
    Step ReadUpdList(CChooseRecordDlg& dlg);
    // One receive round of the text link: the bytes, or -1 when stopped.
    int ReceiveRound(char* buffer, int size);
    // False (after the error box) when there is no image of the current
    // portable-device mode to decode.
    bool CheckImage();
    // Saves the image; a failed write is said in the status text.
    void SaveImage(const std::uint8_t* image);
    // A pause of `ms` in steps of 100 ms; false when stopped.
    bool Pause(int ms);
};
