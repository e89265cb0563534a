#include "services/TextureCache.h"

#include "config/Log.h"
#include "config/MainThread.h"
#include "services/AssetFetcher.h"
#include "services/StbImage.h"
#include "services/Svg.h"

#include <glad/gl.h>
#include <webp/decode.h>

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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
    // Keys whose picture is with the decoding workers.
    std::unordered_set<std::string> decoding;
    // The user interface frame whose upload budget is being spent, how much is
    // left and how much went.
    int budgetFrame = -1;
    size_t budgetLeft = 0;
    size_t uploadedThisFrame = 0;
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
    int w = 0, h = 0;
    if (!stb_image::infoFromMemory(data, length, w, h) || !withinBounds(w, h)) return false;
    uint8_t* pixels = stb_image::loadRgbaFromMemory(data, length, w, h);
    return takePixels(pixels, w, h, [](uint8_t* p) { stb_image::freePixels(p); }, width, height, rgba);
}

}  // namespace

// Colours are weighted by their alpha, so fully transparent pixels lend no
// colour to the edges of opaque ones.
void shrinkPictureToFit(int& width, int& height, std::vector<uint8_t>& rgba, int maxSide) {
    const int w = width, h = height;
    if (w <= maxSide && h <= maxSide) return;
    const double scale = static_cast<double>(maxSide) / static_cast<double>(std::max(w, h));
    const int dw = std::clamp(static_cast<int>(std::lround(w * scale)), 1, maxSide);
    const int dh = std::clamp(static_cast<int>(std::lround(h * scale)), 1, maxSide);
    std::vector<int> xFrom(static_cast<size_t>(dw) + 1);
    for (int x = 0; x <= dw; ++x) xFrom[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * w / dw);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    for (int y = 0; y < dh; ++y) {
        const int y0 = static_cast<int>(static_cast<int64_t>(y) * h / dh);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / dh));
        for (int x = 0; x < dw; ++x) {
            const int x0 = xFrom[static_cast<size_t>(x)];
            const int x1 = std::max(x0 + 1, xFrom[static_cast<size_t>(x) + 1]);
            uint64_t weighted[3] = {0, 0, 0}, plain[3] = {0, 0, 0}, alpha = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = &rgba[(static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(x0)) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += static_cast<uint64_t>(p[c]) * p[3];
                        plain[c] += p[c];
                    }
                    alpha += p[3];
                }
            }
            const uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            uint8_t* q = &out[(static_cast<size_t>(y) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(alpha > 0 ? (weighted[c] + alpha / 2) / alpha : (plain[c] + n / 2) / n);
            q[3] = static_cast<uint8_t>((alpha + n / 2) / n);
        }
    }
    rgba = std::move(out);
    width = dw;
    height = dh;
}

namespace {

// A picture file is read whole; one this large is no picture of this game.
constexpr std::streamoff maxImageFileBytes = std::streamoff{256} << 20;

// Decodes without logging: a failure's warning is handed back, since this runs on
// the decoding workers too and the log line belongs to the thread that asked.
bool decodeFileQuietly(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba, std::string& warning) {
    std::vector<char> bytes;
    bool readOk = false;
    try {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (in && size >= 0 && size <= maxImageFileBytes) {
            bytes.resize(static_cast<size_t>(size));
            in.seekg(0);
            readOk = bytes.empty() || static_cast<bool>(in.read(bytes.data(), size));
        }
    } catch (const std::exception&) {
        readOk = false;
    }
    if (!readOk) {
        warning = "Textur nicht lesbar: " + path;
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
    } catch (const std::exception&) {
        decoded = false;
    }
    if (!decoded) warning = failure + path;
    return decoded;
}

// ---- Decoding workers
//
// Pictures are decoded off the main thread by a few workers; the main thread
// makes the textures from their results (GL belongs to it). Decoding a big PNG
// or a large SVG drawing takes seconds, and frames must keep coming meanwhile.

constexpr int kDecodeWorkers = 2;
// Pictures decoding or decoded and waiting for their texture, at most: each may
// hold up to 256 MB of pixels.
constexpr size_t kDecodesHeld = kTextureDecodesHeld;

struct DecodeJob {
    std::string key;
    std::string file;
    bool repeat = false;
    uint64_t generation = 0;
};

struct DecodeResult {
    std::string key;
    bool repeat = false;
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::string warning;
    uint64_t generation = 0;
};

class DecodePool {
public:
    // Never destroyed: a worker may still be decoding while the process exits.
    static DecodePool& get() {
        static DecodePool* pool = new DecodePool;
        return *pool;
    }

