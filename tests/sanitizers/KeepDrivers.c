// Preloaded into every process of the sanitizer run. In an instrumented process
// it loads the system's graphics drivers for good, so that glfwTerminate or
// vkDestroyInstance cannot unload them before the leak check: allocations the
// drivers keep would otherwise show frames of no module, which no suppression
// by module can match. Processes without AddressSanitizer (the shell, ffmpeg,
// the fake browser opener) are left alone.
#include <dlfcn.h>
#include <stddef.h>

#ifndef VLM_LIBDIR
#define VLM_LIBDIR "/usr/lib/x86_64-linux-gnu"
#endif

static const char* const kDrivers[] = {
    VLM_LIBDIR "/libGLX_mesa.so.0",
    VLM_LIBDIR "/libEGL_mesa.so.0",
    VLM_LIBDIR "/dri/swrast_dri.so",
    VLM_LIBDIR "/libvulkan_lvp.so",
    VLM_LIBDIR "/libVkLayer_khronos_validation.so",
    VLM_LIBDIR "/libVkLayer_MESA_device_select.so",
};

__attribute__((constructor)) static void keepDrivers(void) {
    if (!dlsym(RTLD_DEFAULT, "__asan_init")) return;
    for (size_t i = 0; i < sizeof kDrivers / sizeof kDrivers[0]; ++i)
        dlopen(kDrivers[i], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
