#pragma once
// The connection to a running Steam client: started once in main when an
// application id is known, callbacks pumped once per frame, stopped at exit.
// Nothing else of Steam is used; without it the client runs unchanged.

#include <cstdint>
#include <string>

// True between a successful initSteam and shutdownSteam.
bool steamActive();

// The configured id when above 0, else the leading unsigned number of
// steam_appid.txt in baseDir (white space skipped), else 0.
uint32_t readSteamAppIdFile(uint32_t configuredId, const std::string& baseDir);

// Loads the Steamworks library from the executable's folder and connects.
// Returns true when connected (at once when already connected); false without
// a log line when there is no id, with a WARN line when the connection fails.
bool initSteam(uint32_t configuredId, const std::string& baseDir);

// initSteam with the folder of the Steamworks library given; tests use it to
// pick their fake library. Production code calls initSteam.
bool initSteamFromLibraryDir(uint32_t configuredId, const std::string& baseDir, const std::string& libraryDir);

// Once per frame: lets Steam dispatch its callbacks while connected.
void runSteamCallbacks();

// Disconnects and unloads the library; nothing when not connected.
void shutdownSteam();
