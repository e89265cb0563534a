/*
 * Opens one scalable face at construction, then for each character renders a rotated coverage
 * bitmap and blends it into the caller's pixels. drawChar checks its arguments before it takes the
 * lock, splits the turned origin into whole pixels and a fraction, and lets FreeType apply the
 * rotation and the fraction. The whole pixels come back in when the bitmap is placed. Calls share
 * the face's size, transform and glyph slot.
 */
#include "services/GlyphPainter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Sizes and positions come from server drawings: beyond these nothing sensible is drawn.
constexpr int kMaxPixelHeight = 2048;
// Also keeps the turned origin under about 4 million pixels, so the later casts to int fit.
constexpr float kMaxCoordinate = 1.0e6f;

}  // namespace

struct GlyphPainter::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    std::mutex mutex;  // FreeType faces are not safe for concurrent use
};

GlyphPainter::GlyphPainter(const std::vector<std::string>& fontFiles) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->library = nullptr;
        return;
    }
    for (const std::string& path : fontFiles) {
        FT_Face face = nullptr;
        if (FT_New_Face(impl_->library, path.c_str(), 0, &face) != 0) continue;
        // Bitmap-only faces have fixed sizes and no outlines to turn, so the next file is tried.
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            continue;
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        impl_->face = face;
        impl_->file = path;
        break;
    }
}

GlyphPainter::~GlyphPainter() {
    // The face goes first: FT_Done_FreeType also frees the library's faces, and the pointer would
    // dangle.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool GlyphPainter::ok() const { return impl_->face != nullptr; }

const std::string& GlyphPainter::fontFile() const { return impl_->file; }

bool GlyphPainter::drawChar(uint32_t codepoint, float x, float y, float pivotX, float pivotY, int pixelHeight,
                            float angle, GlyphColour colour, uint8_t* rgba, int width, int height,
                            std::size_t bufferSize) const {
    if (!impl_->face || !rgba || width <= 0 || height <= 0) return false;
    // Dividing avoids the overflow that width * height * 4 could hit: 399 bytes at width 10 give 9
    // rows, too few for height 10.
    if (bufferSize / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) return false;
    if (pixelHeight < 1 || pixelHeight > kMaxPixelHeight) return false;
    // NaN passes the range comparison, hence the separate finite test.
    for (float v : {x, y, pivotX, pivotY, angle})
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;

    // The origin turned about the pivot, counter-clockwise as seen on a y-down screen.
    const float c = std::cos(angle), s = std::sin(angle);
    const float ox = pivotX + (x - pivotX) * c + (y - pivotY) * s;
    const float oy = pivotY - (x - pivotX) * s + (y - pivotY) * c;
    const float baseX = std::floor(ox), baseY = std::floor(oy);

    // Held until return, because the bitmap read below lives in the face's glyph slot and the next
    // load overwrites it.
    std::lock_guard lock(impl_->mutex);
    FT_Face face = impl_->face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;
    // FreeType's y axis points up: the same turn reads the same there.
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(std::lround(c * 65536.0f));
    matrix.xy = static_cast<FT_Fixed>(std::lround(-s * 65536.0f));
    matrix.yx = static_cast<FT_Fixed>(std::lround(s * 65536.0f));
    matrix.yy = static_cast<FT_Fixed>(std::lround(c * 65536.0f));
    FT_Vector delta;
    // In 1/64 pixels, y negated for FreeType's upward axis: an origin of (12.25, 7.25) leaves (16,
    // -16) here and (12, 7) for placement.
    delta.x = static_cast<FT_Pos>(std::lround((ox - baseX) * 64.0f));
    delta.y = static_cast<FT_Pos>(-std::lround((oy - baseY) * 64.0f));
    FT_Set_Transform(face, &matrix, &delta);
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    // Index 0 is the face's missing-glyph box, which counts as a failure instead of being drawn.
    const bool loaded = index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
                        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
    // Reset before either exit, so the shared face keeps no rotation.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) return false;

    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return false;
    const int left = static_cast<int>(baseX) + face->glyph->bitmap_left;
    const int top = static_cast<int>(baseY) - face->glyph->bitmap_top;
    const int rows = static_cast<int>(bitmap.rows);
    const int cols = static_cast<int>(bitmap.width);
    const int grays = std::max(1, bitmap.num_grays - 1);
    const uint8_t target[3] = {colour.r, colour.g, colour.b};
    for (int j = 0; j < rows; ++j) {
        const int py = top + j;
        if (py < 0 || py >= height) continue;
        // With a negative pitch the buffer starts at the bottom row, so lines are counted from the
        // end.
        const unsigned char* line =
            bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(j) * bitmap.pitch
                              : bitmap.buffer + static_cast<std::ptrdiff_t>(rows - 1 - j) * -bitmap.pitch;
        for (int i = 0; i < cols; ++i) {
            const int px = left + i;
            if (px < 0 || px >= width) continue;
            const int coverage = line[i];
            if (coverage == 0) continue;
            uint8_t* p = rgba + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 4;
            for (int k = 0; k < 3; ++k) {
                const int from = p[k];
                // Integer division truncates towards zero, so half the divisor is added with the
                // sign of the change. With 255 as divisor, 100 towards 200 at coverage 130 gives
                // 13127 / 255 = 51, so 151; 200 towards 100 gives 149.
                p[k] = static_cast<uint8_t>(from + ((target[k] - from) * coverage + (target[k] > from ? grays / 2 : -grays / 2)) / grays);
            }
        }
    }
    return true;
}
