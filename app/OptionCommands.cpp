/*
 * Reads and changes the program's switches where their state lives, and serves two commands that
 * work on finished readings. FillState and Toggle use the same engine options and global flags,
 * with no copy kept here, so a snapshot taken after a toggle shows the new state. The image and
 * header functions return success or failure to the caller, and a failed header rebuild leaves the
 * caller's report as it was.
 */
#include "app/OptionCommands.h"

#include "channel/ComPort.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "reading/Kalvo2Images.h"
#include "reading/ReadEngine.h"
#include "reading/Records.h"
#include "report/DisplayOptions.h"
#include "report/PrintLayout.h"
#include "report/ReportHeader.h"

namespace {

void Invert(std::uint8_t& flag) { flag = flag ? 0 : 1; }

}  // namespace

void COptionCommands::FillState(CommandState& s) const
{
    s.bUpdMode = m_Engine.IsUpdMode() != 0;
    s.nUpdBaudRate = m_Engine.GetUpdBaudRate();
    s.bAutoDial = m_Engine.IsAutoDial() != 0;
    s.bRead128 = m_Engine.IsRead128() != 0;
    s.bRunTimeFromHours = m_Engine.IsRunTimeFromHours() != 0;
    s.bExchangeLog = g_bExchangeLog.load();
    s.bShowT1T2M1M2 = g_bShowT1T2M1M2 != 0;
    s.bShowM3M4 = g_bShowM3M4 != 0;
    s.bDateByCurrent = g_bDateByCurrent;
}

bool COptionCommands::IsSwitch(int nId)
{
    switch (nId) {
    case cmd::kUpdToggle:
    case cmd::kUpd9600:
    case cmd::kUpd19200:
    case cmd::kUpd38400:
    case cmd::kUpd115200:
    case cmd::kAutoDial:
    case cmd::kRead128:
    case cmd::kRunTimeFromHours:
    case cmd::kExchangeLog:
    case cmd::kShowT1T2M1M2:
    case cmd::kShowM3M4:
    case cmd::kDateByCurrent:
        return true;
    default:
        return false;
    }
}

COptionCommands::Effect COptionCommands::Toggle(int nId)
{
    switch (nId) {
    case cmd::kUpdToggle: m_Engine.SetUpdMode(m_Engine.IsUpdMode() ? 0 : 1); break;
    case cmd::kUpd9600:
    case cmd::kUpd19200:
    case cmd::kUpd38400:
    // The four speed commands set a value instead of inverting one, so choosing the current speed
    // again changes nothing.
    case cmd::kUpd115200: m_Engine.SetUpdBaudRate(UpdBaudRateOf(nId)); break;
    case cmd::kAutoDial: m_Engine.SetAutoDial(m_Engine.IsAutoDial() ? 0 : 1); break;
    case cmd::kRead128: m_Engine.SetRead128(m_Engine.IsRead128() ? 0 : 1); break;
    case cmd::kRunTimeFromHours: m_Engine.SetRunTimeFromHours(m_Engine.IsRunTimeFromHours() ? 0 : 1); break;
    case cmd::kExchangeLog: g_bExchangeLog.store(!g_bExchangeLog.load()); break;
    case cmd::kShowT1T2M1M2: Invert(g_bShowT1T2M1M2); return Effect::Relayout;
    case cmd::kShowM3M4: Invert(g_bShowM3M4); return Effect::Relayout;
    case cmd::kDateByCurrent: g_bDateByCurrent = !g_bDateByCurrent; break;
    default: break;
    }
    return Effect::None;
}

bool WriteMemoryImageFile(const std::string& path, const std::vector<std::uint8_t>& images, std::string& errorText)
{
    // The size is tested first and && stops there, so a buffer of the wrong length never reaches
    // the disk. Both failures share the one message below.
    if (images.size() == kKalvo2ImagesFileSize &&
        plat::WriteFileAtomically(path, std::string(images.begin(), images.end())))
        return true;
    errorText = plat::Cp("Не удается открыть файл") + plat::Utf8ToCp1251(path);
    return false;
}

bool SaveMemoryImages(const std::string& path, std::string& errorText)
{
    return WriteMemoryImageFile(path, Kalvo2ImagesSnapshot(), errorText);
}

TisRequestResult RebuildHeader(CTisListModel& list, ReportHeader& header)
{
    const std::string kind = ReportHeader::GetText(header.szKind);
    TisRequest scratch{};
    ReportHeader built{};
    // BuildRequest overwrites m_nRequestRow before it can fail, so the old value is saved here and
    // put back on success and failure alike.
    const int requestRow = list.m_nRequestRow;
    TisRequestResult result = list.BuildRequest(scratch, built, kind);
    // The marks and serials of the last reading still belong to its row.
    list.m_nRequestRow = requestRow;
    // A failed build can be half filled: an unknown station type is refused after the name and
    // parameters were copied. Hence the separate `built`.
    if (result.ok)
        header = built;
    return result;
}

std::string ChangedHeaderTitle() { return plat::Cp("Измененные данные"); }
