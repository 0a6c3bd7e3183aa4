// Кальво-2 reader: current values, totals, and the day and hour archives in
// direct mode (record by record) and in portable-device mode (bank images).

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ArchiveWalk.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo2Images.h"
#include "reading/Kalvo2Reader.h"
#include "reading/ReadSession.h"

namespace {

constexpr int kObjCurrent = 0;
constexpr int kObjTotals = 18;
constexpr int kObjRecordSize = 20;
constexpr int kObjTotalsCount = 21;
constexpr int kObjClock = 30;
// The day banks are read as 16 KB images and the hour banks as 32 KB images, so their offsets in
// the image buffers differ.
constexpr int kImage16k = 16384;
constexpr int kImage32k = 32768;
// 736 entries of 4 bytes. The tables start at 0x2080, so they end at 0x2C00, where the day records
// begin. DirectDays caps its entry count at 736 for the same reason.
constexpr int kDateTableBytes = 2944;

// The UTF-8 format passes through plat::Cp before printing, so the result is in the code page the
// status line and errors use. A format with one placeholder simply ignores b, and text beyond 159
// bytes is cut.
std::string Format(const char* utf8Format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, plat::Cp(utf8Format).c_str(), a, b);
    return text;
}

}  // namespace

// The steps run left to right and the first failure ends the chain, so nothing more is asked of
// the device. A stop pressed during the last step also counts as failure.
bool CKalvo2Reader::Preamble()
{
    return SelectUpdRecord() && WaitQuiet() && ReadObjectTable(1) && Identify() && !IsStopped();
}

// Waits in 100 ms slices and reads the cycle time again on each turn, so a new setting or a stop
// takes effect during the wait. A cycle time of 3 gives (30 - 20) * 7.2 = 72 slices, about 7.2 s;
// a value of 2 or less gives no pause. Returns false only when stopped.
bool CKalvo2Reader::CurrentPause()
{
    for (int periods = 0;; ++periods) {
        if (IsStopped())
            return false;
        const double bound = (m_pSession->m_nCycleTime.load() * 10 - 20) * 7.2;
        if (!(bound > periods))
            return true;
        plat::SleepMs(100);
    }
}

// The preamble runs once, then clock and values are read and delivered in a loop. In direct mode
// the loop ends on a failed read or a stop.
void CKalvo2Reader::ReadCurrent()
{
    if (!Preamble())
        return;
    for (;;) {
        std::uint8_t clock[8] = {}, values[192] = {};
        if (!ReadObjectData(kObjClock, clock, 8) || !ReadObjectData(kObjCurrent, values, 192))
            return;
        DeliverRow(CurrentRow(values, clock));
        // The portable device holds one stored reading.
        if (m_pSession->m_bUpdMode.load())
            return;
        if (!CurrentPause())
            return;
    }
}

void CKalvo2Reader::ReadTotals()
{
    if (m_bTotalReadAll) {
        ReadWholeMemory();
        return;
    }
    if (!Preamble())
        return;
    std::uint16_t n = 0;
    if (!ReadObjectWord(kObjTotalsCount, &n))
        return;
    // The upper limit matches the 128-byte totals block, which holds 32 values of four bytes.
    if (n < 5 || n > 32) {
        ShowError(plat::Cp("Ошибочное количество параметров"));
        return;
    }
    if (IsStopped())
        return;
    std::uint8_t totals[128] = {}, clock[8] = {};
    if (!ReadObjectData(kObjTotals, totals, 128) || !ReadObjectData(kObjClock, clock, 8))
        return;
    DeliverRow(TotalsRow(totals, clock, n));
}

// Returns the archive record size in four-byte words, or 0 if it can't be read or is out of range.
// Callers treat 0 as "give up" and show nothing themselves, because the range error is shown here.
int CKalvo2Reader::ReadRecordSize(bool hours, bool direct)
{
    std::uint16_t word = 0;
    if (!ReadObjectWord(kObjRecordSize, &word))
        return 0;
    const int S = word;
    // Every row holds at most 48 values; a direct hour record is read in one
    // block; the volume rules read words up to a limit per device type.
    const int most = hours && direct ? kMaxHourRecordWords : kMaxRecordWords;
    // A direct row goes through ArchiveVolumes, so its record must reach the last word that type
    // needs: for type 2035 a size of 20 is refused and 21 accepted. Portable mode asks for 5 words
    // whatever the type.
    const int least = direct ? std::max(5, VolumeRecordWords(g_nCurDeviceType.load())) : 5;
    if (S < least || S > most) {
        ShowError(Format("Недопустимый размер записи архива: %d", S));
        return 0;
    }
    return S;
}

void CKalvo2Reader::ReadDays()
{
    m_bSkipEmpty = 1;
    if (!Preamble())
        return;
    const bool upd = m_pSession->m_bUpdMode.load() != 0;
    // S counts words, so a record takes 4 * S bytes wherever an address or a buffer is computed
    // from it.
    const int S = ReadRecordSize(false, !upd);
    if (S == 0 || IsStopped())
        return;
    if (upd)
        PortableDays(S);
    else
        DirectDays(S);
}

