#pragma once
// The base of the meter readers. The session builds one reader per family
// and calls it through the virtual operations; a reader talks to its meter
// over the session's channel and hands its results to the main window
// through the exchange buffer and posted messages.

#include <atomic>
#include <cstdint>
#include <string>

#include "reading/Records.h"

class CReadSession;
class CModemPort;
class CExchangeBuffer;

class CMeterReader {
public:
    CMeterReader(CReadSession* session, CModemPort* channel, const std::atomic<std::int32_t>* stop);
    virtual ~CMeterReader() = default;
    CMeterReader(const CMeterReader&) = delete;
    CMeterReader& operator=(const CMeterReader&) = delete;

    // Reads the reader's own settings; called once when the worker starts.
    virtual void LoadSettings() {}
    virtual void ReadCurrent() = 0;
    virtual void ReadTotals() = 0;
    virtual void ReadDays() = 0;
    virtual void ReadHours() = 0;
    // Stores the meter's bus address in the channel (m_nNetAddr).
    virtual void SetNetAddress(std::int32_t address);
    // Readers that hand the serial descriptor to a driver take it here
    // before each operation (-1: none). The others ignore it.
    virtual void SetPortHandle(int handle) {}

    // Posts WM_ARCHIVE_RECORDS for rows 0..count-1 of the archive area
    // (newestFirst 1 when the rows stand newest first) after the status text
    // "Копирование записей: %d". A count above 1500 posts nothing.
    void PostArchive(std::uint32_t count, int newestFirst);
    // The portable data device handshake. Returns the device kind (byte 2
    // of the reply, 0 to 255) and fills m_UpdValues, or kUpdFailed after its
    // own error box.
    static constexpr int kUpdFailed = -1;
    int IdentifyUpd();
    // The decimal value of the first two characters of `text`.
    static int Parse2Digits(const char* text);

    CReadSession* m_pSession;
    CModemPort* m_pChannel;
    const std::atomic<std::int32_t>* m_pStop;
    std::uint32_t m_UpdValues[3];
    char m_szSerial[57];
    char m_szObject[57];

protected:
    // True once the operator has asked to stop (read afresh every time).
    bool IsStopped() const;
    // One register read over the channel: 1 for a valid reply. Tests put an
    // in-memory meter here.
    virtual int ReadRegisters(int address, int first, int count, std::uint8_t* out);
    // Up to `attempts` register reads; the stop flag is tested before each
    // attempt and after each failed one.
    enum class ReadResult { Ok, Failed, Stopped };
    ReadResult ReadTries(int address, int first, int count, std::uint8_t* out, int attempts);
    // The pause between two polls: m_nCycleTime x 10 - 20 steps of 100 ms,
    // the stop flag tested before each step. False when stopped.
    bool PollPause();
    // Posts a message without text, or with a copy of a CP1251 text.
    void Post(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    void PostText(unsigned message, const std::string& text, std::intptr_t lParam = 0);
    // Puts a row into the mailbox and posts WM_CURRENT_RECORD (a row offered
    // while the mailbox is full is dropped by the mailbox).
    void DeliverRow(const ReportRecord& row);
    // The exchange buffer the session hands rows over in.
    CExchangeBuffer& Exchange() const;
    // The error box of the session (marks the session failed; the reading
    // then ends on this text instead of "Готово"). Once the operator has
    // stopped the reading neither the box nor the end text comes.
    void ShowError(const std::string& text);
    void SetStatus(const std::string& text);
    // True (after the error box) when portable-device mode is on, for the
    // readers that refuse it.
    bool RefuseUpdMode();
    // True (after the error box "Нет ответа от ТИС") when the channel's line
    // has gone: nothing more can come from the meter, and a loop that waits
    // for it would only spin on reads that come back at once.
    bool LineHasGone();
};

// BCD digit pair to binary: 10 x high nibble + low nibble.
inline int BcdToBin(std::uint8_t b) { return 10 * (b >> 4) + (b & 0x0F); }
// Binary 0..99 to packed BCD, kept to 8 bits.
inline std::uint8_t BinToBcd(int v) { return static_cast<std::uint8_t>(v + 6 * (v / 10)); }
