#include "report/OstrelDoc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Profile.h"

namespace {

// Emits the lowest byte first whatever the machine's byte order, so 0x32534954 is written as the
// characters T, I, S, 2.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads little-endian 32-bit numbers and whole blocks from a byte text;
// a read that cannot be satisfied in full takes what is there.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}
    bool U32(std::uint32_t& v)
    {
        // m_pos never passes the end, so the subtraction cannot wrap. A failed read leaves both v
        // and the position unchanged.
        if (m_bytes.size() - m_pos < 4)
            return false;
        v = 0;
        // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into
        // the higher bits.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    // Copies up to n bytes into dst; returns how many were copied.
    std::size_t Block(void* dst, std::size_t n)
    {
        std::size_t got = std::min(n, m_bytes.size() - m_pos);
        std::memcpy(dst, m_bytes.data() + m_pos, got);
        m_pos += got;
        return got;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

std::string BadFormatText() { return plat::Cp("Неверный формат файла"); }

// Only '/' separates directories; a path without one is returned whole.
std::string FileNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Model numbers of the old header: 0-99 give the codes 2000-2099, 100-7099
// the codes 3000-9999. Anything else is no model of a known device.
constexpr std::int32_t kTis1LastModel = 7099;

// The old 80-byte header: kind text at 0, station name at 10, model at 76.
// False, with the header left clear, for a model out of the known range.
bool ConvertTis1Header(const unsigned char (&old)[kTis1HeaderLength], ReportHeader& h)
{
    h.Clear();
    const char* bytes = reinterpret_cast<const char*>(old);
    // The old fields may lack a terminating zero, so the search for it is bounded by a fixed
    // length.
    ReportHeader::SetText(h.szKind, std::string_view(bytes, ::strnlen(bytes, 15)));
    ReportHeader::SetText(h.szName, std::string_view(bytes + 10, ::strnlen(bytes + 10, 63)));
    std::int32_t t = 0;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(old[76 + i]) << (8 * i);
    // Copies the bits into a signed number, so a model with the top bit set turns negative and
    // fails the range check.
    std::memcpy(&t, &u, 4);
    if (t < 0 || t > kTis1LastModel) {
        h.Clear();
        return false;
    }
    // Two ranges, two offsets: 50 becomes 2050, 100 becomes 3000 and 7099 becomes 9999.
    h.nDeviceType = t < 100 ? t + 2000 : t + 2900;
    return true;
}

// The whole content of a regular file (a link to one is followed). Anything
// else, a folder, a FIFO or a device, is refused before a byte is read, and
// the open never waits (for a FIFO's writer, or a line's carrier).
bool ReadRegularFile(const std::string& path, std::string& bytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The name may have been given to something else since the look above.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace

COstrelDoc::COstrelDoc()
{
    m_Header.Clear();
    m_strTitle = plat::Cp("Нет данных");
}

void COstrelDoc::DeleteContents()
{
    m_Header.Clear();
    m_arRecords.clear();
    m_nSaveStart = 0;
    m_nSaveEnd = 0;
}

std::string COstrelDoc::StoreToBytes()
{
    std::string out;
    PutU32(out, kTis2Magic);
    PutU32(out, kTis2HeaderLength);
    out.append(reinterpret_cast<const char*>(&m_Header), sizeof m_Header);

    const int count = static_cast<int>(m_arRecords.size());
    // With 10 rows, start 4 and end 20 store rows 4 to 9. An end of 0 stands for the row count,
    // and a start at or past the end stores the header alone.
    int begin = std::clamp(m_nSaveStart, 0, count);
    int end = m_nSaveEnd == 0 ? count : std::clamp(m_nSaveEnd, 0, count);
    for (int i = begin; i < end; ++i)
        out.append(reinterpret_cast<const char*>(&m_arRecords[i]), sizeof(ReportRecord));

    // A range serves only the save that set it.
    m_nSaveStart = 0;
    m_nSaveEnd = 0;
    return out;
}

TisLoadResult COstrelDoc::LoadFromBytes(std::string_view bytes)
{
    // Emptying first means that each early return below leaves either an empty report or just the
    // header read so far.
    DeleteContents();
    ByteReader in(bytes);
    std::uint32_t magic = 0, length = 0;
    if (!in.U32(magic) || !in.U32(length))
        return TisLoadResult::Ok;  // cut short before the header: an empty report

    if (magic == kTis2Magic) {
        if (length != kTis2HeaderLength)
            return TisLoadResult::BadFormat;
        ReportHeader h;
        h.Clear();
        std::size_t got = in.Block(&h, sizeof h);
        // Texts from the file may fill their fields without a terminator, so they are terminated
        // before the header is kept.
        h.TerminateTexts();
        m_Header = h;  // a header cut short keeps what was read
        if (got < sizeof h)
            return TisLoadResult::Ok;
    } else if (magic == kTis1Magic) {
        if (length != kTis1HeaderLength)
            return TisLoadResult::BadFormat;
        unsigned char old[kTis1HeaderLength] = {};
        if (in.Block(old, sizeof old) < sizeof old)
            return TisLoadResult::Ok;
        if (!ConvertTis1Header(old, m_Header))
            return TisLoadResult::BadFormat;
    } else {
        return TisLoadResult::BadFormat;
    }

    ReportRecord r;
    // Only whole rows are kept: 500 bytes after the header give two rows of 200, and the last 100
    // bytes are dropped.
    while (in.Block(&r, sizeof r) == sizeof r)
        m_arRecords.push_back(r);
    m_nSaveEnd = static_cast<int>(m_arRecords.size());
    return TisLoadResult::Ok;
}

bool COstrelDoc::OpenFile(const std::string& path, std::string& errorText)
{
    COstrelDoc loaded;
    TisLoadResult result = TisLoadResult::CannotOpen;
    try {
        std::string bytes;
        if (ReadRegularFile(path, bytes))
            result = loaded.LoadFromBytes(bytes);
    } catch (const std::exception&) {
        result = TisLoadResult::CannotOpen;  // a file too large to hold
    }
    if (result == TisLoadResult::CannotOpen) {
        errorText = plat::Cp("Не удается открыть файл") + plat::Utf8ToCp1251(path);
        return false;
    }
    if (result != TisLoadResult::Ok) {
        errorText = BadFormatText();
        return false;
    }
    m_Header = loaded.m_Header;
    m_arRecords = std::move(loaded.m_arRecords);
    m_nSaveStart = 0;
    m_nSaveEnd = loaded.m_nSaveEnd;
    SetPathName(path);
    m_bModified = false;
    UpdateAllViews();
    return true;
}

bool COstrelDoc::SaveFile(const std::string& path, std::string& errorText)
{
    // The bytes are built before the write starts, so the save range is already reset even when
    // the write fails.
    if (!plat::WriteFileAtomically(path, StoreToBytes())) {
        errorText = plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(path);
        return false;
    }
    SetPathName(path);
    m_bModified = false;
    return true;
}

bool COstrelDoc::SaveRangeToFile(const std::string& path, int first, int end, std::string& errorText)
{
    // Passes the range through the members that StoreToBytes reads and resets; no SetPathName
    // follows, so the document keeps its identity.
    m_nSaveStart = first;
    m_nSaveEnd = end;
    if (!plat::WriteFileAtomically(path, StoreToBytes())) {
        errorText = plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(path);
        return false;
    }
    return true;
}

bool COstrelDoc::OnNewDocument()
{
    m_strPathName.clear();
    m_bModified = false;
    DeleteContents();
    m_strTitle = plat::Cp("Нет данных");
    UpdateAllViews();
    return true;
}

void COstrelDoc::SetPathName(const std::string& path)
{
    // The path stays in UTF-8 for file access; only the title is converted to CP1251.
    m_strPathName = path;
    m_strTitle = plat::Utf8ToCp1251(FileNameOf(path));
}
