#include "services/TextureCache.h"

#include "app/Log.h"
#include "services/AssetFetcher.h"
#include "services/Svg.h"

#include <glad/gl.h>
#include <stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

struct Retired {
    uint64_t backendHandle;
    uint32_t glName;
};

// Replaced named textures stay alive this long (in replacements) because the
// current frame's draw lists may still point at them; there is no frame fence.
constexpr size_t retiredKept = 8;

struct Cache {
    // Node-based, so references handed out survive rehashing.
    std::unordered_map<std::string, UiTexture> entries;
    std::deque<Retired> retired;
    const TextureBackend* backend = nullptr;
};

Cache& cache() {
    static Cache c;
    return c;
}

const UiTexture& emptyTexture() {
    static const UiTexture empty{};
    return empty;
}

void destroyTexture(uint64_t backendHandle, uint32_t glName) {
    const TextureBackend* backend = cache().backend;
    if (backendHandle != 0 && backend && backend->destroy) {
        backend->destroy(backendHandle);
    } else if (glName != 0) {
        glDeleteTextures(1, &glName);
    }
}

bool endsWithNoCase(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n) return false;
    return std::equal(text.end() - static_cast<std::ptrdiff_t>(n), text.end(), ending, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Bounds for one decoded image, so a hostile or broken file cannot ask for gigabytes.
constexpr int64_t maxImageSide = 8192;
constexpr int64_t maxImagePixels = 64'000'000;

bool withinBounds(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= maxImageSide && h <= maxImageSide && w * h <= maxImagePixels;
}

bool decodeSvg(const std::vector<char>& bytes, int& width, int& height, std::vector<uint8_t>& rgba) {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    if (!rasterizeSvg(bytes.data(), bytes.size(), 1024, w, h, pixels)) return false;
    if (!withinBounds(w, h) || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return false;
    rgba = std::move(pixels);
    width = w;
    height = h;
    return true;
}

// Takes the decoder's RGBA buffer (freed with release in every case) into rgba.
template <class Pixels, class Release>
bool takePixels(Pixels* pixels, int w, int h, Release release, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!pixels) return false;
    struct Guard {
        Pixels* p;
        Release r;
        ~Guard() { r(p); }
    } guard{pixels, release};
    if (!withinBounds(w, h)) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    width = w;
    height = h;
    return true;
}

// Both decoders read the size from the header first, before any pixel memory is taken.
bool decodeWebp(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h) || !withinBounds(w, h)) return false;
    uint8_t* pixels = WebPDecodeRGBA(data, size, &w, &h);
    return takePixels(pixels, w, h, [](uint8_t* p) { WebPFree(p); }, width, height, rgba);
}

bool decodeStb(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (size > static_cast<size_t>(INT32_MAX)) return false;
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels) || !withinBounds(w, h)) return false;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    return takePixels(pixels, w, h, [](stbi_uc* p) { stbi_image_free(p); }, width, height, rgba);
}

}  // namespace

bool decodeImageFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes;
    try {
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        in.setstate(std::ios::badbit);
    }
    if (!in) {
        logWarn("Textur nicht lesbar: " + path);
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());

    const char* failure = nullptr;
    bool decoded = false;
    try {
        if (endsWithNoCase(path, ".svg")) {
            failure = "SVG-Decode fehlgeschlagen: ";
            decoded = decodeSvg(bytes, width, height, rgba);
        } else if (path.size() > 4 && endsWithNoCase(path, ".webp")) {
            failure = "WebP-Decode fehlgeschlagen: ";
            decoded = decodeWebp(data, bytes.size(), width, height, rgba);
        } else {
            failure = "Bild-Decode fehlgeschlagen: ";
            decoded = decodeStb(data, bytes.size(), width, height, rgba);
        }
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    if (!decoded) logWarn(failure + path);
    return decoded;
}

bool decodeImageBytes(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!data || size == 0) return false;
    try {
        return decodeStb(data, size, width, height, rgba);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool decodeWebpBytes(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!data || size == 0) return false;
    try {
        return decodeWebp(data, size, width, height, rgba);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int decodeImageAsset(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    std::string local;
    switch (assets::request(path, local)) {
    case assets::Code::Pending: return 0;
    case assets::Code::Missing: return -1;
    case assets::Code::Available: break;
    }
    return decodeImageFile(local, width, height, rgba) ? 1 : -1;
}

UiTexture createTexture(const uint8_t* rgba, int width, int height, bool repeat) {
    UiTexture tex;
    if (const TextureBackend* backend = cache().backend) {
        ImTextureID id = nullptr;
        const uint64_t handle = backend->create ? backend->create(rgba, width, height, &id) : 0;
        if (handle == 0) return UiTexture{};
        tex.backendHandle = handle;
        tex.id = id;
        tex.width = width;
        tex.height = height;
        return tex;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    tex.glName = name;
    tex.width = width;
    tex.height = height;
    tex.id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name));
    return tex;
}

const UiTexture& loadTexture(const std::string& path, bool repeat) {
    Cache& c = cache();
    // The hit path runs for every image of every frame: no key is built for it.
    std::string repeatKey;
    if (repeat) repeatKey = path + "#r";
    const std::string& key = repeat ? repeatKey : path;
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;

    std::string local;
    UiTexture tex;
    switch (assets::request(path, local)) {
    case assets::Code::Pending: return emptyTexture();
    case assets::Code::Missing: break;
    case assets::Code::Available: {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (decodeImageFile(local, w, h, rgba)) tex = createTexture(rgba.data(), w, h, repeat);
        break;
    }
    }
    return c.entries.emplace(key, tex).first->second;
}

const UiTexture& setNamedTexture(const std::string& name, const uint8_t* rgba, int width, int height) {
    Cache& c = cache();
    auto it = c.entries.find(name);
    if (it != c.entries.end()) {
        const UiTexture& old = it->second;
        if (old.backendHandle != 0 || old.glName != 0) {
            c.retired.push_back({old.backendHandle, old.glName});
            if (c.retired.size() > retiredKept) {
                destroyTexture(c.retired.front().backendHandle, c.retired.front().glName);
                c.retired.pop_front();
            }
        }
    }
    if (!rgba || width < 1 || height < 1) {
        if (it != c.entries.end()) c.entries.erase(it);
        return emptyTexture();
    }
    const UiTexture tex = createTexture(rgba, width, height, false);
    // Replaced in place, so a reference taken before stays valid and sees the new texture.
    if (it != c.entries.end()) {
        it->second = tex;
        return it->second;
    }
    return c.entries.emplace(name, tex).first->second;
}

void setTextureBackend(const TextureBackend* backend) { cache().backend = backend; }

void clearTextureCache() {
    Cache& c = cache();
    for (const auto& [key, tex] : c.entries) destroyTexture(tex.backendHandle, tex.glName);
    for (const Retired& r : c.retired) destroyTexture(r.backendHandle, r.glName);
    c.entries.clear();
    c.retired.clear();
}
