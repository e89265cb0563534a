// Stand-ins for the services main starts and stops, until each is built.
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"
#include "services/Svg.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace {
std::atomic<bool> httpUp{false};
std::atomic<float> effectVolume{0.3f};
std::mutex rootsMutex;
assets::Roots roots;
}  // namespace

void Http::init() { httpUp = true; }
void Http::shutdown() { httpUp = false; }
bool Http::initialised() { return httpUp; }

HttpResponse Http::request(const std::string&, const std::string*, int, bool) {
    return HttpResponse{0, {}, "HTTP-Client nicht verfügbar"};
}
HttpResponse Http::get(const std::string& url) { return request(url, nullptr, 0, true); }
HttpResponse Http::postForm(const std::string& url, const FormFields&) { return request(url, nullptr, 1, false); }

namespace {
std::future<HttpResponse> answered(HttpResponse r) {
    std::promise<HttpResponse> p;
    p.set_value(std::move(r));
    return p.get_future();
}
}  // namespace

std::future<HttpResponse> Http::getAsync(const std::string& url) { return answered(get(url)); }
std::future<HttpResponse> Http::postFormAsync(const std::string& url, const FormFields& fields) {
    return answered(postForm(url, fields));
}
std::future<HttpResponse> Http::postJsonAsync(const std::string& url, const std::string&) {
    return answered(request(url, nullptr, 2, true));
}
std::string Http::sessionId() { return {}; }
std::string Http::urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace assets {

void configure(const std::string& publicRoot, const std::string& webBase, const std::string& storeDir) {
    std::lock_guard<std::mutex> lock(rootsMutex);
    roots = Roots{publicRoot, webBase, storeDir};
}

void shutdown() {}

Roots configuredRoots() {
    std::lock_guard<std::mutex> lock(rootsMutex);
    return roots;
}

}  // namespace assets

namespace sfx {

void setSfxVolume(float volume) { effectVolume = std::clamp(volume, 0.0f, 1.0f); }
float sfxVolume() { return effectVolume; }

}  // namespace sfx

// Placeholder until the asset fetcher is built: a file that exists locally is
// available under its own path, anything else is missing. Nothing is downloaded.
namespace assets {

Result request(const std::string& path, std::string& localPath) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return Result::Missing;
    localPath = path;
    return Result::Available;
}

}  // namespace assets

// Placeholder until SVG rasterising is built: every drawing fails, so SVG
// images take their decoder's failure path.
bool rasterizeSvg(const char*, size_t, int, int&, int&, std::vector<uint8_t>&) { return false; }
