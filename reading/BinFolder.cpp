/*
 * Finds the image folder, creating it when needed, and replaces files in it whole.
 */
#include "reading/BinFolder.h"

#include "platform/AppPaths.h"
#include "platform/Profile.h"
#include "reading/ReadEngine.h"

std::string BinFolder()
{
    const std::string folder = g_strAppFolder + "Bin/";
    // With no program folder the path would be relative, so nothing is created.
    if (!g_strAppFolder.empty())
        plat::MakeFolders(folder.substr(0, folder.size() - 1), 0777);
    return folder;
}

bool WriteBinFile(const std::string& name, const void* data, std::size_t size)
{
    // Refusing a slash keeps the file directly inside the folder.
    if (g_strAppFolder.empty() || name.empty() || name.find('/') != std::string::npos)
        return false;
    const std::string folder = BinFolder();
    return plat::WriteFileAtomically(folder + name, std::string(static_cast<const char*>(data), size));
}
