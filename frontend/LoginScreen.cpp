// The login screen's state: credentials, the login request and its reply,
// saved credentials, language and web links. The frame itself is in
// LoginScreenDraw.cpp.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"
#include "platform/SealedStorage.h"
#include "ui/Translate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using nlohmann::json;

// Takes a login from the form to the session. submitLogin sends the fields and keeps copies in
// sentSecrets; pollLogin collects the reply without waiting, and either sets a status text or
// fills app.session, saves the credentials and asks for the main frame. loginPending holds back a
// second request until the first is collected. Saved credentials go through platform::seal into
// one file and come back when the screen is constructed. Copies of the password are wiped after
// use along the way. Invalid UTF-8 in a field is replaced when the JSON is written, where the
// default would throw.
std::string dumpCompact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Integer reply fields: exact for whole numbers (ids beyond 2^53 stay intact),
// otherwise the lenient reader (fractions cut, booleans 0/1), clamped to the type.
template <class T>
T replyInteger(const json& reply, const char* key, T def) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (auto it = reply.find(key); it != reply.end()) {
        // Must come before the signed test, which is also true for unsigned values. Too large a
        // number is cut to the limit: 3000000000 read as int32_t gives 2147483647.
        if (it->is_number_unsigned()) {
            const auto v = it->get<unsigned long long>();
            return v > static_cast<unsigned long long>(hi) ? hi : static_cast<T>(v);
        }
        if (it->is_number_integer()) {
            const auto v = it->get<long long>();
            return v < lo ? lo : (v > hi ? hi : static_cast<T>(v));
        }
    }
    const double d = jsonNumber(reply, key, static_cast<double>(def));
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return def;
    if (d <= static_cast<double>(lo)) return lo;
    // Must be >=: as a double the int64_t maximum rounds up to 2^63, which no longer fits the
    // type.
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<T>(d);
}

void wipeBuffer(char* buffer, std::size_t size) { platform::wipeMemory(buffer, size); }

void replaceEvery(std::string& text, const std::string& find, const std::string& with) {
    // An empty search text matches everywhere, so the loop would not end.
    if (find.empty()) return;
    // The search goes on behind the inserted text. Otherwise replacing "*" with "***" would find
    // its own result again and again.
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
        text.replace(at, find.size(), with);
}

}  // namespace

std::string redactedExcerpt(const std::string& body, const std::string* secrets, std::size_t count, std::size_t limit) {
    std::string text = body;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& secret = secrets[i];
        if (secret.empty()) continue;
        // A reply may echo the request as it was sent (JSON), or as a form or URL would carry it.
        std::string escaped = json(secret).dump(-1, ' ', false, json::error_handler_t::replace);
        // Drops the quotation marks that dump puts round a string.
        escaped = escaped.substr(1, escaped.size() - 2);
        std::string encoded = Http::urlEncode(secret);
        replaceEvery(text, escaped, "***");
        replaceEvery(text, encoded, "***");
        replaceEvery(text, secret, "***");
        platform::wipeString(escaped);
        platform::wipeString(encoded);
    }
    // Cut after the replacing: cutting first could leave the front part of a secret at the end,
    // which no search would match.
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Empty when there is no folder for sealed data; loading and saving then do nothing.
std::string credentialsPath() {
    const std::string folder = platform::sealFolder();
    if (folder.empty()) return {};
    return folder + "/account.dat";
}

void copyToBuffer(char* buffer, std::size_t size, const std::string& text) {
    // size - 1 below would wrap round for zero.
    if (size == 0) return;
    // One byte stays free for the terminator. With size 4 and "abü", four bytes long, n starts at
    // 3, inside the last character, and steps back to 2, so the buffer holds "ab".
    std::size_t n = std::min(text.size(), size - 1);
    // Never end inside a character: step back over continuation bytes to its lead byte.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text.data(), n);
    // Clears the whole rest, so no tail of a longer earlier text remains.
    std::memset(buffer + n, 0, size - n);
}

