#include "reading/Ork714Reader.h"

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/DynamicLibrary.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"

const char* const COrk714Reader::kLibraryName = "libork714.so";

namespace {

std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

void CopyValues(ReportRecord* row, const SDataStruct* data)
{
    row->Clear();
    for (int k = 0; k < 25; ++k)
        row->fValue[k] = data->data[k];
    row->byDay = Low(data->date_time.day);
    row->byMonth = Low(data->date_time.month);
    row->byYear = Low(data->date_time.year_short);
    row->byCentury = Low(data->date_time.century);
}

}  // namespace

COrk714Reader::COrk714Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop)
    : CMeterReader(session, channel, stop), m_Owner{this, &PostStatusText, &MessageBox, &StopAsked}
{
}

void COrk714Reader::ConvertRecord(ReportRecord* row, const SDataStruct* data)
{
    ConvertArchiveRecord(row, data, true);
}

void COrk714Reader::ConvertArchiveRecord(ReportRecord* row, const SDataStruct* data, bool hours)
{
    CopyValues(row, data);
    if (hours) {
        row->bySecond = Low(data->date_time.second);
        row->byMinute = Low(data->date_time.minute);
        row->byHour = Low(data->date_time.hour);
    }
}

std::string COrk714Reader::LibraryPath() const { return g_strAppFolder + kLibraryName; }

void COrk714Reader::PostStatusText(void* context, char* text)
{
    // The driver made this copy for the one message; the posted message
    // carries its own, so it is released here.
    if (text) {
        static_cast<COrk714Reader*>(context)->SetStatus(text);
        std::free(text);
    }
}

int COrk714Reader::MessageBox(void* context, const char* text, const char*, unsigned)
{
    // The driver's boxes report failures: they go through the session's
    // error box, which also marks the reading failed.
    static_cast<COrk714Reader*>(context)->ShowError(text ? text : "");
    return ORK714_IDOK;
}

int COrk714Reader::StopAsked(void* context)
{
    // The stop reaches the driver's remaining requests, so a stopped
    // reading gives the line back within one read time-out.
    return static_cast<COrk714Reader*>(context)->IsStopped() ? 1 : 0;
}

bool COrk714Reader::HasSerialLine()
{
    if (m_hCom >= 0)
        return true;
    ShowError(plat::Cp("ОРК714 читается только через COM-порт или модем: нет последовательного порта"));
    return false;
}

bool COrk714Reader::CallValues(const char* function, bool& reported)
{
    plat::DynamicLibrary library;
    Ork714ReadValuesFn read = nullptr;
    if (library.Open(LibraryPath()))
        read = library.Function<Ork714ReadValuesFn>(function);
    if (!read) {
        if (!reported)
            ShowError(plat::Cp("Ошибка вызова драйвера прибора"));
        reported = true;
        return false;
    }
    return read(m_hCom, &m_Data, &m_Owner) == 0;
}

void COrk714Reader::DeliverValues()
{
    ReportRecord row;
    ConvertRecord(&row, &m_Data);
    DeliverRow(row);
}

void COrk714Reader::ReadCurrent()
{
    if (RefuseUpdMode() || !HasSerialLine())
        return;
    bool reported = false;
    // A poll whose reading fails adds no row; the polls go on until the
    // operator stops them. A poll the stop cut short inside the driver has
    // failed too (its values are not all read); a poll that was whole when
    // the stop came still delivers its row.
    do {
        if (CallValues("_GetVXCurrentData", reported))
            DeliverValues();
    } while (PollPause());
}

void COrk714Reader::ReadTotals()
{
    if (RefuseUpdMode() || !HasSerialLine())
        return;
    bool reported = false;
    // Totals are read once: a reading in which a channel stayed silent or
    // could not be read delivers nothing and is an error, so the reading
    // ends on it and the station counts as failed.
    // A reading the operator stopped is no silence of the device: it ends
    // without a box and without a row, as a stopped reading of every
    // family does.
    if (CallValues("_GetVXTotalData", reported))
        DeliverValues();
    else if (!reported && !IsStopped())
        ShowError(plat::Cp("Нет ответа от ТИС"));
}

void COrk714Reader::ReadDays() { ReadArchive("_GetVXDaysData", false); }

void COrk714Reader::ReadHours() { ReadArchive("_GetVXHoursData", true); }

void COrk714Reader::ReadArchive(const char* function, bool hours)
{
    if (RefuseUpdMode() || !HasSerialLine())
        return;
    if (m_ArcBuf.Count() != 0)
        m_ArcBuf.Clear();
    Exchange().ClearArchive();

    std::int32_t result = 0;
    {
        // Both calls within one load: the archive lives in the library
        // until it is copied out.
        plat::DynamicLibrary library;
        Ork714ReadArchiveFn read = nullptr;
        Ork714GetArchFn copy = nullptr;
        if (library.Open(LibraryPath())) {
            read = library.Function<Ork714ReadArchiveFn>(function);
            copy = library.Function<Ork714GetArchFn>("_GetVXArch");
        }
        if (!read || !copy) {
            ShowError(plat::Cp("Ошибка вызова драйвера прибора"));
            return;
        }
        result = read(m_hCom, &m_Owner);
        copy(&m_ArcBuf);
        // A library that cannot be unloaded is reported; the rows it handed
        // over are still delivered.
        library.Close();
        if (!library.Error().empty())
            ShowError(plat::Cp("Ошибка вызова драйвера прибора"));
    }
    if (IsStopped())
        return;
    if (result != 0) {
        ShowError(plat::Cp("Нет ответа от ТИС"));
        return;
    }
    int count = m_ArcBuf.Count();
    if (count <= 0) {
        ShowError(plat::Cp("Нет данных"));
        return;
    }
    if (count > ORK714_ARC_MAX_RECORDS)
        count = ORK714_ARC_MAX_RECORDS;
    for (int i = 0; i < count; ++i)
        ConvertArchiveRecord(&Exchange().m_Archive[i], &m_ArcBuf.records[i], hours);
    // The driver's records stand newest first.
    PostArchive(static_cast<std::uint32_t>(count), 1);
}
