/*
 * Fills a ClientConfig from a JSON file and from switches, turns server asset paths into local
 * ones and writes the language choice back. loadClientConfig reads the document through
 * readSettingsFile, copies the known keys over the struct's defaults and then repairs the window
 * size. applyCommandLine overwrites fields in place, so it must run after the file loaders for a
 * switch to win. resolvePublicPath depends on public_root, so the configuration has to be loaded
 * before paths are resolved.
 */
#include "config/ClientConfig.h"

#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "config/SettingsFile.h"

#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace {

constexpr int32_t kMinWindowWidth = 320;
constexpr int32_t kMinWindowHeight = 240;
constexpr int32_t kMaxWindowSide = 16384;

// Reads the keys in a fixed order; a key of the wrong type throws, and the keys
// read before it stay applied.
void readKeys(const nlohmann::json& doc, ClientConfig& c) {
    if (!doc.is_object()) throw std::runtime_error("Dokument ist kein JSON-Objekt");

    auto text = [&](const char* key, std::string& out) {
        auto it = doc.find(key);
        // An absent key is no error: the field keeps the value it already had.
        if (it == doc.end()) return;
        if (!it->is_string()) throw std::runtime_error(std::string("'") + key + "' ist kein Text");
        out = it->get<std::string>();
    };
    auto number = [&](const char* key, int32_t& out) {
        auto it = doc.find(key);
        if (it == doc.end()) return;
        // Booleans pass too, because clampedJsonInteger reads them as 0 or 1.
        if (!it->is_number() && !it->is_boolean()) throw std::runtime_error(std::string("'") + key + "' ist keine Zahl");
        // Clamped before the cast, so the narrowing cannot wrap: a window_width of 3000000000
        // becomes 2147483647, which sanitiseWindowSize then rejects.
        out = static_cast<int32_t>(clampedJsonInteger(*it, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    };

    text("api_base", c.api_base);
    text("web_base", c.web_base);
    text("arena_ws_url", c.arena_ws_url);
    text("public_root", c.public_root);
    number("default_arena_id", c.default_arena_id);
    number("window_width", c.window_width);
    number("window_height", c.window_height);
    text("language", c.language);
    number("steam_app_id", c.steam_app_id);
}

// An out-of-range side returns to its default instead of the nearest bound, and each side is
// judged alone: 200 x 1080 becomes 1600 x 1080.
void sanitiseWindowSize(ClientConfig& c) {
    const ClientConfig defaults;
    if (c.window_width < kMinWindowWidth || c.window_width > kMaxWindowSide) c.window_width = defaults.window_width;
    if (c.window_height < kMinWindowHeight || c.window_height > kMaxWindowSide) c.window_height = defaults.window_height;
}

}  // namespace

ClientConfig loadClientConfig(const std::string& path) {
    ClientConfig config;
    SettingsDocument doc = readSettingsFile(path);
    if (doc.state == SettingsRead::Missing) {
        logWarn("Config nicht gefunden: " + path + " — Defaults (Laragon lokal).");
        return config;
    }
    if (doc.state == SettingsRead::Broken || doc.state == SettingsRead::Unreadable) {
        logError("Config fehlerhaft: " + doc.error);
        return config;
    }
    try {
        readKeys(doc.value, config);
    } catch (const std::exception& e) {
        logError(std::string("Config fehlerhaft: ") + e.what());
    }
    // Outside the try block, since readKeys may have stored a bad size before a later key made it
    // throw.
    sanitiseWindowSize(config);
    return config;
}

namespace {

// Web paths come from the server: none may name a file outside the asset root.
bool escapesRoot(const std::string& rest) {
    // Still possible after the caller strips leading slashes: "public//etc" has become "/etc" by
    // now.
    if (!rest.empty() && rest.front() == '/') return true;
    // The explicit length 3 keeps the NUL in the set; without it the literal would end before it.
    if (rest.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return true;
    // Compares whole segments, so "a/../b" is refused while "a..b" passes. The last segment sets
    // end to the size, which moves start past it and ends the loop.
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (rest.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

void logRefusedOnce(const std::string& webPath) {
    static std::mutex mutex;
    static std::unordered_set<std::string> logged;
    std::lock_guard<std::mutex> lock(mutex);
    // insert reports false for a path already logged. The set lives as long as the process and is
    // shared between threads, hence the mutex.
    if (!logged.insert(webPath).second) return;
    std::string shown;
    for (char c : webPath) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    logWarn("Asset-Pfad abgelehnt: " + shown);
}

}  // namespace

// With the default root, "/public/img/a.png?v=3" becomes "data/public/img/a.png".
std::string resolvePublicPath(const ClientConfig& config, const std::string& webPath) {
    std::string rest = webPath;
    size_t lead = rest.find_first_not_of("/\\");
    rest.erase(0, lead == std::string::npos ? rest.size() : lead);
    if (rest.rfind("public/", 0) == 0) rest.erase(0, 7);
    if (size_t q = rest.find('?'); q != std::string::npos) rest.resize(q);
    // Checked only after all trimming, because trimming can expose a bad path: "public/..?x" is
    // reduced to "..".
    if (escapesRoot(rest)) {
        logRefusedOnce(webPath);
        return {};
    }

    std::string root = config.public_root;
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
    return root + rest;
}

void applyCommandLine(ClientConfig& config, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--fullscreen") {
            config.fullscreen = true;
        } else if (arg == "--renderer=vulkan") {
            config.vulkan = true;
        } else if (arg == "--renderer=opengl") {
            config.vulkan = false;
        } else if (arg == "--fps") {
            config.show_fps = true;
        } else if (arg.rfind("--gfx=", 0) == 0) {
            // The 6 is the length of "--gfx=". An unknown preset name still overwrites the earlier
            // layers, with "high".
            config.graphics = normalizePreset(arg.substr(6));
        } else if (arg.rfind("--dlss=", 0) == 0) {
            config.dlss = normalizeDlssMode(arg.substr(7));
        }
    }
}

bool saveLanguageSetting(const std::string& code, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code is not examined: if the directory cannot be made, the write below fails and
    // is reported there.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The final true asks for CRLF line ends. A file that exists but cannot be read also comes
    // back as Unwritable.
    switch (patchSettingsFile(path, [&](nlohmann::json& doc) { doc["language"] = code; }, true)) {
    case SettingsPatch::Written: return true;
    case SettingsPatch::Broken: logWarn("Sprache nicht gespeichert, " + path + " ist fehlerhaft."); return false;
    case SettingsPatch::Unwritable: break;
    }
    logWarn("Sprache nicht gespeichert, " + path + " ist nicht schreibbar.");
    return false;
}
