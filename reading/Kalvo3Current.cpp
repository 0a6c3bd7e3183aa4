// Кальво-3: current values, polled until the operator stops, and the totals
// history of one meter, handed over whole after every totals reading.

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo3Reader.h"
#include "reading/ReadSession.h"

namespace {
constexpr int kConfigReg = 0x7D60;
constexpr int kBlockAReg = 0x0200;
constexpr int kBlockBReg = 0x0224;
constexpr int kBlockCReg = 0x02D2;
constexpr int kBlockDReg = 0x4000;

unsigned Word(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// The meter's clock (block A) into the row's time bytes.
void SetClock(ReportRecord& row, const std::uint8_t* a)
{
    row.bySecond = static_cast<std::uint8_t>(BcdToBin(a[7]));
    row.byMinute = static_cast<std::uint8_t>(BcdToBin(a[4]));
    row.byHour = static_cast<std::uint8_t>(BcdToBin(a[5]));
    row.byAux = 0;
    row.byDay = static_cast<std::uint8_t>(BcdToBin(a[0]));
    row.byMonth = static_cast<std::uint8_t>(BcdToBin(a[1]));
    row.byYear = static_cast<std::uint8_t>(BcdToBin(a[3]));
    row.byCentury = static_cast<std::uint8_t>(BcdToBin(a[2]));
}

// A value slot that carries four raw bytes instead of a number.
void SetBytes(float& slot, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::uint8_t bytes[4] = {b0, b1, b2, b3};
    std::memcpy(&slot, bytes, 4);
}
}  // namespace

ReportRecord CKalvo3Reader::CurrentRow(int version, const std::uint8_t* a, const std::uint8_t* b,
                                       const std::uint8_t* c, const std::uint8_t* config)
{
    ReportRecord row;
    row.Clear();
    for (int i = 0; i < 7; ++i)
        row.fValue[i] = DeviceFloatAt(a + 8 + 4 * i);
    for (int i = 0; i < 3; ++i)
        row.fValue[7 + i] = DeviceFloatAt(b + 4 * i);
    for (int i = 0; i < 4; ++i) {
        row.fValue[13 + i] = DeviceFloatAt(b + 40 + 4 * i);
        row.fValue[20 + i] = DeviceFloatAt(b + 12 + 4 * i);
    }
    if (version >= 19)
        row.fValue[18] = DeviceFloatAt(b + 30);
    row.fValue[19] = DeviceFloatAt(c);
    SetBytes(row.fValue[41], b[38], config[49], 0, 0);
    SetBytes(row.fValue[43], b[29], b[28], config[48], version > 15 ? 1 : 0);
    SetClock(row, a);
    return row;
}

ReportRecord CKalvo3Reader::TotalsRow(int version, const std::uint8_t* d, const std::uint8_t* a)
{
    ReportRecord row;
    row.Clear();
    for (int i = 0; i < 4; ++i)
        row.fValue[i] = DeviceFloatAt(d + 16 + 4 * i);
    row.fValue[4] = static_cast<float>(Word(d));
    row.fValue[5] = static_cast<float>(Word(d + 2));
    row.fValue[6] = static_cast<float>(d[4]);
    for (int i = 0; i < 7; ++i)
        row.fValue[7 + i] = DeviceFloatAt(d + 32 + 4 * i);
    if (version >= 21)
        row.fValue[14] = DeviceFloatAt(d + 60);
    row.fValue[47] = static_cast<float>(Word(d + 10));
    SetClock(row, a);
    row.byAux = d[9];
    return row;
}

std::intptr_t CKalvo3Reader::InstallDate(const std::uint8_t* d)
{
    return std::intptr_t(d[12]) | std::intptr_t(d[13]) << 8 | std::intptr_t(d[15]) << 16;
}

bool CKalvo3Reader::CurrentPause()
{
    // This family polls once a cycle-time in minutes' worth of tenths.
    const int steps = m_pSession->m_nCycleTime.load() * 60 - 20;
    for (int i = 0; i < steps; ++i) {
        if (IsStopped())
            return false;
        plat::SleepMs(100);
    }
    return !IsStopped();
}

void CKalvo3Reader::ReadCurrent()
{
    const int address = Start();
    if (!address)
        return;
    m_nLastOp = 4;
    m_nLastSerial = SerialNumber(m_szSerial);
    m_strLastSerial = SplitIdentity(m_szSerial).serial;
    std::uint8_t config[56] = {};
    if (m_nVersion > 15 && Read(address, kConfigReg, 28, config) != ReadResult::Ok)
        return;
    while (!IsStopped()) {
        SetStatus(plat::Cp("Считывание текущих данных..."));
        std::uint8_t a[36] = {}, b[56] = {}, c[4] = {}, d[64] = {};
        if (Read(address, kBlockAReg, 18, a) != ReadResult::Ok || Read(address, kBlockBReg, 28, b) != ReadResult::Ok)
            return;
        if (m_nVersion > 20 && Read(address, kBlockCReg, 2, c) != ReadResult::Ok)
            return;
        if (Read(address, kBlockDReg, CurrentTotalsRegisters(m_nVersion), d) != ReadResult::Ok)
            return;
        Post(WM_INSTALL_DATE, InstallDate(d));
        const ReportRecord row = CurrentRow(m_nVersion, a, b, c, config);
        if (m_pSession->m_bGroupPoll.load()) {
            // A group reading files this report like an archive: the one row
            // goes over as a batch of one, and the reading ends.
            Exchange().m_Archive[0] = row;
            PostArchive(1, 0);
            return;
        }
        DeliverRow(row);
        if (m_pSession->m_bUpdMode.load())
            return;
        if (!CurrentPause())
            return;
    }
}

void CKalvo3Reader::ReadTotals()
{
    const int address = Start();
    if (!address)
        return;
    const std::string serialText = SplitIdentity(m_szSerial).serial;
    const std::int32_t serial = SerialNumber(m_szSerial);
    // The history goes on only for the same meter and when no other reading
    // of this family came in between.
    int n = 0;
    if (m_nLastOp == 3 && m_nLastSerial == serial && m_strLastSerial == serialText)
        n = std::clamp<int>(m_CurRec, 0, static_cast<int>(m_History.size()));

    std::uint8_t d[64] = {}, a[36] = {};
    ReadResult r = Read(address, kBlockDReg, TotalsRegisters(m_nVersion), d);
    if (r == ReadResult::Ok)
        r = Read(address, kBlockAReg, 18, a);
    // A stopped reading leaves the history and its counters as they were.
    if (r == ReadResult::Stopped)
        return;
    m_History.resize(n);
    if (r == ReadResult::Ok) {
        Post(WM_INSTALL_DATE, InstallDate(d));
        m_History.insert(m_History.begin(), TotalsRow(m_nVersion, d, a));
        if (static_cast<int>(m_History.size()) > kMaxHistory)
            m_History.pop_back();
    }
    // The history is handed over as a copy in the archive area, newest first.
    const int m = static_cast<int>(m_History.size());
    std::copy(m_History.begin(), m_History.end(), Exchange().m_Archive);
    PostArchive(static_cast<std::uint32_t>(m), 1);
    m_CurRec = m;
    m_nLastOp = 3;
    m_nLastSerial = serial;
    m_strLastSerial = serialText;
}
