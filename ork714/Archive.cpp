// Archive reading: the walk backwards in time through the days or hours
// archive, one record per exchange, each at the moment the previous answer
// named.

#include <string>

#include "ork714/DateTime.h"
#include "ork714/DriverError.h"
#include "ork714/Ork714Driver.h"

namespace Ork714 {
namespace {

// The kind picks the column table, the limit of empty records and the stamp that dates a record.
constexpr int KIND_DAYS = 1;
constexpr int KIND_HOURS = 2;

// The position in a table is the group number used to place values in a record, so the order
// matters: 201 is group 0 and 231 is group 5. Hour codes line up with the day codes at the same
// position, 200 with 201 and 220 with 221.
const int DAY_COLUMNS[] = {201, 206, 221, 211, 216, 231};
const int HOUR_COLUMNS[] = {200, 205, 220, 210, 215};
constexpr int kChannels = 5;

// Both archive requests open with this text; archive 3 gives HT 0 HT 3 FF.
std::string ArchiveHead(int archive) { return "\t0\t" + std::to_string(archive) + '\f'; }

}  // namespace

// Returns a position counted from 1, with 0 for a parameter that is not in the table: 221 in
// DAY_COLUMNS gives 3.
int find_parameter(int parameter, const int* table, int count)
{
    for (int i = 0; i < count; ++i)
        if (table[i] == parameter)
            return i + 1;
    return 0;
}

// Taking 1 from the position gives a group counted from 0 and turns "not found" into -1, the same
// answer as for an unknown kind.
int archive_column_group(int kind, int parameter)
{
    if (kind == KIND_DAYS)
        return find_parameter(parameter, DAY_COLUMNS, sizeof(DAY_COLUMNS) / sizeof(int)) - 1;
    if (kind == KIND_HOURS)
        return find_parameter(parameter, HOUR_COLUMNS, sizeof(HOUR_COLUMNS) / sizeof(int)) - 1;
    return -1;
}

// The 0 returned says nothing about success: ReadArchive reports failures in message boxes and
// lets no exception out.
int COrk714Driver::GetDaysData(SArcStruct& cache)
{
    ReadArchive(KIND_DAYS, ARCHIVE_DAYS, cache);
    return 0;
}

int COrk714Driver::GetHoursData(SArcStruct& cache)
{
    ReadArchive(KIND_HOURS, ARCHIVE_HOURS, cache);
    return 0;
}

// Fills two parallel lists, where entry i of each describes column i of every archive record.
// After false they may be old or half filled and must not be used.
bool COrk714Driver::ReadArchiveStructure(int archive, std::vector<int>& channels, std::vector<int>& parameters)
{
    const std::string caption = Cp("Чтение структуры архива");
    try {
        const std::string answer = Exchange(FN_ARCHIVE_STRUCTURE, ArchiveHead(archive));
        if (answer.empty()) {
            owner.MessageBox(Cp("Не удалось прочитать структуру архива"), caption);
            return false;
        }
        const std::string payload = Payload(answer);
        channels.clear();
        parameters.clear();
        // After the echo, one record per column: HT index HT name HT channel HT parameter FF.
        std::size_t pos = FindChar(payload, FF, 0) + 1;
        // Three tabs lead past the index and the name to the channel. HT 1 HT name HT 2 HT 201 FF
        // gives channel 2 and parameter 201. The list ends normally where three more tabs cannot
        // be found; a record cut after that point raises a DriverError.
        for (;;) {
            std::size_t field = pos;
            bool ended = false;
            for (int i = 0; i < 3 && !ended; ++i) {
                const std::size_t ht = payload.find(HT, field);
                if (ht == std::string::npos)
                    ended = true;
                else
                    field = ht + 1;
            }
            if (ended)
                break;
            const std::size_t ht = FindChar(payload, HT, field);
            const std::size_t ff = FindChar(payload, FF, ht);
            channels.push_back(ParseInt(std::string_view(payload).substr(field, ht - field)));
            parameters.push_back(ParseInt(std::string_view(payload).substr(ht + 1, ff - ht - 1)));
            pos = ff + 1;
        }
        return true;
    } catch (const DriverError&) {
        owner.MessageBox(Cp("Не удалось прочитать структуру архива"), caption);
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка"), caption);
    }
    return false;
}

// On ARCHIVE_RECORD_READ the answer is in the members stamps and values, which the next call
// overwrites.
int COrk714Driver::ReadArchiveRecord(double moment, int archive)
{
    try {
        const DateTimeParts t = SplitDateTime(moment);
        // The request carries the year without its century, 2024 as 24, and ParseArchiveRecord
        // adds the 2000 back.
        const int year = t.year >= 2000 ? t.year - 2000 : t.year;
        std::string request = ArchiveHead(archive);
        // 5 March 2024 14:00:00 becomes the fields 5, 3, 24, 14, 0, 0 and a constant 0, each after
        // a tab.
        for (int part : {t.day, t.month, year, t.hour, t.minute, t.second, 0})
            request += '\t' + std::to_string(part);
        request += "\t\f";
        const std::string answer = Exchange(FN_ARCHIVE_RECORD, request);
        if (answer.empty())
            return ARCHIVE_RECORD_SILENT;
        // A failed parse has already shown its own box, so no second one is shown here.
        return ParseArchiveRecord(answer) ? ARCHIVE_RECORD_READ : ARCHIVE_RECORD_FAILED;
    } catch (const DriverError&) {
        owner.MessageBox(Cp("Не удалось прочитать данные 2"), Cp("Чтение данных"));
    } catch (...) {
        owner.MessageBox(Cp("Не удалось прочитать данные - неизвестная ошибка"), Cp("Чтение архивных данных"));
    }
    return ARCHIVE_RECORD_FAILED;
}

// Writes stamps and values as it goes, so a failure can leave them partly replaced; they count
// only after true.
bool COrk714Driver::ParseArchiveRecord(const std::string& answer)
{
    try {
        const std::string payload = Payload(answer);
        std::size_t pos = FindChar(payload, FF, 0) + 1;
        // Three stamps, each: day HT month HT year HT hour HT minute HT second HT FF.
        for (double& stamp : stamps) {
            const std::size_t ff = FindChar(payload, FF, pos);
            int fields[6] = {};
            int count = 0;
            std::size_t field = pos;
            // When no tab is left, find gives npos, the largest value, so the test against ff ends
            // the loop in that case too.
            for (std::size_t ht = payload.find(HT, field); ht < ff; ht = payload.find(HT, field)) {
                if (count == 6)
                    throw DriverError(Cp("Неверный формат ответа"));
                fields[count++] = ParseInt(std::string_view(payload).substr(field, ht - field));
                field = ht + 1;
            }
            // Exactly six fields are taken, and the last tab must stand right before the FF, as in
            // 5 HT 3 HT 24 HT 14 HT 0 HT 0 HT FF.
            if (count != 6 || field != ff)
                throw DriverError(Cp("Неверный формат ответа"));
            stamp = MakeDateTime(2000 + fields[2], fields[1], fields[0], fields[3], fields[4], fields[5]);
            pos = ff + 1;
        }
        values.clear();
        // One record per column: HT value FF.
        while (pos < payload.size()) {
            // The search starts after the leading tab, so HT 12.5 FF gives 12.5. An unreadable
            // value becomes -1 and keeps its place, which holds later values to their columns.
            const std::size_t ff = FindChar(payload, FF, pos + 1);
            values.push_back(ParseValue(std::string_view(payload).substr(pos + 1, ff - pos - 1)));
            pos = ff + 1;
        }
        return true;
    } catch (const DriverError&) {
        owner.MessageBox(Cp("Не удалось разобрать данные"), Cp("Чтение данных"));
    } catch (...) {
        owner.MessageBox(Cp("Не удалось разобрать данные - неизвестная ошибка"), Cp("Разбор данных"));
    }
    return false;
}

// Exceptions stop here; records stored before a failure stay in the cache.
void COrk714Driver::ReadArchive(int kind, int archive, SArcStruct& cache)
{
    try {
        WalkArchive(kind, archive, cache);
    } catch (const DriverError&) {
        owner.MessageBox(Cp("Не удалось прочитать данные 3"), Cp("Чтение данных"));
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка при чтении архивных данных"), Cp("Чтение архивных данных"));
    }
}

void COrk714Driver::WalkArchive(int kind, int archive, SArcStruct& cache)
{
    cache.kind = static_cast<std::uint8_t>(kind);
    std::vector<int> channels;
    std::vector<int> parameters;
    // Without the columns or the device's clock there is nothing to walk:
    // both failures have been reported already.
    if (!ReadArchiveStructure(archive, channels, parameters) || !ReadDateTime())
        return;

    const int maxEmpty = kind == KIND_DAYS ? 8 : 49;
    const int storedStamp = kind == KIND_DAYS ? 2 : 1;
    const std::string progress = Cp(kind == KIND_DAYS ? "Считываются сутки " : "Считывается час ");
    const std::size_t firstRecord = cache.records.size();
    double moment = device_time;
    int empty = 0;
    int requested = 0;
    // The walk ends after maxEmpty empty records in a row, on a silent
    // device, on an answer that cannot be read, when the device names a
    // next moment that is not earlier than the one asked for (it would
    // repeat records), when the program's buffer is full, and when the
    // operator has stopped the reading (the records read so far stay).
    while (empty < maxEmpty && cache.records.size() - firstRecord < ORK714_ARC_MAX_RECORDS) {
        if (owner.Stopped())
            return;
        const int result = ReadArchiveRecord(moment, archive);
        if (result == ARCHIVE_RECORD_SILENT) {
            // An exchange the stop cut short is no silence of the device.
            if (owner.Stopped())
                return;
            owner.MessageBox(Cp("Прибор не отвечает"), Cp("Чтение архивных данных"));
            break;
        }
        if (result != ARCHIVE_RECORD_READ)
            break;
        ++requested;
        owner.PostStatusText(progress + std::to_string(requested));
        if (!(stamps[2] < moment))
            break;
        moment = stamps[2];

        SDataStruct record;
        try {
            FillDateTime(record.date_time, stamps[storedStamp]);
        } catch (const DriverError&) {
            owner.MessageBox(Cp("Ошибка обработки даты и времени"), Cp("Чтение данных"));
        }
        if (values.size() == 1 && values[0] == -1.0f) {
            ++empty;
            continue;
        }
        empty = 0;
        for (std::size_t d = 0; d < values.size() && d < channels.size(); ++d) {
            const int group = archive_column_group(kind, parameters[d]);
            if (group >= 0 && channels[d] >= 1 && channels[d] <= kChannels)
                record.data[group * kChannels + channels[d] - 1] = values[d];
        }
        cache.records.push_back(record);
    }
    if (cache.records.empty())
        owner.MessageBox(Cp("Интересующие данные в памяти прибора не найдены"), Cp("Чтение данных"));
}

}  // namespace Ork714
