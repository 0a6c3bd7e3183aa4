// The Кальво-3 trace file "dump_kalvo3".

#include <fstream>
#include <mutex>

#include "reading/Kalvo3Reader.h"

namespace {
// Keeps one trace file for the program behind one mutex, which each function here holds until it
// returns. The mutex is not recursive, so none of them may call another.
std::ofstream g_dumpKalvo3;
std::mutex g_traceMutex;
}  // namespace

bool OpenKalvo3Trace(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (g_dumpKalvo3.is_open())
        g_dumpKalvo3.close();
    g_dumpKalvo3.clear();
    // Truncation drops the file's earlier content, and binary mode keeps the callers' \r\n
    // unchanged.
    g_dumpKalvo3.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return g_dumpKalvo3.is_open();
}

void CloseKalvo3Trace()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (g_dumpKalvo3.is_open())
        g_dumpKalvo3.close();
    g_dumpKalvo3.clear();
}

void WriteKalvo3Trace(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (!g_dumpKalvo3.is_open())
        return;
    g_dumpKalvo3.write(text.data(), static_cast<std::streamsize>(text.size()));
    g_dumpKalvo3.flush();
}
