#pragma once
// The folder "Bin" beside the program, where the readers keep the memory
// images they download (one file per image, rewritten whole each time).

#include <cstddef>
#include <string>

// g_strAppFolder + "Bin/". The folder is created when missing; the text is
// returned either way (a later write then fails and says so).
std::string BinFolder();

// Writes `size` bytes as the file `name` in BinFolder(), through a temporary
// file renamed over the old one, so a failed write leaves the previous file
// as it was. False when the folder cannot be made or the write fails.
bool WriteBinFile(const std::string& name, const void* data, std::size_t size);
