// Кальво-2 reader: the object table, access to single objects, the
// identification of the meter and the record choice of the portable device.

#include <cstdio>
#include <cstring>

#include "channel/ModemPort.h"
#include "platform/CodePage.h"
#include "reading/Kalvo2Reader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingDialogs.h"

namespace {

constexpr int kTableBank = 5;
// An entry takes 6 bytes, so 85 of them fill 510 of the 512 bytes that ReadObjectTable loads.
constexpr int kObjects = 85;

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// AtLeast lets a caller read the front part of a longer object; Exactly refuses an object whose
// length differs from the one asked for.
enum class Rule { AtLeast, Exactly };

}  // namespace

// Checks the signature and table address in the header block before it loads the table into
// m_ObjTable, on which all object reads depend. With show at 0 the messages of this method are
// left out, which lets SelectUpdRecord probe records that may hold no table.
int CKalvo2Reader::ReadObjectTable(int show)
{
    if (show)
        SetStatus(plat::Cp("Чтение таблицы объектов"));
    std::uint8_t header[128];
    if (!ReadBlock(header, 0x2000, kTableBank))
        return 0;
    const std::uint32_t signature = std::uint32_t(Word(header + 32)) | std::uint32_t(Word(header + 34)) << 16;
    if (signature != kTableSignature) {
        if (show)
            ShowError(plat::Cp("Не совпадает идентификатор таблицы объектов"));
        return 0;
    }
    const int address = Word(header + 36);
    // At the highest address allowed, 0x5DFF, the last of the 512 table bytes lies at 0x5FFE, so
    // the table stays below 0x6000.
    if (address < 0x1E00 || address > 0x5DFF) {
        if (show)
            ShowError(plat::Cp("Неверный адрес таблицы объектов"));
        return 0;
    }
    for (int i = 0; i < 4; ++i)
        if (!ReadBlock(m_ObjTable + 128 * i, address + 128 * i, kTableBank))
            return 0;
    if (show)
        SetStatus(plat::Cp("Готово"));
    return 1;
}

Kalvo2ObjectEntry CKalvo2Reader::ObjectEntry(int k) const
{
    Kalvo2ObjectEntry e{-1, 0, 0, 0};
    if (k < 0 || k >= kObjects)
        return e;
    const std::uint8_t* p = m_ObjTable + 6 * k;
    const std::uint16_t w0 = Word(p);
    // The first word packs two fields, the number in the low 13 bits and the bank in the top 3:
    // 0xA031 is object 49 in bank 5.
    e.nNumber = w0 & 0x1FFF;
    e.nBank = w0 >> 13;
    e.nAddress = Word(p + 2);
    e.nLength = Word(p + 4);
    return e;
}

namespace {

// The bank and address of object k when its entry fits the read's rule.
bool Locate(const Kalvo2ObjectEntry& e, int k, Rule rule, int length, int* bank, int* address)
{
    // An entry has to repeat its own index, which catches an unused or damaged slot. For an index
    // past the table ObjectEntry gives number -1, which fails here too.
    if (e.nNumber != k)
        return false;
    if (rule == Rule::Exactly ? e.nLength != length : e.nLength < length)
        return false;
    *bank = e.nBank;
    *address = e.nAddress;
    // In bank 7 such an address is moved down by 0x4000: 0x9000 is read at 0x5000.
    if (e.nBank == 7 && e.nAddress > 0x8000)
        *address = (e.nAddress - 0x4000) & 0xFFFF;
    return true;
}

}  // namespace

int CKalvo2Reader::ReadObjectWord(int object, std::uint16_t* out)
{
    int bank = 0, address = 0;
    if (!Locate(ObjectEntry(object), object, Rule::AtLeast, 2, &bank, &address)) {
        ShowError(plat::Cp("Не совпадает номер объекта"));
        return 0;
    }
    std::uint8_t block[128];
    if (!ReadBlock(block, address, bank))
        return 0;
    *out = Word(block);
    return 1;
}

// Copies up to the first zero byte and fills the rest of the destination with zeros. A text that
// uses the full length gets no terminator, so callers have to bound their own reads. The limit of
// 128 is the size of the one block fetched.
int CKalvo2Reader::ReadObjectText(int object, char* destination, int length)
{
    int bank = 0, address = 0;
    if (length < 1 || length > 128 ||
        !Locate(ObjectEntry(object), object, Rule::Exactly, length, &bank, &address)) {
        ShowError(plat::Cp("Не совпадает номер объекта"));
        return 0;
    }
    std::uint8_t block[128];
    if (!ReadBlock(block, address, bank))
        return 0;
    int n = 0;
    while (n < length && block[n] != 0)
        ++n;
    std::memcpy(destination, block, static_cast<std::size_t>(n));
    std::memset(destination + n, 0, static_cast<std::size_t>(length - n));
    return 1;
}

int CKalvo2Reader::ReadObjectData(int object, std::uint8_t* destination, int length)
{
    // An empty read succeeds without a look at the table or the line.
    if (length <= 0)
        return 1;
    int bank = 0, address = 0;
    if (!Locate(ObjectEntry(object), object, Rule::AtLeast, length, &bank, &address)) {
        ShowError(plat::Cp("Не совпадает номер объекта"));
        return 0;
    }
    return ReadMemory(address, bank, destination, length);
}

