#pragma once
// A Hayes-compatible dial-up modem on the channel: initialise, dial, classify
// the answers, escape and hang up. Also carries per-request values the
// readers take from the channel.
//
// Direct line: a telephone text at or below "0" (byte-wise: "0", empty, or
// a first character below '0'), and every TCP station: no modem command is
// sent and every modem step succeeds at once.

#include <atomic>
#include <cstdint>
#include <string>

#include "channel/RegisterPort.h"
#include "reading/Records.h"

// 1 while the current station is on a direct line (worker thread).
extern std::atomic<int> g_bModemBypass;

class CModemPort : public CRegisterPort {
public:
    CModemPort();
    ~CModemPort() override = default;

    // Opens the channel and, on a modem line, raises DTR and RTS, sends
    // "ATE0Q0" and the initialisation string. 1 when the line is ready.
    int Init(const PortSettings& settings);
    // Purges, writes `text` as it is, pauses 100 ms. 1 when something was written.
    int SendCommand(const char* text);
    int SendCommand(const std::string& text) { return SendCommand(text.c_str()); }
    // Dials `phone` (nullptr: the one given to Init) with "ATDP<number>\r";
    // nothing on a direct line. Always 1.
    int Dial(const char* phone = nullptr);
    // Reads and classifies one modem answer (code table below): up to 256
    // bytes, ending as soon as a final result line has arrived
    // (HasResultLine), else by the line's time-outs. When those end it after
    // a call's progress lines but before its result, it reads on as long as
    // the modem sends more. The code comes from the whole answer text. 1 when
    // an answer was classified (always on a direct line), 0 when none arrived.
    int ReadAnswer();
    int GetResult() const { return m_nResult; }
    // The operator text of the last answer; sets the line error as the
    // answer says.
    std::string GetResultText();
    // "+++" framed by 1000 ms of silence. 1 when sent; nothing on a direct line.
    int Escape();
    // "ATH0" and the modem's answer; nothing sent on a direct line.
    int HangUp();
    // Drops DTR and RTS and closes the channel.
    void Off();
    int IsConnected() const { return m_bConnected.load(); }
    int GetLineError() const { return m_bLineError.load(); }
    void ClearLineError() { m_bLineError = 0; }

    // A complete final result line has arrived: a line ended by CR LF that
    // is OK, CONNECT (with or without a speed and suffix, "CONNECT
    // 9600/ARQ"), NO CARRIER, BUSY, NO DIALTONE, NO ANSWER or ERROR, blanks
    // around it and an echoed command before a lone CR aside. An answer read
    // ends with it. The progress lines a modem sends before CONNECT
    // ("CARRIER 9600", "PROTOCOL: LAPM", "COMPRESSION: V42BIS") are no
    // result.
    static bool HasResultLine(const unsigned char* bytes, int count);
    // The bytes hold a progress line of a call and no final result line yet.
    static bool IsCallInProgress(const unsigned char* bytes, int count);

    // The direct-line rule for a telephone text.
    static bool IsDirectPhone(const char* phone);
    // Direct line for these settings: a direct telephone text or a TCP address.
    static bool IsDirectLine(const PortSettings& settings);

    // Answer codes (m_nResult).
    enum : int {
        kUnknown = 0,
        kOk = 1,
        kNoCarrier = 2,
        kConnect = 3,
        kNoDialtone = 4,
        kBusy = 5,
        kError = 6,
        kNoAnswer = 7,
    };

    // The session's option "daily operating time from the hourly archive",
    // copied in before each days reading.
    int m_bRunTimeFromHours = 0;
    // 1 while a command or answer is outstanding and after a failed answer.
    std::atomic<std::uint8_t> m_bLineError{0};
    // The settings given to Init.
    PortSettings m_Settings;
    int m_nResult = 0;
    std::string m_strAnswer;
    // 1 once CONNECT (or CARRIER) was seen, or at once on a direct line;
    // cleared only by Off.
    std::atomic<int> m_bConnected{0};
    // The meter's network address for the current request.
    int m_nNetAddr = 0;

private:
    bool Bypassed() const;
};