// Cuts at "/public/" when the address has it: "site/game/public/api/" gives "site/game/".
// Otherwise the last part goes: "site/game/api/" also gives "site/game/", and "site" becomes
// "site/". The result ends in a slash in each case.
std::string siteRootUrl(const std::string& url) {
    if (url.size() >= 8) {
        const auto at = url.find("/public/");
        if (at != std::string::npos) return url.substr(0, at + 1);
    }
    std::string copy = url;
    if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
    const auto slash = copy.rfind('/');
    if (slash != std::string::npos) return copy.substr(0, slash + 1);
    return copy + "/";
}

std::string withLangParam(const std::string& url, const std::string& language) {
    // Joins with "&" when a query is there already: "page?id=3" with "en" becomes
    // "page?id=3&lang=en".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "lang=" + (language.empty() ? "de" : language);
}

void openUrl(const std::string& url) {
    if (url.empty()) return;
    if (!platform::openUrl(url)) logWarn("Link konnte nicht geöffnet werden: " + url);
}

// The order is de, en, es, tr and back to de. An unknown or empty code counts as de and leads to
// en.
const char* nextLanguage(const std::string& current) {
    if (current == "en") return "es";
    if (current == "es") return "tr";
    if (current == "tr") return "de";
    return "en";
}

LoginScreen::LoginScreen(App& application) : app(application) { loadSavedCredentials(); }

// The screen may go while a request is still out, so the copies in sentSecrets are wiped here as
// well.
LoginScreen::~LoginScreen() {
    wipeBuffer(password, sizeof password);
    wipeBuffer(totpCode, sizeof totpCode);
    for (std::string& secret : sentSecrets) platform::wipeString(secret);
}

void LoginScreen::submitLogin() {
    if (loginPending) return;
    status.clear();
    if (username[0] == '\0' || password[0] == '\0') {
        status = "Benutzername und Passwort erforderlich.";
        return;
    }
    json body = json::object();
    body["username"] = std::string(username);
    body["password"] = std::string(password);
    body["arena_id"] = app.config.default_arena_id;
    // The code is sent only after a reply has asked for one.
    if (totpRequired && totpCode[0] != '\0') body["totp_code"] = std::string(totpCode);
    loginPending = true;
    // The fields can change before the reply comes, so the log filter in pollLogin needs the
    // values as they were sent.
    sentSecrets[0] = password;
    sentSecrets[1] = body.contains("totp_code") ? std::string(totpCode) : std::string();
    std::string text = dumpCompact(body);
    // get_ref reaches the string inside the JSON value; get would return a copy and wipe that
    // instead.
    platform::wipeString(body["password"].get_ref<std::string&>());
    loginRequest = Http::postJsonAsync(app.config.api_base + "arena_client_login.php", text);
    platform::wipeString(text);
}

