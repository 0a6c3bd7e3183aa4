/*
 * Wraps dlopen, dlsym and dlclose around one owned handle, where null means that nothing is
 * loaded. Each call into the loader clears the pending dlerror text and reads the new one under a
 * process-wide lock. Moving hands over the handle and leaves the source empty, so the library is
 * closed once.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace plat {

namespace {
// dlerror keeps one message per thread, but open, lookup and close of
// different libraries should not mix their texts: take them one at a time.
std::mutex g_dlLock;

std::string LastDlError(const char* fallback)
{
    const char* e = ::dlerror();
    return e ? e : fallback;
}
}  // namespace

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        // The library held so far must be closed before its handle is overwritten, or it would
        // stay loaded.
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& absolutePath)
{
    // Runs before the lock below is taken, because Close locks the same non-recursive mutex.
    Close();
    m_error.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        m_error = "not an absolute path: \"" + absolutePath + "\"";
        return false;
    }
    std::lock_guard<std::mutex> lock(g_dlLock);
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
    // the symbols from serving libraries loaded later.
    m_handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = LastDlError("cannot load library");
        return false;
    }
    return true;
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (!m_handle) {
        m_error = "no library is loaded";
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_dlLock);
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address) {
        m_error = LastDlError("symbol not found");
        return nullptr;
    }
    m_error.clear();
    return address;
}

void DynamicLibrary::Close()
{
    if (!m_handle)
        return;
    std::lock_guard<std::mutex> lock(g_dlLock);
    ::dlerror();
    if (::dlclose(m_handle) != 0)
        m_error = LastDlError("cannot unload library");
    // Dropped even when dlclose fails, so the handle is not closed twice.
    m_handle = nullptr;
}

}  // namespace plat
