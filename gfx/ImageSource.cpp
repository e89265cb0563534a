// Model images: from a buffer view or a file beside the model, as WebP, a
// common raster format or SVG text.
#include "gfx/CpuModel.h"
#include "gfx/Gltf.h"
#include "gfx/GltfImport.h"
#include "services/Svg.h"
#include "services/TextureCache.h"

#include <cstring>

namespace gfx {

namespace {

// Only the PNG test looks at size; the others read up to four bytes regardless, so the caller must
// have checked the length first.
bool isRaster(const uint8_t* b, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return (size >= 8 && std::memcmp(b, png, 8) == 0) || (b[0] == 0xFF && b[1] == 0xD8) || std::memcmp(b, "GIF8", 4) == 0 ||
           std::memcmp(b, "BM", 2) == 0;
}

// The first byte after a UTF-8 byte-order mark and blanks, or 0 at the end.
uint8_t firstMark(const uint8_t* b, size_t size) {
    size_t at = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    while (at < size && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
    return at < size ? b[at] : 0;
}

bool fill(int width, int height, std::vector<uint8_t>& rgba, Image& out) {
    // Tested before anything is written, so a failure leaves out as it was; on success rgba is
    // moved from, and pixels matches the dimensions exactly.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(rgba);
    return true;
}

}  // namespace

bool decodeImageBytes(const uint8_t* bytes, size_t size, Image& out) {
    // Twelve bytes cover the longest signature read below: "RIFF" at 0 and "WEBP" at 8 to 11.
    if (!bytes || size <= 11) return false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return decodeWebpBytes(bytes, size, width, height, rgba) && fill(width, height, rgba, out);
    // Text counts as SVG by its first visible character alone, so an XML declaration or a comment
    // may come before the svg element.
    if (!isRaster(bytes, size) && firstMark(bytes, size) == '<')
        return rasterizeSvg(reinterpret_cast<const char*>(bytes), size, 1024, width, height, rgba) &&
               fill(width, height, rgba, out);
    // The leading :: is needed because the function of the same name in this namespace hides the
    // global decoder.
    return ::decodeImageBytes(bytes, size, width, height, rgba) && fill(width, height, rgba, out);
}

bool loadImageSource(const gltf::Document& doc, const gltf::Image& image, const std::string& baseDirectory,
                     const std::string& assetRoot, Image& out) {
    // A buffer view takes precedence over a URI; its data stays null until loadBuffers has run.
    if (image.view >= 0) {
        const gltf::BufferView& view = doc.views[static_cast<size_t>(image.view)];
        return view.data && decodeImageBytes(view.data, view.length, out);
    }
    if (image.uri.empty() || image.uri.rfind("data:", 0) == 0) return false;  // embedded images are not decoded
    const std::string path = gltf::resolveUri(image.uri, baseDirectory, assetRoot);
    std::vector<uint8_t> bytes;
    // An empty path means resolveUri refused the URI, and the chain stops before any file is
    // opened.
    return !path.empty() && readFileBytes(path, bytes) && decodeImageBytes(bytes.data(), bytes.size(), out);
}

}  // namespace gfx
