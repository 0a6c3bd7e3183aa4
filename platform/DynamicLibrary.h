#pragma once
// A shared library loaded by absolute path (never searched for by a bare
// name), closed again when the object goes.

#include <string>

namespace plat {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library at `absolutePath` (closing one already open). A
    // relative path is refused. False on failure, with Error() saying why.
    bool Open(const std::string& absolutePath);
    // The address of the exported `name`; nullptr when it is missing (or no
    // library is open), with Error() saying why.
    void* Symbol(const char* name);
    template <typename F>
    F Function(const char* name) { return reinterpret_cast<F>(Symbol(name)); }
    void Close();

    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace plat
