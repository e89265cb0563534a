// A stand-in Steamworks library for the tests, built in three variants:
// FAKE_STEAM_INIT_FAILS makes init report an error message,
// FAKE_STEAM_NO_RUN_CALLBACKS leaves out SteamAPI_RunCallbacks.
#include "tests/app/steam/fakes/FakeSteamState.h"

#include <cstdio>

namespace {
FakeSteamState state;
}

extern "C" {

__attribute__((visibility("default"))) FakeSteamState* fakeSteamState() { return &state; }

__attribute__((visibility("default"))) int SteamInternal_SteamAPI_Init(const char* interfaceVersions, char* errorMessage) {
    ++state.initCalls;
    state.emptyInterfaceList = interfaceVersions != nullptr && interfaceVersions[0] == '\0';
    state.errorBufferWasClear = true;
    for (int i = 0; i < 1024; ++i) {
        if (errorMessage[i] != '\0') state.errorBufferWasClear = false;
    }
#ifdef FAKE_STEAM_INIT_FAILS
    std::snprintf(errorMessage, 1024, "%s", "Kein Steam-Client gefunden (Testbibliothek)");
    return 2;
#else
    return 0;
#endif
}

#ifndef FAKE_STEAM_NO_RUN_CALLBACKS
__attribute__((visibility("default"))) void SteamAPI_RunCallbacks() { ++state.runCallbacksCalls; }
#endif

__attribute__((visibility("default"))) void SteamAPI_Shutdown() { ++state.shutdownCalls; }

}  // extern "C"
