// Кальво-2 reader: options, the block protocol, the bank reads in both
// modes, the whole-memory read and the image files.

#include "reading/Kalvo2Reader.h"

#include <cstdio>
#include <cstring>

#include "channel/ModemPort.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "reading/Kalvo2Images.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"

namespace {

constexpr std::uint8_t kAsk = '*';
constexpr std::uint8_t kReady = 0x17;
constexpr std::uint8_t kFast16k = 'Z';
constexpr std::uint8_t kFast32k = 'G';
constexpr int kDrainChunk = 30;
// The readiness handshake: the pause before each ask and the answer's length.
constexpr int kAskPauseMs = 200;
constexpr int kAnswerBytes = 5;
constexpr int kBank16k = 16384;
constexpr int kBank32k = 32768;

// The sum keeps the low 8 bits only: 200 + 100 gives 44.
std::uint8_t Sum(const std::uint8_t* p, int n)
{
    std::uint8_t s = 0;
    for (int i = 0; i < n; ++i)
        s = static_cast<std::uint8_t>(s + p[i]);
    return s;
}

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The format may use up to three integers; surplus arguments are ignored, and text beyond 159
// bytes is cut.
std::string Format(const char* utf8Format, int a, int b = 0, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, plat::Cp(utf8Format).c_str(), a, b, c);
    return text;
}

}  // namespace

// Creating a reader wipes both shared images, so whatever an earlier reading left there must have
// been saved before.
CKalvo2Reader::CKalvo2Reader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop)
    : CMeterReader(session, channel, stop)
{
    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
    channel->Set8Bit(1);
}

void CKalvo2Reader::LoadSettings()
{
    const std::string ini = m_pSession->m_szIniPath;
    auto key = [&](const char* name, const char* def) {
        return plat::LeadingInt(plat::GetProfileString("KALVO_2", name, def, 5, ini));
    };
    m_pSession->m_bRead128.store(key("UseRequest128", "0"));
    m_bUseDelay128 = key("UseDelay128", "1");
    m_bUseAsts128 = key("UseAsts128", "1");
    m_bTotalReadAll = key("TotalReadAll", "0");
}

bool CKalvo2Reader::UseBlockMode() const
{
    return m_pSession->m_bRead128.load() != 0 || std::strcmp(m_pSession->m_Request.Port.szPhone, "1") == 0;
}

void CKalvo2Reader::BlockError(const std::string& text)
{
    if (!m_bInWalk)
        ShowError(text);
}

bool CKalvo2Reader::Drain(int maxReads, std::int64_t deadlineMs)
{
    std::uint8_t chunk[kDrainChunk];
    for (int i = 0; i < maxReads; ++i) {
        if (IsStopped())
            return false;
        if (m_pChannel->ReadExactBefore(chunk, kDrainChunk, deadlineMs) < kDrainChunk)
            return !IsStopped();
    }
    return false;
}

int CKalvo2Reader::WaitReady()
{
    if (IsStopped())
        return 0;
    m_pChannel->SetTimeouts(0);
    m_pChannel->PurgeRx();
    // The handshake as a whole, whatever the line, takes no longer than its
    // 90 asks take on a silent serial line. Each ask waits as the line's own
    // reads do (over TCP at least 7 s for each receive, so that a converter
    // on a slow link still answers in time): only the whole wait is bounded.
    // A serial line keeps its 90 asks, as the deadline does not cut its reads.
    const std::int64_t deadline =
        plat::NowMs() + std::int64_t(kHandshakeAttempts) * (kAskPauseMs + CComPort::SerialReadLimitMs(kAnswerBytes));
    for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
        plat::SleepMs(kAskPauseMs);
        if (IsStopped())
            return 0;
        // No ask whose answer could no longer be waited for whole: it could
        // come after the handshake has given up and be taken for the answer
        // of the next exchange.
        if (!m_pChannel->HasTimeToRead(kAnswerBytes, deadline))
            break;
        m_pChannel->WriteByte(kAsk);
        std::uint8_t a[kAnswerBytes] = {};
        const int n = m_pChannel->ReadExactBefore(a, kAnswerBytes, deadline);
        if (IsStopped())
            return 0;
        if (n < kAnswerBytes)
            continue;  // a read that the deadline ended is followed by no ask
        if (IsDigit(a[0]) && IsDigit(a[1]) && IsDigit(a[2]) && IsDigit(a[3]) && a[4] == kReady)
            return 1;
        // Something else is coming: let it pass before asking again.
        if (!Drain(60, deadline)) {
            if (IsStopped())
                return 0;
            const std::string text = plat::Cp("ТИС не прекращает посылку данных");
            SetStatus(text);
            BlockError(text);
            return 0;
        }
    }
    if (IsStopped())
        return 0;
    const std::string text = plat::Cp("ТИС не отвечает");
    SetStatus(text);
    BlockError(text);
    return 0;
}

