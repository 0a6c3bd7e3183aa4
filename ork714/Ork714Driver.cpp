#include "ork714/Ork714Driver.h"

#include "ork714/DriverError.h"

namespace Ork714 {
namespace {

constexpr char DLE = 0x10;
constexpr char SOH = 0x01;
constexpr char US = 0x1F;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr std::size_t kHeaderBytes = 7;  // DLE SOH DLE US function DLE STX

// The position of the DLE of the DLE ETX that closes the payload starting
// at `from`, skipping doubled DLE; npos when it has not come.
std::size_t FindEtx(std::string_view bytes, std::size_t from)
{
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != DLE)
            continue;
        if (bytes[i + 1] == ETX)
            return i;
        if (bytes[i + 1] == DLE)
            ++i;
    }
    return std::string_view::npos;
}

bool HasHeader(std::string_view bytes)
{
    return bytes.size() >= kHeaderBytes && bytes[0] == DLE && bytes[1] == SOH && bytes[2] == DLE &&
           bytes[3] == US && bytes[5] == DLE && bytes[6] == STX;
}

}  // namespace

std::uint16_t COrk714Driver::Crc16(const std::uint8_t* bytes, int length)
{
    std::uint16_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string COrk714Driver::Stuff(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        out += c;
        if (c == DLE)
            out += DLE;
    }
    return out;
}

std::string COrk714Driver::Unstuff(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == DLE && i + 1 < text.size() && text[i + 1] == DLE)
            ++i;
    }
    return out;
}

std::string COrk714Driver::BuildFrame(std::uint8_t function, std::string_view request)
{
    std::string frame{DLE, SOH, DLE, US, static_cast<char>(function), DLE, STX};
    frame += Stuff(request);
    frame += DLE;
    frame += ETX;
    const std::uint16_t crc =
        Crc16(reinterpret_cast<const std::uint8_t*>(frame.data()) + 2, static_cast<int>(frame.size()) - 2);
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc & 0xFF);
    return frame;
}

std::size_t COrk714Driver::FrameLength(std::string_view bytes)
{
    if (!HasHeader(bytes))
        return 0;
    const std::size_t etx = FindEtx(bytes, kHeaderBytes);
    if (etx == std::string_view::npos || etx + 4 > bytes.size())
        return 0;
    return etx + 4;
}

bool COrk714Driver::CheckCrc(std::string_view answer)
{
    const std::size_t n = answer.size();
    if (n < 2)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
    const int length = n >= 4 ? static_cast<int>(n) - 4 : 0;
    const std::uint16_t crc = Crc16(bytes + 2, length);
    return bytes[n - 2] == (crc >> 8) && bytes[n - 1] == (crc & 0xFF);
}

std::string COrk714Driver::Payload(std::string_view answer)
{
    if (!HasHeader(answer))
        throw DriverError(Cp("Неверный формат ответа"));
    const std::size_t etx = FindEtx(answer, kHeaderBytes);
    if (etx == std::string_view::npos)
        throw DriverError(Cp("Неверный формат ответа"));
    return Unstuff(answer.substr(kHeaderBytes, etx - kHeaderBytes));
}

std::string COrk714Driver::Exchange(std::uint8_t function, std::string_view request)
{
    const std::string frame = BuildFrame(function, request);
    try {
        for (int attempt = 0; attempt < kExchangeAttempts; ++attempt) {
            // A stopped reading sends nothing more: the line is the
            // program's again as soon as the read in progress has ended.
            if (owner.Stopped())
                return {};
            std::string answer;
            port->purge_input();
            port->purge_output();
            port->write(frame.data(), frame.size(), -1);
            // One byte per read: the answer ends when its frame is whole, when
            // the line falls silent for the descriptor's read time-out, or at
            // the byte bound (a line that never stops fails the attempt).
            while (answer.size() < kMaxAnswerBytes && FrameLength(answer) == 0) {
                if (owner.Stopped())
                    return {};
                char byte = 0;
                try {
                    port->read_byte(byte, -1);
                } catch (const DriverError& e) {
                    if (e.code() != DRIVER_ERR_TIMEOUT)
                        throw;
                    break;
                }
                answer += byte;
            }
            // Only one whole frame with a right CRC is an answer; whatever
            // else came is a failed attempt, never parsed.
            if (!answer.empty() && FrameLength(answer) == answer.size() && CheckCrc(answer))
                return answer;
        }
    } catch (...) {
        owner.MessageBox(Cp("Неизвестная ошибка при чтении данных"), Cp("Чтение данных"));
    }
    return {};
}

}  // namespace Ork714
