/*
 * Serves the meter in two ways: it listens for text printouts and turns the ones that parse into
 * rows, or it asks for the 32 KiB memory image and decodes archives from it. ReadDays does the
 * download and fills m_Image, which ReadTotals and ReadHours decode later without new traffic on
 * the line, so a completed ReadDays has to come first. The stages of a download hand a Step
 * upwards, and anything but Ok ends the reading before m_Image is touched. A stop request is
 * polled between channel calls. In portable-device mode a stored record is selected before the
 * download.
 */
#include "reading/Kalvo1Reader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "channel/ModemPort.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/BinFolder.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"
#include "reading/ReadingDialogs.h"

namespace {

// The decimal number at `pos` after optional white space; `pos` moves past
// it. Text that is no number yields 0 and leaves `pos` where it was.
double NextNumber(std::string_view text, std::size_t& pos)
{
    // Works on a copy of the position, so skipped white space counts as consumed only when a
    // number follows it.
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
        ++p;
    double value = 0;
    const char* first = text.data() + p;
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    // The fixed format knows no exponent: of "1e5" it reads 1 and stops at the e.
    const bool plus = first < last && *first == '+';
    const auto r = std::from_chars(first + (plus ? 1 : 0), last, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return 0;
    pos = static_cast<std::size_t>(r.ptr - text.data());
    return value;
}

// Two decimal digits at `at`, or -1.
int TwoDigits(std::string_view text, std::size_t at)
{
    // A position too near the end counts as a missing pair, so a printout cut off inside its time
    // fails the range checks of ParsePrintout.
    if (at + 2 > text.size())
        return -1;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return CMeterReader::Parse2Digits(text.data() + at);
}

// The text is converted to the program's code page before it serves as the format, and the result
// is cut to 127 characters. An argument the format does not use is ignored, so texts with one
// number can leave b at 0.
std::string Format(const char* utf8, int a, int b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, plat::Cp(utf8).c_str(), a, b);
    return text;
}

}  // namespace

CKalvo1Reader::CKalvo1Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop)
    : CMeterReader(session, channel, stop)
{
}

bool CKalvo1Reader::UpdMode() const { return m_pSession->m_bUpdMode.load() != 0; }

int CKalvo1Reader::SecondsSince(std::int64_t t0) { return static_cast<int>((plat::NowMs() - t0) / 1000); }

// Sleeps in slices so that a stop is noticed after about 100 ms at the latest. The time is rounded
// up to whole slices: 250 ms takes three of them.
bool CKalvo1Reader::Pause(int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (IsStopped())
            return false;
        plat::SleepMs(100);
    }
    return !IsStopped();
}

// The sum wraps at 256, so 200 + 100 gives 44. Image blocks and the portable device's record list
// are both checked with it.
std::uint8_t CKalvo1Reader::Sum8(const std::uint8_t* bytes, int n)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

// Finds the values by label: six numbers after "g/t:", five after "m/q:", and the date and time
// around the first colon behind the first group. The row is filled while parsing goes on, so its
// contents count only when the result is true.
bool CKalvo1Reader::ParsePrintout(const char* data, int length, ReportRecord& row)
{
    row.Clear();
    if (!data || length < 100 || data[0] != '?')
        return false;
    const std::string_view text(data, static_cast<std::size_t>(length));
    const std::size_t gt = text.find("g/t:");
    const std::size_t mq = text.find("m/q:");
    if (gt == std::string_view::npos || mq == std::string_view::npos)
        return false;
    std::size_t pos = gt + 4;
    // NextNumber does not move past text that is no number, so one bad field makes the rest of its
    // group 0 as well: "12.5 --- 7" gives 12.5 and then zeros.
    for (int i = 0; i < 6; ++i)
        row.fValue[i] = static_cast<float>(NextNumber(text, pos));
    // This colon stands between hour and minute, and each part of the date and time lies at a
    // fixed distance from it. In "05.03.24 10:20:30" it is at index 11, so the day is at 0, the
    // month at 3, the year at 6, the hour at 9, the minute at 12 and the second at 15. With an
    // index below 11 the unsigned subtraction for the day would wrap around.
    const std::size_t q = text.find(':', pos);
    if (q == std::string_view::npos || q < 11)
        return false;
    const int day = TwoDigits(text, q - 11), month = TwoDigits(text, q - 8), year = TwoDigits(text, q - 5);
    const int hour = TwoDigits(text, q - 2), minute = TwoDigits(text, q + 1), second = TwoDigits(text, q + 4);
    // Only a real date and time make a row.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    pos = mq + 4;
    for (int i = 6; i < 11; ++i)
        row.fValue[i] = static_cast<float>(NextNumber(text, pos));
    row.byDay = static_cast<std::uint8_t>(day);
    row.byMonth = static_cast<std::uint8_t>(month);
    row.byYear = static_cast<std::uint8_t>(year);
    // Two-digit years from 90 up belong to the 1900s: 89 becomes 2089, 90 becomes 1990.
    row.byCentury = year < 90 ? 20 : 19;
    row.byHour = static_cast<std::uint8_t>(hour);
    row.byMinute = static_cast<std::uint8_t>(minute);
    row.bySecond = static_cast<std::uint8_t>(second);
    return true;
}