int CKalvo2Reader::WaitQuiet()
{
    SetStatus(plat::Cp("Ожидание готовности"));
    m_pChannel->SetTimeouts(0);
    // 1200 reads of 30 bytes discard up to 36000 bytes, more than a 32 kB bank with its two sums,
    // so a bank transfer still under way can run out.
    if (!Drain(1200)) {
        if (IsStopped())
            return 0;
        const std::string text = plat::Cp("ТИС не прекращает посылку данных");
        SetStatus(text);
        BlockError(text);
        return 0;
    }
    if (!WaitReady())
        return 0;
    SetStatus(plat::Cp("Готово"));
    return 1;
}

// Sends the address one nibble per byte, highest first, then the bank: 0x2080 in bank 5 goes out
// as 02 00 08 00 05. Transfer errors are retried up to 91 times, and the caller's buffer is
// written only after the sum matches.
int CKalvo2Reader::ReadBlock(std::uint8_t* buffer, int address, int bank)
{
    const std::uint8_t request[5] = {
        static_cast<std::uint8_t>((address >> 12) & 0x0F), static_cast<std::uint8_t>((address >> 8) & 0x0F),
        static_cast<std::uint8_t>((address >> 4) & 0x0F), static_cast<std::uint8_t>(address & 0x0F),
        static_cast<std::uint8_t>(bank & 0x0F)};
    for (int counter = kBlockAttempts - 1; counter >= 0; --counter) {
        if (IsStopped())
            return 0;
        // A failed handshake ends the read at once: WaitReady has already made its own attempts
        // and reported.
        if (m_bUseAsts128 && !WaitReady())
            return 0;
        m_pChannel->SetTimeouts(0);
        // Bytes left from a failed attempt would otherwise be counted as the start of this block.
        m_pChannel->PurgeRx();
        for (std::uint8_t b : request) {
            if (m_bUseDelay128)
                plat::SleepMs(50);
            if (IsStopped())
                return 0;
            m_pChannel->WriteByte(b);
        }
        std::uint8_t data[128];
        const int n = m_pChannel->ReadExact(data, 128);
        if (IsStopped())
            return 0;
        std::string error;
        std::uint8_t sum = 0;
        if (n < 128)
            error = Format("Принято %d байт вместо 128", n);
        else if (m_pChannel->ReadByte(&sum) != 1)
            error = plat::Cp("Нет контрольной суммы");
        else if (sum != Sum(data, 128))
            error = plat::Cp("Ошибка контрольной суммы");
        else {
            std::memcpy(buffer, data, 128);
            return 1;
        }
        if (IsStopped())
            return 0;
        SetStatus(error);
        // Every failed attempt shows in the status text; only the last one is raised as an error.
        if (counter == 0)
            BlockError(error);
    }
    return 0;
}

// Whole blocks pass through a local buffer, so the destination needs room for `length` bytes only:
// 200 bytes are stored as 128 and 72. Addresses wrap at 16 bits, so the block after 0xFFC0 is read
// from 0x0040.
int CKalvo2Reader::ReadMemory(int address, int bank, std::uint8_t* destination, int length)
{
    for (int offset = 0; offset < length; offset += 128) {
        std::uint8_t block[128];
        if (!ReadBlock(block, (address + offset) & 0xFFFF, bank))
            return 0;
        std::memcpy(destination + offset, block, static_cast<std::size_t>(std::min(128, length - offset)));
    }
    return 1;
}

// The meter must echo the command before the bank is sent as an ASCII digit, so bank 3 goes out as
// '3'. After success the data is expected at once, and the caller has to go straight on to
// ReceiveBank16k.
int CKalvo2Reader::SendFastRequest(std::uint8_t command, int bank)
{
    m_pChannel->SetTimeouts(0);
    m_pChannel->PurgeRx();
    for (int i = 0; i < 20; ++i) {
        if (IsStopped())
            return 0;
        m_pChannel->WriteByte(command);
        std::uint8_t echo = 0;
        // A missing or different echo costs one of the 20 tries, and the command is sent again.
        if (m_pChannel->ReadByte(&echo) == 1 && echo == command) {
            m_pChannel->WriteByte(static_cast<std::uint8_t>('0' + bank));
            return 1;
        }
    }
    if (!IsStopped())
        BlockError(plat::Cp("Нет ответа на запрос"));
    return 0;
}

