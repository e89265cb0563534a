#pragma once
// Optional native libraries looked up at run time (Steamworks, the DLSS framework).

#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads by absolute path only: a relative path or bare name would let the
    // loader search the working directory or the system paths.
    bool open(const std::string& absolutePath);
    // Loads a library of the operating system by its bare name from the system's
    // own library folders (the Vulkan loader); never from the working folder.
    bool openSystem(const std::string& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Why the last open failed (empty after success).
    const std::string& error() const { return error_; }

    // Address of an exported symbol, or null.
    void* symbol(const char* name) const;
    template <class Fn>
    Fn function(const char* name) const { return reinterpret_cast<Fn>(symbol(name)); }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// File name of a native library on this platform: "steam_api" -> "libsteam_api.so".
std::string nativeLibraryFileName(const std::string& baseName);

// File name of the system's Vulkan loader (vulkan-1.dll on Windows).
std::string vulkanLoaderFileName();

}  // namespace platform