void CKalvo2Reader::ReadHours()
{
    if (!Preamble())
        return;
    const bool upd = m_pSession->m_bUpdMode.load() != 0;
    const int S = ReadRecordSize(true, !upd);
    if (S == 0 || IsStopped())
        return;
    if (upd)
        PortableHours(S);
    else
        DirectHours(S);
}

// Reads the four day banks whole, keeps a copy in g_Kalvo2LowerMem and on disk, and decodes rows
// from the images without further exchange with the device.
void CKalvo2Reader::PortableDays(int S)
{
    std::vector<std::uint8_t> images(4 * kImage16k);
    for (int bank = 0; bank < 4; ++bank) {
        std::uint8_t* image = images.data() + kImage16k * bank;
        if (!ReadBank16k(bank, image, 16 * bank, 64))
            return;
        g_Kalvo2LowerMem.Write(kKalvo2LowerBankSize * bank, image, kImage16k);
    }
    // Saving waits until all four banks have been read, so a read that fails halfway does not
    // leave a mix of new and old files.
    const char* names[4] = {"0f.bin", "1f.bin", "2f.bin", "3f.bin"};
    for (int bank = 0; bank < 4; ++bank)
        SaveKalvo2File(names[bank], images.data() + kImage16k * bank, kImage16k);

    const std::uint8_t* const banks[4] = {images.data(), images.data() + kImage16k, images.data() + 2 * kImage16k,
                                          images.data() + 3 * kImage16k};
    const int X = CurrentDayBank(banks);
    std::vector<ReportRecord> rows;
    // Starts with the bank before X and ends with X itself; for X = 1 the order is 0, 3, 2, 1.
    // Adding 4 keeps the index from going negative.
    for (int back : {1, 2, 3, 0})
        DecodeDayBank(banks[(X - back + 4) % 4], S, rows);
    HandOver(rows, nullptr);
}

void CKalvo2Reader::PortableHours(int S)
{
    std::vector<std::uint8_t> images(4 * kImage32k);  // indexed by bank; bank 0 unused
    // The read order runs from bank 3 down, but each image is stored under its own bank number,
    // which the pointer lookup and HourBankOrder's result rely on.
    const int order[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k) {
        std::uint8_t* image = images.data() + kImage32k * order[k];
        if (!ReadBank32k(order[k], image, 32 * k, 96))
            return;
        g_Kalvo2UpperMem.Write(kKalvo2UpperBankSize * order[k], image, kImage32k);
    }
    const char* names[4] = {nullptr, "1o.bin", "2o.bin", "3o.bin"};
    for (int bank = 1; bank <= 3; ++bank)
        SaveKalvo2File(names[bank], images.data() + kImage32k * bank, kImage32k);

    const std::uint8_t* bank3 = images.data() + 3 * kImage32k;
    // The archive pointer is the last word of bank 3, low byte first. It is the word DirectHours
    // reads at 0xFFFE, since the image starts at 0x8000.
    const std::uint16_t P = static_cast<std::uint16_t>(bank3[32766] | bank3[32767] << 8);
    // The low 14 bits are the record slot and the top two bits the bank: 0xC005 means bank 3, slot
    // 5.
    const int h = P & 0x3FFF;
    const std::vector<int> banks = HourBankOrder(P);
    auto image = [&](int bank) { return images.data() + kImage32k * bank; };
    std::vector<ReportRecord> rows;
    // The first bank is decoded in two parts, split at slot h. The part from h on comes first,
    // then the two other banks, then the part below h. The value 1 << 30 stands for no upper
    // limit.
    DecodeHourBank(image(banks[0]), S, h, 1 << 30, rows);
    DecodeHourBank(image(banks[1]), S, 0, 1 << 30, rows);
    DecodeHourBank(image(banks[2]), S, 0, 1 << 30, rows);
    DecodeHourBank(image(banks[0]), S, 0, h, rows);
    HandOver(rows, nullptr);
}