// Receives sixteen 1 kB pieces and the sum over all 16384 bytes. The pieces land directly in the
// destination, so after a failure it holds partial or unchecked data. Errors go to the status text
// only, because the caller may still retry.
int CKalvo2Reader::ReceiveBank16k(std::uint8_t* destination, int kbBefore, int kbAll)
{
    for (int k = 0; k < 16; ++k) {
        const int n = m_pChannel->ReadExact(destination + 1024 * k, 1024);
        if (IsStopped())
            return 0;
        if (n < 1024) {
            SetStatus(Format("Принято %d байт вместо 1024", n));
            return 0;
        }
        // kbBefore places this bank within a longer read: with 32 kB done of 256, the first piece
        // shows 33 kB and 12%.
        const int done = kbBefore + k + 1;
        SetStatus(Format("Чтение данных %d kB из %d kB (%d%%)", done, kbAll, kbAll > 0 ? done * 100 / kbAll : 0));
    }
    std::uint8_t sum = 0;
    if (m_pChannel->ReadByte(&sum) != 1) {
        if (!IsStopped())
            SetStatus(plat::Cp("Нет контрольной суммы"));
        return 0;
    }
    if (sum != Sum(destination, kBank16k)) {
        SetStatus(plat::Cp("Ошибка контрольной суммы"));
        return 0;
    }
    return 1;
}

int CKalvo2Reader::ReadBank16k(int bank, std::uint8_t* destination, int kbBefore, int kbAll)
{
    if (UseBlockMode())
        return ReadBank16kBy128(bank, destination, kbBefore, kbAll);
    // Only a failed transfer is repeated; a request without an echo ends the read.
    for (int attempt = 0; attempt < kFastAttempts; ++attempt) {
        if (!SendFastRequest(kFast16k, bank))
            return 0;
        if (ReceiveBank16k(destination, kbBefore, kbAll))
            return 1;
        if (IsStopped())
            return 0;
        // The meter may still be sending the rest of the bank, which would be mistaken for the
        // echo of the next request.
        if (!Drain(600)) {
            if (!IsStopped())
                BlockError(plat::Cp("ТИС не прекращает посылку данных"));
            return 0;
        }
    }
    BlockError(plat::Cp("Нет ответа от ТИС"));
    return 0;
}

// The two halves arrive back to back, each with its own sum. If either fails, the whole 32 kB is
// requested again, and the progress shown falls back.
int CKalvo2Reader::ReadBank32k(int bank, std::uint8_t* destination, int kbBefore, int kbAll)
{
    if (UseBlockMode())
        return ReadBank32kBy128(bank, destination, kbBefore, kbAll);
    for (int attempt = 0; attempt < kFastAttempts; ++attempt) {
        if (!SendFastRequest(kFast32k, bank))
            return 0;
        // The drain limit follows what may still be on its way: up to 36000 bytes when the first
        // half failed and the second is yet to come, up to 18000 when only the second half can
        // remain.
        int drain = 0;
        if (!ReceiveBank16k(destination, kbBefore, kbAll))
            drain = 1200;
        else if (!ReceiveBank16k(destination + kBank16k, kbBefore + 16, kbAll))
            drain = 600;
        else
            return 1;
        if (IsStopped())
            return 0;
        if (!Drain(drain)) {
            if (!IsStopped())
                BlockError(plat::Cp("ТИС не прекращает посылку данных"));
            return 0;
        }
    }
    BlockError(plat::Cp("Нет ответа от ТИС"));
    return 0;
}

