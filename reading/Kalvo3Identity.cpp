// Кальво-3: the reader object, identification, the meter's number format
// and the choice of the device address.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "channel/ModemPort.h"
#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "reading/Kalvo3Reader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingDialogs.h"

namespace {
constexpr int kIdentityReg = 0x8274;
// 28 registers are 56 bytes, which leaves byte 56 of m_szSerial for the closing NUL.
constexpr int kIdentityRegs = 28;
constexpr int kVersionReg = 0x7000;
// Five registers are 10 bytes, enough for the marker in bytes 6 and 7 that VersionOf checks.
constexpr int kVersionRegs = 5;
constexpr int kUpdRecordTries = 5;
}  // namespace

CKalvo3Reader::CKalvo3Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop)
    : CMeterReader(session, channel, stop)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[64];
    const std::size_t n = std::strftime(line, sizeof line, "[--%Y.%m.%d %H:%M:%S--]\r\n", &local);
    WriteKalvo3Trace(std::string(line, n));
    // Bytes this family sends over TCP go out with bit 7 cleared.
    m_pChannel->Set8Bit(0);
}

void CKalvo3Reader::SetDTR() { m_pChannel->SetDTR(1); }

int CKalvo3Reader::Tries() const { return m_pChannel->IsConnected() ? 4 : 2; }