    void submit(DecodeJob job) {
        std::lock_guard<std::mutex> lock(mutex_);
        job.generation = generation_;
        queue_.push_back(std::move(job));
        while (started_ < kDecodeWorkers && started_ < static_cast<int>(queue_.size()) + busy_) {
            try {
                std::thread([this] { work(); }).detach();
                ++started_;
            } catch (const std::exception&) {
                break;  // the ones running take the queue on
            }
        }
        changed_.notify_one();
    }

    // The oldest finished result. Its pixels still count as held until
    // released() says that the main thread is done with them.
    std::optional<DecodeResult> takeOne() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_.empty()) return std::nullopt;
        DecodeResult r = std::move(done_.front());
        done_.pop_front();
        ++handedOut_;
        return r;
    }

    void released() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handedOut_ > 0) --handedOut_;
        changed_.notify_all();
    }

    size_t holdingPixels() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(busy_) + done_.size() + handedOut_;
    }

    // Forgets queued jobs, finished results and the ones handed out (the main
    // thread drops those at the same time); results of running ones are dropped when they come.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        queue_.clear();
        done_.clear();
        handedOut_ = 0;
        changed_.notify_all();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return !queue_.empty() && done_.size() + static_cast<size_t>(busy_) + handedOut_ < kDecodesHeld;
            });
            DecodeJob job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            DecodeResult result;
            result.key = job.key;
            result.repeat = job.repeat;
            result.generation = job.generation;
            try {
                result.ok = decodeTexturePicture(job.file, result.width, result.height, result.rgba, result.warning);
            } catch (...) {
                result.ok = false;
                result.rgba.clear();
                result.rgba.shrink_to_fit();
            }
            if (!result.ok && result.warning.empty()) result.warning = "Bild-Decode fehlgeschlagen: " + job.file;
            lock.lock();
            --busy_;
            if (result.generation == generation_) done_.push_back(std::move(result));
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodeJob> queue_;
    std::deque<DecodeResult> done_;
    int busy_ = 0;
    size_t handedOut_ = 0;
    int started_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace

bool decodeImageFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    std::string warning;
    if (decodeFileQuietly(path, width, height, rgba, warning)) return true;
    logWarn(warning);
    return false;
}

