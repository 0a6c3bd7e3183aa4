// The station list: any Tis.ini loads; a list loaded and saved without
// edits comes back with the same stations, keys and values, and saving it
// again changes nothing but the nonces of the protected passwords.

#include <cstdlib>

#include "app/TisListModel.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Setup {
    Setup() { ::setenv("OSTREL_SETTINGS_DIR", (fuzz::Folder() + "/settings").c_str(), 1); }
};

// A value as a line of the file can hold it: control characters (a lone CR
// inside a line of a hostile file) never reach the file.
std::string Storable(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

std::vector<std::vector<std::string>> Cells(const CTisListModel& m)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < m.RowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < kTisColumnCount; ++c)
            cells.push_back(Storable(m.CellText(r, c)));
        cells.push_back(m.IsRowTcp(r) ? "tcp" : "line");
        cells.push_back(Storable(m.RowTcpHost(r)) + "/" + Storable(m.RowTcpPort(r)));
        cells.push_back(m.GetRowPassword(r));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The file with the protected passwords left out: every save protects a
// password afresh, with a new random nonce.
std::string WithoutProtected(const std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(pos, end - pos);
        if (line.rfind("IsEthernetPasswdProtected=", 0) != 0)
            out += line;
        pos = end;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    const std::string folder = fuzz::Folder() + "/";
    fuzz::WriteFile(folder + "Tis.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    CTisListModel model;
    model.SetFolder(folder);
    model.LoadTisIni();
    if (!model.SaveTisIni())
        return 0;
    const std::string first = fuzz::ReadFile(folder + "Tis.ini");

    // No station is lost, and each keeps how it is reached; values lose
    // only what a line of the file cannot hold.
    CTisListModel again;
    again.SetFolder(folder);
    again.LoadTisIni();
    FUZZ_CHECK(again.RowCount() == model.RowCount());
    for (int r = 0; r < model.RowCount(); ++r) {
        FUZZ_CHECK(again.IsRowTcp(r) == model.IsRowTcp(r));
        FUZZ_CHECK(again.RowTcpPort(r) == Storable(model.RowTcpPort(r)));
        FUZZ_CHECK(again.GetRowPassword(r) == model.GetRowPassword(r) || model.HasUndecodedPassword(r));
    }
    FUZZ_CHECK(again.SaveTisIni());
    const std::string second = fuzz::ReadFile(folder + "Tis.ini");
    FUZZ_CHECK(WithoutProtected(second) == WithoutProtected(first));

    // What the list wrote loads back to the same list.
    CTisListModel third;
    third.SetFolder(folder);
    third.LoadTisIni();
    FUZZ_CHECK(Cells(third) == Cells(again));
    return 0;
}