int CKalvo1Reader::ReceiveRound(char* buffer, int size)
{
    int length = 0;
    // The size condition keeps room for a whole read plus one byte. With the 501-byte buffer of
    // ReadCurrent the fifth read starts at 400 and ends at 500 at most, so the last byte stays
    // zero.
    for (int i = 0; i < 5 && length + 100 < size; ++i) {
        if (IsStopped())
            return -1;
        const int n = m_pChannel->Read(buffer + length, 100);
        if (n <= 0)
            break;  // the printout has ended
        length += n;
        // A short read from a serial line has waited out the line's
        // time-outs: the meter has stopped printing. (Over TCP every line
        // end ends a read, so only an empty read ends the round there.)
        if (n < 100 && !m_pChannel->IsTcp())
            break;
    }
    return length;
}

void CKalvo1Reader::ReadCurrent()
{
    if (UpdMode()) {
        ShowError(plat::Cp("Текущие параметры в режиме УПД не считываются"));
        return;
    }
    m_pChannel->PurgeRx();
    m_pChannel->SetTimeouts();
    std::int64_t t0 = plat::NowMs();
    for (;;) {
        if (IsStopped())
            return;
        char buffer[501] = {};
        const int length = ReceiveRound(buffer, sizeof buffer);
        if (length < 0)
            return;
        const int elapsed = SecondsSince(t0);
        if (elapsed > kTimeLimitSeconds) {
            ShowError(plat::Cp("Истекло время ожидания"));
            return;
        }
        SetStatus(Format("Ожидание готовности %d с", elapsed));
        if (length == 0) {
            if (LineHasGone())
                return;
            continue;
        }
        // Received text restarts the 120 second limit even when it does not parse, so the limit
        // measures silence and not the time since the last good row.
        t0 = plat::NowMs();
        ReportRecord row;
        if (!ParsePrintout(buffer, length, row)) {
            SetStatus(plat::Cp("Ошибка принятых данных"));
            continue;
        }
        DeliverRow(row);
        SetStatus(plat::Cp("Готово"));
        PostDeviceInfo();
        if (!Pause(1000))
            return;
    }
}

bool CKalvo1Reader::PostDeviceInfo()
{
    std::memset(m_szObject, 0, sizeof m_szObject);
    for (int i = 0; i < CKalvo1Image::kNameLength; ++i) {
        const char c = static_cast<char>(m_Image[CKalvo1Image::kNameOffset + i]);
        if (c == 0)
            break;
        m_szObject[i] = plat::Cp866ToCp1251(c);
    }
    PostText(WM_DEVICE_NAME, m_szObject);
    Post(WM_INSTALL_DATE, static_cast<std::intptr_t>(CKalvo1Image(m_Image).Uint32(CKalvo1Image::kInstallDateOffset)));
    return true;
}

// Waits for the '?' that also opens a printout. In portable-device mode one pass is enough,
// whether or not the character came. The start time is handed in by Download, so this wait and the
// one for the acknowledgement share a single limit of 120 seconds.
CKalvo1Reader::Step CKalvo1Reader::WaitReady(std::int64_t t0)
{
    const bool upd = UpdMode();
    for (;;) {
        if (IsStopped())
            return Step::Stopped;
        plat::SleepMs(200);
        const int elapsed = SecondsSince(t0);
        if (elapsed > kTimeLimitSeconds) {
            ShowError(plat::Cp("Истекло время ожидания"));
            return Step::Failed;
        }
        SetStatus(Format("Ожидание готовности %d с", elapsed));
        unsigned char b = 0;
        const int n = m_pChannel->ReadByte(&b);
        if (n == 1 && b == '?')
            return Step::Ok;
        if (n < 0 && LineHasGone())
            return Step::Failed;
        if (upd)
            return Step::Ok;
    }
}