// The number is close to an IEEE float with its bytes rearranged: b0 has the sign and the top
// seven mantissa bits, b1 the exponent, b3 the middle and b2 the low mantissa byte. The exponent
// is one higher than in IEEE. Bytes 20 82 00 00 (hex) give exponent 129 and mantissa 1.25, so 5.0.
float CKalvo3Reader::DeviceFloat(std::uint32_t raw)
{
    const std::uint32_t b0 = raw & 0xFF, b1 = (raw >> 8) & 0xFF, b2 = (raw >> 16) & 0xFF, b3 = raw >> 24;
    // Exponent bytes 0 and 1 would leave no normal IEEE exponent after the subtraction, so they
    // count as zero. The rest give 1 to 254, so the result is never infinite or NaN.
    if (b1 <= 1)
        return 0.0f;
    const std::uint32_t bits = (b0 & 0x80) << 24 | (b1 - 1) << 23 | (b0 & 0x7F) << 16 | b3 << 8 | b2;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float CKalvo3Reader::DeviceFloatAt(const std::uint8_t* p)
{
    return DeviceFloat(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24);
}

int CKalvo3Reader::VersionOf(const std::uint8_t block[12])
{
    return block[6] == 0x46 && block[7] == 0x49 ? block[1] : 1;
}

std::int32_t CKalvo3Reader::SerialNumber(const char* text)
{
    // Only the serial text counts (it ends at its NUL); the common number
    // reading holds values beyond 32 bits at the range's end.
    return plat::LeadingInt(std::string_view(text, strnlen(text, 56)));
}

// A serial of five characters has its NUL at index 5, so the object starts at 6 and may take up to
// 50 bytes. Both lengths are bounded, so no NUL is needed within the 56 bytes.
CKalvo3Reader::IdentityTexts CKalvo3Reader::SplitIdentity(const char text[57])
{
    IdentityTexts t;
    const std::size_t len = strnlen(text, 56);
    t.serial.assign(text, len);
    if (len <= 6) {
        t.bPostObject = true;
        t.object.assign(text + len + 1, strnlen(text + len + 1, 56 - len - 1));
    }
    return t;
}

bool CKalvo3Reader::ReadIdentity(int address)
{
    // Cleared first, so that a failed identification does not leave the previous meter's serial or
    // version behind.
    std::memset(m_Version, 0, sizeof m_Version);
    std::memset(m_szSerial, 0, sizeof m_szSerial);
    m_nVersion = 1;
    const int tries = (m_pChannel->IsConnected() || m_pChannel->IsTcp()) ? 4 : 2;
    ReadResult r = ReadTries(address, kIdentityReg, kIdentityRegs, reinterpret_cast<std::uint8_t*>(m_szSerial),
                             tries);
    m_szSerial[56] = 0;
    // The version block is read only after the identity has answered, and gets one try more.
    if (r == ReadResult::Ok)
        r = ReadTries(address, kVersionReg, kVersionRegs, m_Version, tries + 1);
    if (r == ReadResult::Stopped)
        return false;
    if (r == ReadResult::Failed) {
        ShowError(plat::Cp("Нет ответа от ТИС"));
        return false;
    }
    m_nVersion = VersionOf(m_Version);
    return true;
}

bool CKalvo3Reader::Identify(int address)
{
    if (!ReadIdentity(address))
        return false;
    const IdentityTexts t = SplitIdentity(m_szSerial);
    PostText(WM_DEVICE_SERIAL, t.serial);
    if (t.bPostObject)
        PostText(WM_DEVICE_OBJECT, t.object);
    return true;
}

int CKalvo3Reader::SelectAddress()
{
    if (!m_pSession->m_bUpdMode.load()) {
        const int address = m_pChannel->m_nNetAddr;
        if (address == 0)
            ShowError(plat::Cp("Не задан сетевой адрес ТИС"));
        return address;
    }
    CChooseRecordDlg dlg;
    const int kind = IdentifyUpd();
    if (kind == kUpdFailed)
        return 0;  // the handshake showed its own message
    const int count = kind == 1 ? 6 : kind == 2 ? 12 : kind == 3 ? 24 : 0;
    if (count == 0) {
        ShowError(plat::Cp("Ошибочный ответ УПД"));
        return 0;
    }
    if (m_pChannel->GetHandle() >= 0)
        m_pChannel->SetDataFormat(7, 2);
    // Bit k of the mask stands for record k, so bit 0 is unused: a mask of 0x0A has records 3 and
    // 1 read. The record number serves as the device address, and its header goes to index k - 1.
    for (int k = count; k >= 1; --k) {
        if (!(m_UpdValues[2] >> k & 1u))
            continue;
        std::uint8_t* header = dlg.m_Headers[k - 1];
        const ReadResult r = ReadTries(k, kIdentityReg, kIdentityRegs, header, kUpdRecordTries);
        if (r == ReadResult::Stopped)
            return 0;
        if (r == ReadResult::Failed) {
            ShowError(plat::Cp("Нет ответа от УПД"));
            return 0;
        }
        static const std::uint8_t zeros[6] = {};
        // A header starting with six zero bytes would show as empty text in the list, so it gets a
        // visible filler.
        if (std::memcmp(header, zeros, 6) == 0)
            std::memcpy(header, "xxxxxx", 6);
    }
    dlg.m_nCount = count;
    if (!m_pSession->RunChooseRecord(dlg))
        return 0;
    const int chosen = dlg.m_nSel + 1;
    // The selection counts from 0 and addresses from 1. A selection of -1 becomes 0, which ends
    // the reading.
    return chosen >= 1 && chosen <= count ? chosen : 0;
}

// Must come before any other read of a reading, since Identify sets m_nVersion, on which register
// counts, ring depths and record layouts depend.
int CKalvo3Reader::Start()
{
    if (!m_pChannel->IsConnected())
        SetDTR();
    if (g_bModemBypass.load())
        SetDTR();
    SetStatus(plat::Cp("Идентификация прибора..."));
    const int address = SelectAddress();
    if (address == 0)
        return 0;
    return Identify(address) ? address : 0;
}

CMeterReader::ReadResult CKalvo3Reader::Read(int address, int first, int count, std::uint8_t* out)
{
    const ReadResult r = ReadTries(address, first, count, out, Tries());
    if (r == ReadResult::Failed)
        ShowError(plat::Cp("Нет ответа от ТИС"));
    return r;
}

void CKalvo3Reader::Trace(const std::string& line) { WriteKalvo3Trace(line); }
