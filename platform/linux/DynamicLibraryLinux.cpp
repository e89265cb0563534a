/*
 * Holds one dlopen handle per object, with the text of the last failed open beside it. Both ways
 * of opening first release the library held before, so a failed attempt leaves the object empty
 * instead of on its old library. Addresses from symbol() may dangle once the object is closed,
 * reassigned or destroyed.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

DynamicLibrary::~DynamicLibrary() { close(); }

// The source keeps a null handle, so its destructor closes nothing.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& absolutePath) {
    close();
    error_.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error_ = "kein absoluter Pfad: " + absolutePath;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps
    // these symbols from satisfying later libraries.
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "dlopen fehlgeschlagen";
        return false;
    }
    return true;
}

bool DynamicLibrary::openSystem(const std::string& name) {
    close();
    error_.clear();
    // A bare name goes through the dynamic linker's search (its cache and the
    // system folders); anything with a slash would be a path.
    if (name.empty() || name.find('/') != std::string::npos) {
        error_ = "kein Bibliotheksname: " + name;
        return false;
    }
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "dlopen fehlgeschlagen";
        return false;
    }
    return true;
}

void DynamicLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole program.
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

std::string nativeLibraryFileName(const std::string& baseName) { return "lib" + baseName + ".so"; }

std::string vulkanLoaderFileName() { return "libvulkan.so.1"; }

}  // namespace platform