CKalvo1Reader::Step CKalvo1Reader::WaitAcknowledge(std::int64_t t0)
{
    for (;;) {
        if (IsStopped())
            return Step::Stopped;
        // Checked on every pass: a line that chatters without ever
        // acknowledging ends the wait as well as a silent one.
        if (SecondsSince(t0) > kTimeLimitSeconds) {
            ShowError(plat::Cp("Истекло время ожидания"));
            return Step::Failed;
        }
        unsigned char b = 0;
        const int n = m_pChannel->ReadByte(&b);
        if (n == 1 && b == 'G')
            return Step::Ok;
        if (n < 0 && LineHasGone())
            return Step::Failed;
    }
}

// Each block is checked against its own sum byte before the next one is read. The first short or
// wrong block ends the download, and the caller then drops the whole scratch image.
CKalvo1Reader::Step CKalvo1Reader::ReceiveBlocks(std::uint8_t* scratch)
{
    for (int k = 1; k <= kBlocks; ++k) {
        std::uint8_t* block = scratch + kBlockSize * (k - 1);
        const int got = m_pChannel->ReadExact(block, kBlockSize);
        // The stop is tested before the length, so a read cut short by a stop does not bring up an
        // error box.
        if (IsStopped())
            return Step::Stopped;
        if (got < kBlockSize) {
            ShowError(Format("Принято %d байт вместо 1024", got < 0 ? 0 : got));
            return Step::Failed;
        }
        m_pChannel->SetTimeouts();
        unsigned char sum = 0;
        if (m_pChannel->ReadByte(&sum) != 1) {
            if (IsStopped())
                return Step::Stopped;
            ShowError(plat::Cp("Нет контрольной суммы"));
            return Step::Failed;
        }
        if (sum != Sum8(block, kBlockSize)) {
            ShowError(plat::Cp("Ошибка контрольной суммы"));
            return Step::Failed;
        }
        // One block is 3.125 percent of the image, cut to a whole number: block 1 shows 3 %, block
        // 32 shows 100 %.
        SetStatus(Format("Чтение данных %d kB из 32 kB (%d%%)", k, static_cast<int>(k * 3.125)));
        if (IsStopped())
            return Step::Stopped;
    }
    return Step::Ok;
}

CKalvo1Reader::Step CKalvo1Reader::Download(std::uint8_t* scratch)
{
    // What the meter printed before the request is of no use here.
    m_pChannel->PurgeRx();
    m_pChannel->SetTimeouts();
    const std::int64_t t0 = plat::NowMs();
    Step step = WaitReady(t0);
    if (step != Step::Ok)
        return step;
    m_pChannel->SetTimeouts();
    m_pChannel->WriteByte('G');
    SetStatus(plat::Cp("Ожидание ответа"));
    step = WaitAcknowledge(t0);
    if (step != Step::Ok)
        return step;
    SetStatus(plat::Cp("Чтение данных"));
    m_pChannel->SetTimeouts();
    return ReceiveBlocks(scratch);
}

bool SaveKalvo1Image(const void* data, int length)
{
    if (!data)
        return false;
    const std::size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : static_cast<std::size_t>(length);
    return WriteBinFile(CKalvo1Reader::kImageFileName, data, n);
}

void CKalvo1Reader::SaveImage(const std::uint8_t* image)
{
    if (!SaveKalvo1Image(image, CKalvo1Image::kSize))
        SetStatus(plat::Cp("Не удалось записать файл Bin/") + kImageFileName);
}

void CKalvo1Reader::ReadDays()
{
    if (!SelectUpdRecord())
        return;
    // The download goes into a scratch image: a broken one leaves the
    // image of the last complete download as it was.
    std::vector<std::uint8_t> scratch(CKalvo1Image::kSize, 0);
    if (Download(scratch.data()) != Step::Ok)
        return;
    // The file is written before the mark is set, so it holds the byte at that offset as it was
    // received. A failed write changes only the status text, and the decoding goes on.
    SaveImage(scratch.data());
    std::memcpy(m_Image, scratch.data(), sizeof m_Image);
    // CheckImage compares this mark with the current mode, so totals and hours are not decoded
    // from an image that was read in the other mode.
    m_Image[CKalvo1Image::kUpdMarkOffset] = UpdMode() ? 1 : 0;
    PostDeviceInfo();

    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();
    const int count = CKalvo1Image(m_Image).DecodeDays(exchange.m_Archive);
    PostArchive(static_cast<std::uint32_t>(count), 1);
}

