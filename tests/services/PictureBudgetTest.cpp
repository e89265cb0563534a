// Large pictures: scaled down on the decoding worker past the largest side the
// user interface needs, and made into textures within the per-frame upload
// budget, in bands of rows over as many frames as they need.
#include "services/TextureCache.h"

#include "tests/support/BandedPictures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using testing_support::GlContext;
using testing_support::TempDir;

namespace {

std::string writeFastPng(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
    const std::string path = dir.file(name);
    stbi_write_png_compression_level = 1;
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
}

struct Made {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
std::vector<Made> made;

uint64_t recordMade(const uint8_t* rgba, int w, int h, ImTextureID* outId) {
    made.push_back({w, h, std::vector<uint8_t>(rgba, rgba + static_cast<size_t>(w) * h * 4)});
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(made.size()));
    return made.size();
}
void ignoreDestroy(uint64_t) {}
const TextureBackend madeBackend{recordMade, ignoreDestroy};

class LargePictures : public ::testing::Test {
protected:
    void SetUp() override {
        made.clear();
        setTextureBackend(&madeBackend);
    }
    void TearDown() override {
        clearTextureCache();
        setTextureBackend(nullptr);
    }
    TempDir dir;
};

// RGBA of one pixel of a made picture.
std::vector<uint8_t> pixelOf(const Made& m, int x, int y) {
    const auto at = m.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * m.width + x) * 4;
    return std::vector<uint8_t>(at, at + 4);
}

TEST_F(LargePictures, APictureOverTheLargestSideIsScaledDownInProportion) {
    struct Case {
        const char* name;
        int w, h;
        int wantW, wantH;
    };
    const Case cases[] = {
        {"wide", 6000, 30, kTextureMaxSide, 20},
        {"tall", 30, 6000, 20, kTextureMaxSide},
        {"just over", kTextureMaxSide + 1, 3, kTextureMaxSide, 3},
        {"a thin line", 8000, 1, kTextureMaxSide, 1},
        {"at the largest side", kTextureMaxSide, 10, kTextureMaxSide, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        // The left (or upper) half red, the other half blue.
        std::vector<uint8_t> rgba(static_cast<size_t>(c.w) * c.h * 4);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool first = c.w >= c.h ? x < c.w / 2 : y < c.h / 2;
                uint8_t* p = &rgba[(static_cast<size_t>(y) * c.w + x) * 4];
                p[0] = first ? 255 : 0;
                p[1] = 0;
                p[2] = first ? 0 : 255;
                p[3] = 255;
            }
        const std::string path = writeFastPng(dir, std::string(c.name) + ".png", rgba, c.w, c.h);
        const UiTexture& tex = testing_support::waitForTexture(path);
        ASSERT_NE(tex.id, nullptr);
        EXPECT_EQ(tex.width, c.wantW);
        EXPECT_EQ(tex.height, c.wantH);
        ASSERT_EQ(made.size(), 1u);
        const Made& m = made[0];
        ASSERT_EQ(m.width, c.wantW);
        ASSERT_EQ(m.height, c.wantH);
        const bool wide = c.w >= c.h;
        EXPECT_EQ(pixelOf(m, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(pixelOf(m, wide ? m.width / 4 : 0, wide ? 0 : m.height / 4), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(pixelOf(m, wide ? m.width * 3 / 4 : 0, wide ? 0 : m.height * 3 / 4), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(pixelOf(m, m.width - 1, m.height - 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    }
}

// Halving columns of opaque red beside fully transparent green: the colour of
// the transparent pixels does not bleed into the result, only their alpha does.
TEST_F(LargePictures, TransparentPixelsLendNoColourWhenScaledDown) {
    const int w = 2 * kTextureMaxSide, h = 2;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool red = x % 2 == 0;
            p[0] = red ? 255 : 0;
            p[1] = red ? 0 : 255;
            p[2] = 0;
            p[3] = red ? 255 : 0;
        }
    const std::string path = writeFastPng(dir, "stripes.png", rgba, w, h);
    const UiTexture& tex = testing_support::waitForTexture(path);
    ASSERT_EQ(tex.width, kTextureMaxSide);
    ASSERT_EQ(tex.height, 1);
    ASSERT_EQ(made.size(), 1u);
    for (int x : {0, 1, kTextureMaxSide / 2, kTextureMaxSide - 1})
        EXPECT_EQ(pixelOf(made[0], x, 0), (std::vector<uint8_t>{255, 0, 0, 128})) << x;
}

// Frames keep coming while large pictures arrive: no frame makes more than the
// budget of texture bytes, and in the end every picture is whole, its bands in place.
TEST(PictureUploadBudget, EveryFrameStaysWithinTheBudgetAndEveryPictureArrivesWhole) {
    GlContext gl{64, 64, true};
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct Clear {
        ~Clear() { clearTextureCache(); }
    } clear;
    TempDir dir;
    testing_support::BandedPictures pictures;
    ASSERT_TRUE(pictures.write(dir));
    const std::vector<std::string>& paths = pictures.paths;
    const testing_support::FrameUploads uploads = testing_support::framesUntilTextures(paths, [&](const auto& ask) {
        gl.beginFrame();
        ask();
        gl.endFrame();
    });
    ASSERT_TRUE(uploads.allSettled) << "not every picture became a texture in time";
    EXPECT_LE(uploads.most, kTextureUploadBytesPerFrame);
    EXPECT_EQ(uploads.total, pictures.bytes()) << "every byte uploaded once";

    for (const std::string& p : paths) {
        const UiTexture& tex = loadTexture(p);
        ASSERT_NE(tex.glName, 0u) << p;
        const bool isSmall = p == paths.back();
        EXPECT_EQ(tex.width, isSmall ? 2 : pictures.width) << p;
        EXPECT_EQ(tex.height, isSmall ? 1 : pictures.height) << p;
        std::vector<uint8_t> back(static_cast<size_t>(tex.width) * tex.height * 4);
        glBindTexture(GL_TEXTURE_2D, tex.glName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_TRUE(back == (isSmall ? pictures.small : pictures.rgba)) << p << ": the texture differs from the picture";
    }
}

// A user interface context counts its frames from 0 again: a cleared cache must
// not hold the budget its predecessor spent in a frame of the same number.
TEST_F(LargePictures, AClearedCacheStartsTheFrameBudgetAfresh) {
    ImGuiContext* context = ImGui::CreateContext();
    struct Destroy {
        ImGuiContext* c;
        ~Destroy() { ImGui::DestroyContext(c); }
    } destroy{context};
    // Two of these do not fit one frame's budget; no frame is drawn, so the budget stays spent.
    const int side = 1600;
    static_assert(std::size_t{side} * side * 4 * 2 > kTextureUploadBytesPerFrame);
    const std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 200);
    const std::string first = writeFastPng(dir, "first.png", rgba, side, side);
    const std::string second = writeFastPng(dir, "second.png", rgba, side, side);
    auto settles = [](const std::string& path) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!textureSettled(path)) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            loadTexture(path);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    ASSERT_TRUE(settles(first));
    clearTextureCache();
    ImGui::DestroyContext(context);
    destroy.c = ImGui::CreateContext();
    EXPECT_TRUE(settles(second)) << "the second picture waits for a frame that never comes";
    EXPECT_EQ(made.size(), 2u);
}

}  // namespace
