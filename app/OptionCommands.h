#pragma once
// The main window's switches and its two accelerator commands, without
// widgets: what each switch changes (the reading session's options through
// the engine, the channel's exchange log, the report's display and dating
// flags), the file of the two Кальво-2 memory images (Alt+S), and the
// report header rebuilt from the station list (Alt+C). The Qt side asks
// the operator and updates the views.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "app/CommandRules.h"
#include "app/TisListModel.h"

class CReadEngine;
struct ReportHeader;

class COptionCommands {
public:
    explicit COptionCommands(CReadEngine& engine) : m_Engine(engine) {}

    // The switch fields of a command snapshot, from where each state lives.
    void FillState(CommandState& s) const;

    // True for the switches Toggle runs (the portable-device speeds count).
    static bool IsSwitch(int nId);
    // What a switch asks of the caller afterwards.
    enum class Effect { None, Relayout };
    // Inverts a switch or sets a speed; Relayout when the open report must
    // be laid out again (the two column switches).
    Effect Toggle(int nId);

private:
    CReadEngine& m_Engine;
};

// Writes the image file (through a temporary file and a rename): the bytes
// of the two Кальво-2 memory images, upper then lower, 262144 in all. False
// with "Не удается открыть файл" followed by the path (CP1251) in
// `errorText` when the file cannot be written whole, or when `images` is not
// 262144 bytes; nothing is left behind then.
bool WriteMemoryImageFile(const std::string& path, const std::vector<std::uint8_t>& images, std::string& errorText);
// The same with the images as the readings left them (zero before any
// Кальво-2 reading).
bool SaveMemoryImages(const std::string& path, std::string& errorText);

// The report header rebuilt from the station list's selected station, built
// without touching the list (its request row stays) and put into `header`
// only when it succeeds: station data, masks and thresholds follow the row
// as it is now; the installation date, object text and formula labels are
// empty and the serial text is the station identifier again. The header's
// own kind text is kept.
TisRequestResult RebuildHeader(CTisListModel& list, ReportHeader& header);

// The title of a report whose header was rebuilt.
std::string ChangedHeaderTitle();