bool CKalvo1Reader::CheckImage()
{
    // m_Image starts zeroed, so word 0 is zero until a download has completed.
    const CKalvo1Image image(m_Image);
    if (image.Word(0) != 0 && m_Image[CKalvo1Image::kUpdMarkOffset] == (UpdMode() ? 1 : 0))
        return true;
    ShowError(plat::Cp("Сначала считайте суточные данные"));
    return false;
}

void CKalvo1Reader::ReadTotals()
{
    if (!CheckImage())
        return;
    PostDeviceInfo();
    DeliverRow(CKalvo1Image(m_Image).TotalsRow());
}

int CKalvo1Reader::BuildDayTable() { return CKalvo1Image(m_Image).BuildDayTable(m_DayTable); }

void CKalvo1Reader::ReadHours()
{
    if (!CheckImage())
        return;
    // DecodeHours works from the day table, so the table is rebuilt from the same image first.
    const int days = BuildDayTable();
    PostDeviceInfo();
    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();
    const int count = CKalvo1Image(m_Image).DecodeHours(m_DayTable, days, exchange.m_Archive);
    PostArchive(static_cast<std::uint32_t>(count), 0);
}

// The digits run on into the characters behind '9': record 1 gives "I1", record 10 gives "I:" and
// record 24 gives "IH".
std::string CKalvo1Reader::SelectCommand(int record)
{
    return std::string{'I', static_cast<char>('0' + record)};
}

// The answer is a two-byte prefix and then, for each record, two bytes and a 16-byte header. The
// running sum covers all of these, so it can be compared at whatever entry the device ends the
// list.
CKalvo1Reader::Step CKalvo1Reader::ReadUpdList(CChooseRecordDlg& dlg)
{
    const std::string bad = plat::Cp("Ошибочный ответ УПД");
    std::uint8_t prefix[2] = {};
    if (m_pChannel->ReadExact(prefix, 2) < 2) {
        ShowError(bad);
        return Step::Failed;
    }
    std::uint8_t sum = Sum8(prefix, 2);
    for (int i = 0; i < dlg.m_nCount; ++i) {
        if (IsStopped())
            return Step::Stopped;
        std::uint8_t two[2] = {};
        const int n = m_pChannel->ReadExact(two, 2);
        if (n == 1) {
            // The device ended the list early with its checksum.
            if (two[0] == sum)
                return Step::Ok;
            ShowError(plat::Cp("Ошибка контрольной суммы"));
            return Step::Failed;
        }
        // The second byte is the list character that SelectCommand also builds. Headers are stored
        // under this number and not in order of arrival, so the range check also keeps the copy
        // below inside the dialog's array.
        const int record = two[1] - '0';
        if (n != 2 || record < 1 || record > CChooseRecordDlg::kMaxEntries) {
            ShowError(bad);
            return Step::Failed;
        }
        sum = static_cast<std::uint8_t>(sum + Sum8(two, 2));
        std::uint8_t header[16] = {};
        if (m_pChannel->ReadExact(header, 16) < 16) {
            ShowError(bad);
            return Step::Failed;
        }
        std::memcpy(dlg.m_Headers[record - 1], header, sizeof header);
        sum = static_cast<std::uint8_t>(sum + Sum8(header, 16));
    }
    return Step::Ok;
}

bool CKalvo1Reader::SelectUpdRecord()
{
    if (!UpdMode())
        return true;
    CChooseRecordDlg dlg;
    switch (IdentifyUpd()) {
    case 1: dlg.m_nCount = 6; break;
    case 2: dlg.m_nCount = 12; break;
    case 3: dlg.m_nCount = 24; break;
    case kUpdFailed: return false;  // the handshake has said why
    default:
        // A device of no kind this reader knows is no reading either.
        ShowError(plat::Cp("Ошибочный ответ УПД"));
        return false;
    }
    SetStatus(plat::Cp("Чтение УПД"));
    m_pChannel->Write("I0", 2);
    m_pChannel->SetTimeouts();
    if (ReadUpdList(dlg) != Step::Ok)
        return false;
    SetStatus(plat::Cp("Готово"));
    if (!m_pSession->RunChooseRecord(dlg))
        return false;
    const int sel = dlg.m_nSel;
    if (sel < 0 || sel >= dlg.m_nCount)
        return false;
    // The dialog counts from 0 and the device from 1, so the first entry sends "I1".
    const std::string command = SelectCommand(sel + 1);
    m_pChannel->Write(command.data(), 2);
    m_pChannel->SetTimeouts();
    std::uint8_t ack[2] = {};
    if (m_pChannel->ReadExact(ack, 2) == 2)
        return true;
    ShowError(plat::Cp("Ошибочный ответ УПД"));
    return false;
}