bool decodeTexturePicture(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                          std::string& warning) {
    if (!decodeFileQuietly(path, width, height, rgba, warning)) return false;
    shrinkPictureToFit(width, height, rgba, kTextureMaxSide);
    return true;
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
    if (!mainthread::check("decodeImageAsset")) return -1;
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

namespace {

// A decoded picture on its way into a texture, a band of rows per frame: an
// OpenGL texture, or one the backend made empty.
struct Upload {
    DecodeResult picture;
    int rowsDone = 0;
    bool started = false;
    GLuint glName = 0;
    uint64_t handle = 0;
    ImTextureID id = nullptr;
};

std::optional<Upload>& currentUpload() {
    static std::optional<Upload> upload;
    return upload;
}

// Makes the cache entry of a picture that is done (or failed) and lets the workers go on.
void settlePicture(const std::string& key, const UiTexture& tex) {
    Cache& c = cache();
    c.decoding.erase(key);
    c.entries.emplace(key, tex);
    DecodePool::get().released();
}

bool backendTakesBands(const TextureBackend* backend) { return backend && backend->createEmpty && backend->writeRows; }

// The texture the bands go into; false when the backend could not make it.
bool startBands(Upload& up) {
    const DecodeResult& r = up.picture;
    up.started = true;
    if (const TextureBackend* backend = cache().backend) {
        up.handle = backend->createEmpty(r.width, r.height, &up.id);
        return up.handle != 0;
    }
    glGenTextures(1, &up.glName);
    glBindTexture(GL_TEXTURE_2D, up.glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = r.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, r.width, r.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    up.id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(up.glName));
    return true;
}

void writeBand(Upload& up, int rows) {
    const DecodeResult& r = up.picture;
    const uint8_t* band = r.rgba.data() + static_cast<size_t>(up.rowsDone) * static_cast<size_t>(r.width) * 4;
    if (up.handle != 0) {
        cache().backend->writeRows(up.handle, band, up.rowsDone, rows);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, up.glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, up.rowsDone, r.width, rows, GL_RGBA, GL_UNSIGNED_BYTE, band);
}

// Uploads what this frame's budget allows of the picture; true once it is a texture.
bool advanceUpload(Upload& up, size_t& budgetLeft) {
    Cache& c = cache();
    DecodeResult& r = up.picture;
    const size_t bytes = r.rgba.size();
    if (c.backend && !backendTakesBands(c.backend)) {
        // Whole pictures only: one over the budget goes only as the first of a frame.
        if (bytes > budgetLeft && c.uploadedThisFrame > 0) return false;
        const UiTexture tex = createTexture(r.rgba.data(), r.width, r.height, r.repeat);
        budgetLeft -= std::min(budgetLeft, bytes);
        c.uploadedThisFrame += bytes;
        settlePicture(r.key, tex);
        return true;
    }
    if (!up.started && !startBands(up)) {
        settlePicture(r.key, UiTexture{});
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(r.width) * 4;
    while (up.rowsDone < r.height) {
        const size_t rows = std::min(static_cast<size_t>(r.height - up.rowsDone), budgetLeft / rowBytes);
        if (rows == 0) return false;
        writeBand(up, static_cast<int>(rows));
        up.rowsDone += static_cast<int>(rows);
        budgetLeft -= rows * rowBytes;
        c.uploadedThisFrame += rows * rowBytes;
    }
    UiTexture tex;
    tex.glName = up.glName;
    tex.backendHandle = up.handle;
    tex.width = r.width;
    tex.height = r.height;
    tex.id = up.id;
    settlePicture(r.key, tex);
    return true;
}

// Makes textures of the pictures the workers have finished, within this frame's budget.
void takeDecodedPictures() {
    Cache& c = cache();
    if (c.decoding.empty()) return;
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    if (frame < 0 || frame != c.budgetFrame) {
        c.budgetFrame = frame;
        c.budgetLeft = kTextureUploadBytesPerFrame;
        c.uploadedThisFrame = 0;
    }
    // Outside a user interface frame (tests, tools) there is no frame to keep smooth.
    size_t unlimited = SIZE_MAX;
    size_t& budget = frame < 0 ? unlimited : c.budgetLeft;
    std::optional<Upload>& upload = currentUpload();
    for (;;) {
        if (!upload) {
            std::optional<DecodeResult> r = DecodePool::get().takeOne();
            if (!r) return;
            if (!c.decoding.count(r->key)) {  // cleared meanwhile
                DecodePool::get().released();
                continue;
            }
            if (!r->ok) {
                logWarn(r->warning);
                settlePicture(r->key, UiTexture{});
                continue;
            }
            upload = Upload{std::move(*r)};
        }
        if (!advanceUpload(*upload, budget)) return;
        upload.reset();
    }
}

}  // namespace

const UiTexture& loadTexture(const std::string& path, bool repeat) {
    Cache& c = cache();
    takeDecodedPictures();
    // The hit path runs for every image of every frame: no key is built for it.
    std::string repeatKey;
    if (repeat) repeatKey = path + "#r";
    const std::string& key = repeat ? repeatKey : path;
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    if (c.decoding.count(key)) return emptyTexture();

    std::string local;
    switch (assets::request(path, local)) {
    case assets::Code::Pending: return emptyTexture();
    case assets::Code::Missing: break;
    case assets::Code::Available:
        // Decoded by a worker; until its texture is made the picture draws as nothing, as while it downloads.
        c.decoding.insert(key);
        DecodePool::get().submit(DecodeJob{key, local, repeat, 0});
        return emptyTexture();
    }
    return c.entries.emplace(key, UiTexture{}).first->second;
}

size_t textureDecodesInFlight() { return cache().decoding.size(); }

size_t textureDecodesHoldingPixels() { return DecodePool::get().holdingPixels(); }

size_t textureBytesUploadedThisFrame() {
    const Cache& c = cache();
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    return frame >= 0 && frame == c.budgetFrame ? c.uploadedThisFrame : 0;
}

bool textureSettled(const std::string& path, bool repeat) {
    takeDecodedPictures();
    return cache().entries.count(repeat ? path + "#r" : path) != 0;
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
    DecodePool::get().clear();
    c.decoding.clear();
    if (std::optional<Upload>& upload = currentUpload()) {
        destroyTexture(upload->handle, upload->glName);
        upload.reset();
    }
    for (const auto& [key, tex] : c.entries) destroyTexture(tex.backendHandle, tex.glName);
    for (const Retired& r : c.retired) destroyTexture(r.backendHandle, r.glName);
    c.entries.clear();
    c.retired.clear();
    // A new user interface context counts its frames from 0 again.
    c.budgetFrame = -1;
    c.budgetLeft = 0;
    c.uploadedThisFrame = 0;
}
