#pragma once
// HTTP client over libcurl with one process-wide cookie and DNS store.
//
// Not built yet: init and shutdown only mark the process-wide state; no request
// can be made. The request API arrives with the HTTP client itself.

class Http {
public:
    // Process-wide transfer library state and the shared cookie and DNS store.
    static void init();
    static void shutdown();
    static bool initialised();
};
