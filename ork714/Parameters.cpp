// Parameter requests: the device's clock, the current values and the
// totals of channels 1..5.

#include <string>

#include "ork714/DateTime.h"
#include "ork714/DriverError.h"
#include "ork714/Ork714Driver.h"

namespace Ork714 {
namespace {

const int CURRENT_PARAMETERS[] = {156, 155, 150, 157, 158};
const int TOTAL_PARAMETERS[] = {160, 161, 163};
constexpr int kChannels = 5;
constexpr int kGroups = 5;

// Results of a values reading.
constexpr int READ_OK = 0;
constexpr int READ_SILENT = -2;
constexpr int READ_MALFORMED = -3;
constexpr int READ_FAILED = 1;

// Clock request: date (60) and time (61) of channel 0.
const char kClockRequest[] = "\t0\t60\f\t0\t61\f";

// Two decimal digits at a 1-based position of the raw answer.
int TwoDigits(std::string_view answer, std::size_t position)
{
    const char hi = CharAt(answer, position - 1);
    const char lo = CharAt(answer, position);
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        throw DriverError(Cp("Неверный формат числа"));
    return (hi - '0') * 10 + (lo - '0');
}

}  // namespace

bool COrk714Driver::ReadDateTime()
{
    try {
        const std::string answer = Exchange(FN_READ_PARAMETERS, kClockRequest);
        if (answer.empty()) {
            owner.MessageBox(Cp("Не удалось прочитать дату и время прибора"), Cp("Чтение даты и времени прибора"));
            return false;
        }
        // The date field follows the echo of the first record, the time field
        // that of the second; positions count the raw answer from 1.
        try {
            device_time = MakeDateTime(2000 + TwoDigits(answer, 21), TwoDigits(answer, 18), TwoDigits(answer, 15),
                                       TwoDigits(answer, 40), TwoDigits(answer, 43), TwoDigits(answer, 46));
        } catch (const DriverError&) {
            return false;  // a malformed clock answer: no message, no time
        }
        return true;
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка при чтении данных"), Cp("Чтение даты и времени прибора"));
        return false;
    }
}

int COrk714Driver::GetCurrentData(SDataStruct* record)
{
    try {
        return ReadChannels(record, CURRENT_PARAMETERS, sizeof(CURRENT_PARAMETERS) / sizeof(int));
    } catch (const DriverError&) {
        return READ_FAILED;
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка при чтении текущих данных"), Cp("Чтение текущих данных"));
        return READ_FAILED;
    }
}

int COrk714Driver::GetTotalData(SDataStruct* record)
{
    try {
        return ReadChannels(record, TOTAL_PARAMETERS, sizeof(TOTAL_PARAMETERS) / sizeof(int));
    } catch (const DriverError&) {
        return READ_FAILED;
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка при чтении тотальных данных"), Cp("Чтение тотальных данных"));
        return READ_FAILED;
    }
}

int COrk714Driver::ReadChannels(SDataStruct* record, const int* parameters, int count)
{
    // Without the device's clock the reading has no time stamp: it fails
    // rather than deliver values stamped 30.12.1899.
    if (!ReadDateTime())
        return READ_FAILED;
    int silent = 0;
    int malformed = 0;
    for (channel = 1; channel <= kChannels; ++channel) {
        // A stopped reading asks no further channel: its record is not
        // whole, so the reading fails.
        if (owner.Stopped())
            return READ_FAILED;
        std::string request;
        for (int i = 0; i < count; ++i)
            request += '\t' + std::to_string(channel) + '\t' + std::to_string(parameters[i]) + '\f';
        const std::string answer = Exchange(FN_READ_PARAMETERS, request);
        if (answer.empty())
            ++silent;
        else if (!ParseParameterAnswer(answer, record, channel - 1))
            ++malformed;
    }
    if (silent > 0)
        return READ_SILENT;
    return malformed > 0 ? READ_MALFORMED : READ_OK;
}

bool COrk714Driver::ParseParameterAnswer(const std::string& answer, SDataStruct* record, int index)
{
    try {
        const std::string payload = Payload(answer);
        std::vector<float> found;
        // Each record: HT channel HT parameter FF HT value HT (more) FF.
        std::size_t pos = 0;
        while (pos < payload.size()) {
            const std::size_t echoEnd = payload.find(FF, pos);
            if (echoEnd == std::string::npos)
                break;
            const std::size_t lastHt = payload.rfind(HT, echoEnd);
            if (lastHt == std::string::npos || lastHt < pos)
                throw DriverError(Cp("Неверный формат ответа"));
            ParseInt(std::string_view(payload).substr(lastHt + 1, echoEnd - lastHt - 1));
            const std::size_t valueStart = echoEnd + 2;  // past FF and the HT after it
            const std::size_t valueEnd = valueStart <= payload.size() ? payload.find(HT, valueStart) : std::string::npos;
            if (valueEnd == std::string::npos)
                break;
            const std::size_t recordEnd = payload.find(FF, valueEnd);
            if (recordEnd == std::string::npos)
                break;
            found.push_back(ParseValue(std::string_view(payload).substr(valueStart, valueEnd - valueStart)));
            pos = recordEnd + 1;
        }
        if (found.empty())
            throw DriverError(Cp("Неверный формат ответа"));
        // Groups the answer gave no value for are cleared, so a totals
        // reading never carries values left from another reading.
        SDataStruct updated = *record;
        FillDateTime(updated.date_time, device_time);
        for (int g = 0; g < kGroups; ++g)
            updated.data[g * kChannels + index] = g < static_cast<int>(found.size()) ? found[g] : 0.0f;
        *record = updated;
        return true;
    } catch (const DriverError&) {
        return false;  // the record stays exactly as it was
    }
}

}  // namespace Ork714
