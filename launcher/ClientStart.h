#pragma once
// Starting the game client from the launcher's folder with the switches that
// match the launcher's settings.

#include <filesystem>
#include <string>
#include <vector>

// The folder of the launcher's own executable; every launcher file lives under it.
// Empty when the executable's folder cannot be told (never the working directory).
std::filesystem::path launcherDirectory();

// The client's switches for these settings, in this order: "--fullscreen" (when
// on), "--renderer=vulkan" or "--renderer=opengl", "--gfx=" + preset,
// "--dlss=" + mode, "--fps" (when on). Volumes and language go by the file only.
std::vector<std::string> clientSwitches(bool fullscreen, bool vulkan, const std::string& graphics,
                                        const std::string& dlss, bool showFps);

// Starts the client executable in launcherDir with those switches, working in
// launcherDir; never waits for it. False with the player's message in error:
// "<client> nicht gefunden." when it is missing or launcherDir is empty, else "Client konnte nicht
// gestartet werden (Fehler <code>).".
bool startClient(const std::filesystem::path& launcherDir, bool fullscreen, bool vulkan, const std::string& graphics,
                 const std::string& dlss, bool showFps, std::string& error);
