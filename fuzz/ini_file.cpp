// Ini files: any text parses; what the parser gives back parses to itself.

#include "fuzz/FuzzSupport.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::IniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = ini.Text();
    plat::IniFile again;
    again.Parse(text);
    FUZZ_CHECK(again.Text() == text);
    for (const auto& section : ini.Sections())
        (void)ini.Get(section.name, "ID", "");
    return 0;
}