// Only the low ten bits of the word count, and they are brought below 1000: identifier 123456 with
// word 1029 gives "123005", and with word 1023 it gives "123023".
std::string CKalvo2Reader::SerialFromWord(std::uint16_t word, std::int32_t tisId)
{
    // The thousands of the station's own identifier, the last three digits
    // from the meter.
    const long long value = (static_cast<long long>(tisId) / 1000) * 1000 + (word % 1024) % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%06lld", value);
    return text;
}

namespace {

// Reads the serial of the meter (or of the portable device's record) as
// the format byte of object 49 says; false after a failed read.
template <class Reader>
bool ReadSerialText(Reader& r, std::int32_t tisId, std::string& serial)
{
    char format[2] = {};
    if (!r.ReadObjectText(49, format, 2))
        return false;
    // With this format byte the serial is stored as text in object 54; otherwise it is put
    // together from the word in object 17 and the station's identifier.
    if (static_cast<std::uint8_t>(format[0]) == 0x10) {
        char text[7] = {};
        if (!r.ReadObjectText(54, text, 7))
            return false;
        serial.assign(text, strnlen(text, 6));
        return true;
    }
    std::uint16_t word = 0;
    if (!r.ReadObjectWord(17, &word))
        return false;
    serial = CKalvo2Reader::SerialFromWord(word, tisId);
    return true;
}

}  // namespace

// Needs the object table loaded by ReadObjectTable. Each item is posted as soon as it is read, so
// after a failure in a later step the earlier ones have already gone out.
int CKalvo2Reader::Identify()
{
    std::string serial;
    std::memset(m_szSerial, 0, sizeof m_szSerial);
    if (!ReadSerialText(*this, m_pSession->m_Request.nTisId, serial))
        return 0;
    std::memcpy(m_szSerial, serial.data(), std::min(serial.size(), sizeof m_szSerial - 1));
    PostText(WM_DEVICE_SERIAL, m_szSerial);

    char date[3] = {};
    if (!ReadObjectText(48, date, 3))
        return 0;
    // The first byte goes lowest: bytes 05, 03, 24 (hex) become 0x240305. The casts to unsigned
    // keep a byte of 0x80 or more from spreading its sign over the others.
    const std::intptr_t packed = std::intptr_t(static_cast<std::uint8_t>(date[0])) |
                                 std::intptr_t(static_cast<std::uint8_t>(date[1])) << 8 |
                                 std::intptr_t(static_cast<std::uint8_t>(date[2])) << 16;
    Post(WM_INSTALL_DATE, packed);

    std::memset(m_szObject, 0, sizeof m_szObject);
    char object[18] = {};
    if (!ReadObjectText(12, object, 18))
        return 0;
    std::memcpy(m_szObject, object, strnlen(object, 16));
    PostText(WM_DEVICE_OBJECT, m_szObject);
    return 1;
}

namespace {

// "N<n>" to the portable device and its two-byte echo.
bool SelectDeviceRecord(CModemPort& channel, int n)
{
    // Exactly two bytes are sent, so n has to be a single digit; the callers pass 1 to 8.
    char command[16];
    std::snprintf(command, sizeof command, "N%d", n);
    channel.SetTimeouts(0);
    channel.Write(command, 2);
    char echo[2] = {};
    return channel.ReadExact(echo, 2) == 2 && std::memcmp(echo, command, 2) == 0;
}

}  // namespace

// The device has to be switched to a record before its table and serial can be read, so building
// the list leaves the last listed record selected. The chosen one is therefore selected again at
// the end. m_ObjTable still holds the table read last, so it has to be loaded anew before objects
// of the chosen record are read.
int CKalvo2Reader::SelectUpdRecord()
{
    if (!m_pSession->m_bUpdMode.load())
        return 1;
    CChooseRecordDlg dlg;
    const int kind = IdentifyUpd();
    if (kind == kUpdFailed)
        return 0;  // the handshake has said why
    if (kind < 1 || kind > 3) {
        ShowError(plat::Cp("Ошибочный ответ УПД"));
        return 0;
    }
    dlg.m_nCount = 1 << kind;  // 2, 4 or 8 records
    SetStatus(plat::Cp("Чтение УПД"));
    for (int i = 0; i < dlg.m_nCount; ++i) {
        if (IsStopped())
            return 0;
        // Each record has three bits in this value, and the one tested is bit 1 for the first
        // record, bit 4 for the second and bit 22 for the eighth. Records with a clear bit are not
        // selected while the list is built.
        if (((m_UpdValues[1] >> (1 + 3 * i)) & 1u) == 0)
            continue;
        if (!SelectDeviceRecord(*m_pChannel, i + 1)) {
            if (!IsStopped())
                ShowError(plat::Cp("Ошибочный ответ УПД"));
            return 0;
        }
        if (!ReadObjectTable(0))
            continue;  // listed with an empty header
        std::string serial;
        if (!ReadSerialText(*this, m_pSession->m_Request.nTisId, serial))
            return 0;
        std::memcpy(dlg.m_Headers[i], serial.data(),
                    std::min<std::size_t>(serial.size(), CChooseRecordDlg::kEntrySize - 1));
    }
    SetStatus(plat::Cp("Готово"));
    if (!m_pSession->RunChooseRecord(dlg))
        return 0;
    if (dlg.m_nSel < 0 || dlg.m_nSel >= dlg.m_nCount)
        return 0;
    if (!SelectDeviceRecord(*m_pChannel, dlg.m_nSel + 1)) {
        if (!IsStopped())
            ShowError(plat::Cp("Ошибочный ответ УПД"));
        return 0;
    }
    return 1;
}
