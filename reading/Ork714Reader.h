#pragma once
// The reader of the ОРК714 metering computer. It does not speak the
// device's protocol itself: for every operation it loads the driver library
// (libork714.so in the program folder, by absolute path), calls the one
// export it needs with the session's serial descriptor, and unloads it
// again, so no driver state survives from one operation to the next. It
// turns the driver's records into report rows.

#include <atomic>
#include <cstdint>
#include <string>

#include "ork714/Ork714Api.h"
#include "reading/MeterReader.h"

class COrk714Reader : public CMeterReader {
public:
    COrk714Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop);

    void ReadCurrent() override;
    void ReadTotals() override;
    void ReadDays() override;
    void ReadHours() override;
    void SetPortHandle(int handle) override { m_hCom = handle; }

    // A current-values or totals row: values 0-24 and the full time stamp.
    static void ConvertRecord(ReportRecord* row, const SDataStruct* data);
    // An archive row: values 0-24; a days row has no time of day.
    static void ConvertArchiveRecord(ReportRecord* row, const SDataStruct* data, bool hours);

    // The driver library's file name in the program folder.
    static const char* const kLibraryName;

    int m_hCom = -1;      // the session's serial descriptor, -1 for none
    SDataStruct m_Data;   // filled by the current-values and totals calls
    SArcBuffer m_ArcBuf;  // the archive the driver copies out

private:
    // One values call ("_GetVXCurrentData" or "_GetVXTotalData"): true when
    // the driver was called and read every channel. A missing library or
    // export is reported once per reading (`reported`); a driver failure is
    // left to the caller.
    bool CallValues(const char* function, bool& reported);
    void DeliverValues();
    void ReadArchive(const char* function, bool hours);
    // False (after one clear message) when there is no serial line, as over
    // TCP: the driver talks to a serial descriptor only.
    bool HasSerialLine();
    std::string LibraryPath() const;

    static void PostStatusText(void* context, char* text);
    static int MessageBox(void* context, const char* text, const char* caption, unsigned flags);
    // The engine's stop flag as the driver asks for it before each request.
    static int StopAsked(void* context);

    Ork714Owner m_Owner;
};