// Reads the bank as 128 blocks. With m_bSkipEmpty set, it leaves out stretches taken as empty, and
// these keep the 0xFF filled in beforehand.
int CKalvo2Reader::ReadBank16kBy128(int bank, std::uint8_t* destination, int kbBefore, int kbAll)
{
    const bool skip = m_bSkipEmpty != 0;
    if (skip)
        std::memset(destination, 0xFF, kBank16k);
    // While skipping, this final block still holds the 0xFF fill until i reaches 127, so it serves
    // as the pattern of an empty block. Index 127 is kept out of the tests below, as it would be
    // compared with itself.
    const std::uint8_t* last = destination + 128 * 127;
    for (int i = 0; i < 128;) {
        std::uint8_t* block = destination + 128 * i;
        if (!ReadBlock(block, 0x2000 + 128 * i, bank))
            return 0;
        int next = i + 1;
        if (skip) {
            const bool same = std::memcmp(block, last, 128) == 0;
            // An empty block after the date table's start ends the records;
            // one inside the date table ends the table (the records start at
            // block 24).
            if (same && i >= 25 && i <= 126)
                return 1;
            // An empty block 5, for example, jumps to block 24 at address 0x2C00. Blocks 0, 1 and
            // 24 are not tested, so they are read whatever they hold.
            if (same && i >= 2 && i <= 23)
                next = 24;
        }
        // Eight blocks make 1 kB. A jump passes over some of these steps, so the next status shows
        // the position in the bank, not the amount received.
        if ((i + 1) % 8 == 0) {
            const int done = kbBefore + (i + 1) / 8;
            SetStatus(Format("Чтение данных %d kB из %d kB (%d%%)", done, kbAll, kbAll > 0 ? done * 100 / kbAll : 0));
        }
        i = next;
    }
    return 1;
}

// Reads all 256 blocks, from 0x8000 to the last one at 0xFF80; m_bSkipEmpty has no effect here.
int CKalvo2Reader::ReadBank32kBy128(int bank, std::uint8_t* destination, int kbBefore, int kbAll)
{
    for (int kb = 0; kb < 32; ++kb) {
        for (int j = 0; j < 8; ++j) {
            const int offset = 1024 * kb + 128 * j;
            if (!ReadBlock(destination + offset, 0x8000 + offset, bank))
                return 0;
        }
        const int done = kbBefore + kb + 1;
        SetStatus(Format("Чтение данных %d kB из %d kB (%d%%)", done, kbAll, kbAll > 0 ? done * 100 / kbAll : 0));
    }
    return 1;
}

// Fills both images bank by bank and reports success only when all twelve are in. A failure leaves
// the finished banks in place and zeros in the others.
int CKalvo2Reader::ReadWholeMemory()
{
    // In block mode the images must hold what the meter sent, not fill bytes for skipped blocks.
    // The flag stays off in this reader afterwards.
    m_bSkipEmpty = 0;
    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
    if (!WaitQuiet())
        return 0;
    std::vector<std::uint8_t> image(kBank32k);
    const int upper[4] = {0, 3, 2, 1};
    for (int k = 0; k < 4; ++k) {
        if (!ReadBank32k(upper[k], image.data(), 32 * k, 256))
            return 0;
        // The offset comes from the bank number, not the reading order: bank 3 is read second but
        // stored at 98304. Writing after the complete read keeps partial banks out of the image.
        g_Kalvo2UpperMem.Write(kKalvo2UpperBankSize * upper[k], image.data(), kBank32k);
    }
    for (int bank = 0; bank < 8; ++bank) {
        // The four upper banks account for the first 128 kB of the progress; bank 7 then starts at
        // 240 and ends at 256.
        if (!ReadBank16k(bank, image.data(), 128 + 16 * bank, 256))
            return 0;
        g_Kalvo2LowerMem.Write(kKalvo2LowerBankSize * bank, image.data(), kBank16k);
    }
    // A message for the operator, not an error: the reading succeeded.
    m_pSession->ShowMessage(plat::Cp("Память теплосчетчика прочитана"));
    return 1;
}

bool CKalvo2Reader::SaveKalvo2File(const char* name, const void* data, int length)
{
    if (!name || !data)
        return false;
    // With a negative length the data must be zero-terminated; binary data needs its real length,
    // since strlen would stop at the first zero byte.
    const std::size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : static_cast<std::size_t>(length);
    // No separator is added here, so g_strAppFolder has to end with one.
    const std::string folder = g_strAppFolder + "Bin";
    const std::string path = folder + "/" + name;
    // The tests run in order: an overlong path fails before any folder is created, and the file is
    // written only once the folder exists.
    if (path.size() > 511 || !plat::MakeFolders(folder, 0777) ||
        !plat::WriteFileAtomically(path, std::string(static_cast<const char*>(data), n))) {
        SetStatus(plat::Cp("Не удалось записать файл ") + "Bin/" + name);
        return false;
    }
    return true;
}
