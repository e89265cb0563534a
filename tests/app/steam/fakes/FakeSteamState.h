#pragma once
// What a fake Steamworks library records; the test reads it through the
// library's exported fakeSteamState(), from the same loaded copy the client uses.

struct FakeSteamState {
    int initCalls = 0;
    int runCallbacksCalls = 0;
    int shutdownCalls = 0;
    // What the last init call was handed.
    bool emptyInterfaceList = false;
    bool errorBufferWasClear = false;
};

extern "C" FakeSteamState* fakeSteamState();