// Reads the date tables of all four banks first, turns the used entries into a list of addresses,
// then fetches the records one at a time. Records that don't answer are left out and counted by
// the walk.
void CKalvo2Reader::DirectDays(int S)
{
    static const char* const progress[4] = {"Чтение таблицы дат...25%", "Чтение таблицы дат...50%",
                                            "Чтение таблицы дат...75%", "Чтение таблицы дат...100%"};
    std::vector<std::uint8_t> tables(4 * kDateTableBytes);
    SetStatus(plat::Cp("Чтение таблицы дат..."));
    for (int k = 0; k < 4; ++k) {
        const int bank = 3 - k;
        if (!ReadMemory(0x2080, bank, tables.data() + kDateTableBytes * bank, kDateTableBytes))
            return;
        SetStatus(plat::Cp(progress[k]));
    }
    // Only the entries whose records fit the bank.
    const int entries = std::min(736, DaySlots(S));
    std::vector<Kalvo2DayEntry> days;
    for (int bank = 3; bank >= 0; --bank) {
        const std::uint8_t* table = tables.data() + kDateTableBytes * bank;
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t* e = table + 4 * i;
            // A fourth byte of 0xFF marks an entry to skip. Record i lies at 0x2C00 + 4 * S * i,
            // so with S = 20 entry 3 is at 0x2CF0.
            if (e[3] != 0xFF)
                days.push_back({0x2C00 + 4 * S * i, bank, e[0], e[1], e[2]});
        }
    }

    const int type = g_nCurDeviceType.load();
    const int total = static_cast<int>(days.size());
    std::vector<ReportRecord> rows;
    std::vector<std::uint8_t> record(4 * S);
    CArchiveWalk walk(total);
    // The flag must be cleared after the loop, which is why failures inside leave by break and not
    // by return. This also hands over the rows already read.
    m_bInWalk = true;
    for (int k = 0; k < total && !IsStopped(); ++k) {
        SetStatus(Format("Чтение суток...%d из %d", k, total));
        const Kalvo2DayEntry& d = days[k];
        if (!ReadMemory(d.nAddress, d.nBank, record.data(), 4 * S)) {
            // A single unanswered record is skipped; the loop ends when the operator stops it or
            // the walk reports silence.
            if (IsStopped() || !walk.Note(false))
                break;
            continue;
        }
        walk.Note(true);
        const std::uint8_t entry[4] = {static_cast<std::uint8_t>(d.nDay), static_cast<std::uint8_t>(d.nMonth),
                                       static_cast<std::uint8_t>(d.nYear), 0};
        ReportRecord row = DayRow(entry, record.data(), S);
        // The flag that selects the volume rule is the top bit of word 0 here. Hour records carry
        // it in word 3, at byte 15.
        ArchiveVolumes(record.data(), S, (record[3] & 0x80) != 0, row, type);
        rows.push_back(row);
    }
    m_bInWalk = false;
    HandOver(rows, &walk);
}

void CKalvo2Reader::DirectHours(int S)
{
    std::uint8_t block[128];
    if (!ReadBlock(block, 0xFFFE, 3))
        return;
    const std::uint16_t P = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    if ((P >> 14) == 0) {
        ShowError(plat::Cp("ТИС не находится в рабочем режиме!"));
        return;
    }
    // The index names the slot after the newest record: at most the bank's
    // last slot. Beyond it the word is garbage and would send the walk
    // through memory outside the hour area.
    if ((P & 0x3FFF) > HourSlots(S)) {
        ShowError(plat::Cp("Неверный указатель архива прибора"));
        return;
    }
    const int type = g_nCurDeviceType.load();
    // No more records than the ring holds for this size.
    const int limit = std::min(kMaxDirectHours, 3 * HourSlots(S));
    std::uint16_t p = PrevHourPointer(P, S);
    std::vector<ReportRecord> rows;
    // How many records the ring holds is known only at its end: the answers
    // are noted as they come and the walk is judged over those tried.
    std::vector<bool> answers;
    CArchiveWalk silence(limit);
    m_bInWalk = true;
    for (int k = 0; k < limit && !IsStopped(); ++k) {
        SetStatus(Format("Чтение часовых: %d из максимум %d часов", static_cast<int>(rows.size()), limit));
        if (!ReadBlock(block, 0x8000 + 4 * S * (p & 0x3FFF), p >> 14)) {
            if (IsStopped())
                break;
            answers.push_back(false);
            p = PrevHourPointer(p, S);
            if (!silence.Note(false))
                break;
            continue;
        }
        silence.Note(true);
        if (block[1] == 0)
            break;  // the end of the archive, no record
        answers.push_back(true);
        p = PrevHourPointer(p, S);
        ReportRecord row = HourRow(block, S);
        ArchiveVolumes(block, S, (block[15] & 0x80) != 0, row, type);
        rows.push_back(row);
    }
    m_bInWalk = false;
    CArchiveWalk walk(static_cast<int>(answers.size()));
    for (bool answered : answers)
        walk.Note(answered);
    HandOver(rows, &walk);
}

// Sorts, trims and publishes the rows for all four archive paths. The portable ones pass no walk,
// since their records come from images already read in full.
void CKalvo2Reader::HandOver(std::vector<ReportRecord>& rows, const CArchiveWalk* walk)
{
    SortNewestFirst(rows);
    const int read = static_cast<int>(rows.size());
    // Trimming comes after the sort, so the oldest rows are dropped, and before the copy, so no
    // more than kMaxArchiveRows reach the exchange buffer.
    if (read > kMaxArchiveRows)
        rows.resize(kMaxArchiveRows);
    CExchangeBuffer& exchange = Exchange();
    exchange.ClearArchive();
    std::copy(rows.begin(), rows.end(), exchange.m_Archive);
    PostArchive(static_cast<std::uint32_t>(rows.size()), 1);
    if (read > kMaxArchiveRows) {
        const std::string text = Format("Переданы последние %d записей из %d", kMaxArchiveRows, read);
        SetStatus(text);
        m_pSession->SetEndStatus(text);
    }
    // A walk the operator stopped ends without an error.
    if (walk && !IsStopped())
        walk->Finish(*m_pSession);
}