void LoginScreen::pollLogin() {
    // Returns at once while the reply is not there, so it can be called each frame without holding
    // up the drawing.
    if (!isFutureReady(loginRequest)) return;
    HttpResponse response = loginRequest->get();
    // A future gives its result just once, so it is dropped before anything below can return.
    loginRequest.reset();
    loginPending = false;
    // Taken out here, so every way out of this function wipes them.
    struct Wipe {
        // A reference, so the destructor wipes the members themselves, and does so after the log
        // line below has used them.
        std::string (&secrets)[2];
        ~Wipe() {
            for (std::string& s : secrets) platform::wipeString(s);
        }
    } wipe{sentSecrets};

    if (!response.error.empty()) {
        status = "Server nicht erreichbar: " + response.error;
        return;
    }
    const json reply = json::parse(response.body, nullptr, false);
    if (!reply.is_object()) {
        status = "Ungültige Server-Antwort (HTTP " + std::to_string(response.status) + ").";
        // A reply that echoes the request must not put the password into the log.
        logWarn("Login-Antwort: " + redactedExcerpt(response.body, sentSecrets, 2, 300));
        return;
    }
    if (!replyOkFlag(reply)) {
        // True for the first such reply only. After a wrong code the field is shown already, and
        // the keyboard focus is not moved again.
        const bool codeAskedFirst = !totpRequired && jsonBool(reply, "two_factor_required");
        totpRequired = totpRequired || codeAskedFirst;
        // Nothing has the keyboard after Enter; the new field is where the code goes.
        if (codeAskedFirst) focusTotp = true;
        status = jsonString(reply, "message", "");
        if (status.empty()) status = "Login fehlgeschlagen.";
        return;
    }

    SessionState& s = app.session;
    s.loggedIn = true;
    s.user_id = replyInteger<int64_t>(reply, "user_id", 0);
    s.username = jsonString(reply, "username", "");
    s.character_id = replyInteger<int64_t>(reply, "character_id", 0);
    s.character_name = jsonString(reply, "character_name", "");
    // Falls back to the user name, so s.username has to be read first.
    s.player_name = jsonString(reply, "player_name", s.username);
    s.level = replyInteger<int32_t>(reply, "level", 1);
    s.training_tier = replyInteger<int32_t>(reply, "training_tier", 1);
    s.clan_id = replyInteger<int64_t>(reply, "clan_id", 0);
    s.arena_id = replyInteger<int32_t>(reply, "arena_id", 0);
    s.ws_join_token = jsonString(reply, "ws_join_token", "");
    s.session_id = jsonString(reply, "session_id", Http::sessionId());

    // Reads the password field, so it must run before the wipe below.
    saveCredentials();
    wipeBuffer(password, sizeof password);
    logInfo("Login ok: " + s.username + " (user " + std::to_string(s.user_id) + ", Arena " + std::to_string(s.arena_id) +
            ")");
    app.requestScreen(ScreenId::MainFrame);
}

void LoginScreen::loadSavedCredentials() {
    const std::string path = credentialsPath();
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string plain;
    std::string why;
    if (sealed.empty() || !platform::unseal(sealed, plain, &why)) {
        logWarn("Gespeicherte Zugangsdaten nicht lesbar.");
        if (!why.empty()) logWarn("  (" + why + ")");
        return;
    }
    json saved = json::parse(plain, nullptr, false);
    platform::wipeString(plain);
    const auto u = saved.is_object() ? saved.find("u") : saved.end();
    const auto p = saved.is_object() ? saved.find("p") : saved.end();
    // Both values must be strings; otherwise the form stays as it was, with no half-filled login.
    if (saved.is_object() && u != saved.end() && p != saved.end() && u->is_string() && p->is_string()) {
        copyToBuffer(username, sizeof username, u->get_ref<const std::string&>());
        copyToBuffer(password, sizeof password, p->get_ref<const std::string&>());
        remember = true;
        focusUser = false;
    }
    // Outside the branch above, so the password's copy is wiped even when the user name is
    // missing.
    if (saved.is_object() && p != saved.end() && p->is_string()) platform::wipeString(p->get_ref<std::string&>());
}

void LoginScreen::saveCredentials() {
    const std::string path = credentialsPath();
    if (path.empty()) return;
    if (!remember) {
        std::error_code ec;
        // Logging in with the box unticked deletes what was saved before. The error code keeps a
        // missing file from throwing.
        std::filesystem::remove(path, ec);
        return;
    }
    json saved = json::object();
    saved["u"] = std::string(username);
    saved["p"] = std::string(password);
    std::string plain = dumpCompact(saved);
    platform::wipeString(saved["p"].get_ref<std::string&>());
    std::string sealed;
    std::string why;
    const bool ok = platform::seal(plain, sealed, &why);
    platform::wipeString(plain);
    // The file has not been touched yet, so credentials saved earlier stay when sealing fails.
    if (!ok) {
        logWarn("Zugangsdaten konnten nicht gespeichert werden.");
        if (!why.empty()) logWarn("  (" + why + ")");
        return;
    }
    // The sealing made the folder; a failed write is not reported.
    platform::writePrivateFile(path, sealed);
}

// Gives the same code to the configuration, the translation and the stored setting, so the three
// stay in step. The code is passed on as it is, unchecked.
void LoginScreen::switchLanguage(const std::string& code) {
    app.config.language = code;
    setLanguage(code);
    saveLanguageSetting(code);
}
