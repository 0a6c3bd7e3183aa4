// Personal storage names: a station or subscriber name from outside can
// never steer a path out of the storage root.

#include "fuzz/FuzzSupport.h"
#include "report/PersonalStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string folder = SanitizeFolderName(name);
    FUZZ_CHECK(folder.find('/') == std::string::npos && folder.find('\\') == std::string::npos);
    const std::string safe = StorageSafeName(name);
    FUZZ_CHECK(safe.find('/') == std::string::npos);
    FUZZ_CHECK(safe.empty() || safe[0] != '.');
    for (char c : safe)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    const std::string root = "/home/op/OstrelDataStorage";
    if (!safe.empty())
        FUZZ_CHECK(IsInsideRoot(root, NormalPath(root + "/" + safe)));
    const std::string normal = NormalPath(name);
    FUZZ_CHECK(NormalPath(normal) == normal);
    return 0;
}
