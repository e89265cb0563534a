// The login screen's animated background and its blade editor: the generator,
// blood drops and pool, breaking stones, the impact sound, the blade file and
// the editor, on headless ImGui frames over the stand-in's generated pictures;
// and one real frame after a minute of animation read back from the GPU.
#include "frontend/LoginBackground.h"
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"
#include "services/TextureCache.h"
#include "tests/standin/StandIn.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing_support::HeadlessImGui;
using testing_support::TempDir;

namespace {

constexpr float W = 1920.0f;
constexpr float H = 1080.0f;
constexpr int kF8 = 297;  // GLFW's key code, as the client's backend fills io.KeysDown
constexpr int kF7 = 296;

const std::string kFixtureImages = std::string(VLM_STANDIN_FIXTURES) + "/public/assets/images";
const std::string kFixtureSound = std::string(VLM_STANDIN_FIXTURES) + "/public/assets/audio/stein.mp3";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool hasRgb(ImU32 col, int r, int g, int b) {
    return static_cast<int>(col & 0xFF) == r && static_cast<int>((col >> 8) & 0xFF) == g &&
           static_cast<int>((col >> 16) & 0xFF) == b && (col >> 24) > 0;
}

// Vertices of the background list in one colour (any alpha above 0).
std::vector<ImVec2> backgroundVertices(int r, int g, int b) {
    std::vector<ImVec2> out;
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ImDrawVert& v : dl->VtxBuffer)
        if (hasRgb(v.col, r, g, b)) out.push_back(v.pos);
    return out;
}

ImVec2 centroid(const std::vector<ImVec2>& pts) {
    ImVec2 c(0, 0);
    for (const ImVec2& p : pts) {
        c.x += p.x;
        c.y += p.y;
    }
    const float n = static_cast<float>(std::max<std::size_t>(pts.size(), 1));
    return ImVec2(c.x / n, c.y / n);
}

// Centres of the textured quads drawn with a texture on the background list.
std::vector<ImVec2> quadsWithTexture(ImTextureID id) {
    std::vector<ImVec2> out;
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        if (cmd.TextureId != id) continue;
        for (unsigned int e = 0; e + 6 <= cmd.ElemCount; e += 6) {
            ImVec2 sum(0, 0);
            for (unsigned int k = 0; k < 6; ++k) {
                const ImVec2 p = dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + e + k)])].pos;
                sum.x += p.x / 6.0f;
                sum.y += p.y / 6.0f;
            }
            out.push_back(sum);
        }
    }
    return out;
}

// Where the picture lies at 1920x1080 and UI scale 1, worked out from the
// texture's size; a fraction pair maps to a pixel on it.
struct Picture {
    float left, top, dw, dh;
    ImVec2 at(float fx, float fy) const { return ImVec2(left + dw * fx, top + dh * fy); }
};

class LoginBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (base.path() / "data").c_str(), 1);
        fs::create_directories(base.path() / "public/assets");
        fs::copy(kFixtureImages, base.path() / "public/assets/images", fs::copy_options::recursive);
        config.public_root = (base.path() / "public").string();
        // Nothing to download from: whatever is not in the tree is missing.
        assets::configure("", "", "");
        setTextureBackend(&testing_support::fakeTextureBackend);
        app = std::make_unique<App>(config);
        screen = std::make_unique<LoginScreen>(*app);
    }
    void TearDown() override {
        screen.reset();
        app.reset();
        clearTextureCache();
        setTextureBackend(nullptr);
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }

    Picture picture() const {
        const UiTexture& bg = loadTexture(config.public_root + "/assets/images/bg_login.webp");
        const float scale = 0.78f * std::max(W / static_cast<float>(bg.width), H / static_cast<float>(bg.height));
        const float dw = static_cast<float>(bg.width) * scale, dh = static_cast<float>(bg.height) * scale;
        return {W / 2 - dw / 2, H / 2 - dh / 2 - 2.0f, dw, dh};
    }

    void step(LoginScreen& s, float dt) {
        ui.frame([&] { s.drawBackground(dt, W, H); });
    }
    void editorFrame() {
        ui.frame([&] { screen->drawBladeEditor(W, H); });
    }
    std::string bladePath() const { return config.public_root + "/assets/images/login_blade.json"; }

    TempDir base;
    std::string savedXdg;
    HeadlessImGui ui{ImVec2(W, H)};
    ClientConfig config;
    std::unique_ptr<App> app;
    std::unique_ptr<LoginScreen> screen;
};

// ---- The generator and the frame step

TEST(LoginBackgroundRandom, FollowsTheScreensSequenceFromStateOne) {
    // state' = state * 1664525 + 1013904223 mod 2^32; the value is state' >> 8 over 2^24.
    const struct {
        uint32_t state;
        float value;
    } expected[] = {
        {1015568748u, 3967065.0f / 16777216.0f},
        {1586005467u, 6195333.0f / 16777216.0f},
        {2165703038u, 8459777.0f / 16777216.0f},
        {3027450565u, 11825978.0f / 16777216.0f},
    };
    uint32_t state = 1;
    for (const auto& e : expected) {
        EXPECT_EQ(loginbg::nextRandom(state), e.value);
        EXPECT_EQ(state, e.state);
    }
    uint32_t high = 0xFFFFFFFFu;
    const float v = loginbg::nextRandom(high);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST_F(LoginBackgroundTest, FrameTimesOutsideTheRangeAdvanceLikeOneSixtiethOfASecond) {
    App otherApp(config);
    LoginScreen reference(otherApp);
    for (int i = 0; i < 90; ++i) step(reference, 0.016f);
    ASSERT_FALSE(reference.particles.empty());
    for (const float dt : {0.5f, 0.0f, -0.2f}) {
        SCOPED_TRACE(dt);
        LoginScreen odd(otherApp);
        for (int i = 0; i < 90; ++i) step(odd, dt);
        EXPECT_EQ(odd.rngState, reference.rngState);
        EXPECT_FLOAT_EQ(odd.dropTimer, reference.dropTimer);
        EXPECT_FLOAT_EQ(odd.pieceTimer, reference.pieceTimer);
        ASSERT_EQ(odd.particles.size(), reference.particles.size());
        for (std::size_t k = 0; k < odd.particles.size(); ++k) {
            EXPECT_FLOAT_EQ(odd.particles[k].x, reference.particles[k].x);
            EXPECT_FLOAT_EQ(odd.particles[k].y, reference.particles[k].y);
        }
    }
    // The top of the range is taken as it is.
    LoginScreen slow(otherApp);
    step(slow, 0.1f);
    EXPECT_FLOAT_EQ(slow.pieceTimer, 0.1f);
    EXPECT_FLOAT_EQ(slow.dropTimer, 0.45f);
}

TEST_F(LoginBackgroundTest, NothingMovesWithoutThePicture) {
    ClientConfig bare;
    bare.public_root = (base.path() / "empty").string();
    App bareApp(bare);
    LoginScreen bareScreen(bareApp);
    for (int i = 0; i < 60; ++i) step(bareScreen, 0.05f);
    EXPECT_TRUE(bareScreen.particles.empty());
    EXPECT_EQ(bareScreen.rngState, 1u);
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
    // A window too small to draw in.
    for (int i = 0; i < 10; ++i) ui.frame([&] { screen->drawBackground(0.05f, 0.5f, H); });
    EXPECT_TRUE(screen->particles.empty());
}

// ---- Blood

TEST_F(LoginBackgroundTest, DropsLeaveTheTipFallAndEachLandingGrowsThePool) {
    const Picture pic = picture();
    const ImVec2 tip = pic.at(screen->tipX, screen->tipY);
    const ImVec2 pool = pic.at(screen->poolX, screen->poolY);

    // The drop that has fallen furthest.
    auto firstDrop = [&]() -> const BackgroundParticle* {
        const BackgroundParticle* lowest = nullptr;
        for (const BackgroundParticle& p : screen->particles)
            if (p.kind == 1 && (!lowest || p.y > lowest->y)) lowest = &p;
        return lowest;
    };
    int frames = 0;
    while (!firstDrop() && frames < 100) {
        step(*screen, 0.016f);
        ++frames;
    }
    ASSERT_NE(firstDrop(), nullptr);
    // 0.35 s are on the clock at the start; the drop comes once more than 0.72 s are.
    EXPECT_NEAR(static_cast<float>(frames) * 0.016f, 0.37f, 0.017f);
    EXPECT_NEAR(firstDrop()->x, tip.x, 1.5f);
    EXPECT_GT(firstDrop()->y, tip.y);
    EXPECT_LT(firstDrop()->y, tip.y + 3.0f);
    EXPECT_TRUE(backgroundVertices(155, 8, 10).empty()) << "no pool before a drop has landed";

    float lastY = firstDrop()->y;
    std::vector<float> growth;
    for (int i = 0; i < 6000 && screen->poolGrowth < 1.0f; ++i) {
        const float before = screen->poolGrowth;
        step(*screen, 0.016f);
        if (growth.empty() && screen->poolGrowth == before && firstDrop()) {
            EXPECT_GT(firstDrop()->y, lastY) << "the drop falls";
            lastY = firstDrop()->y;
        }
        for (const BackgroundParticle& p : screen->particles)
            if (p.kind == 1) {
                ASSERT_LT(p.y, pool.y) << "a drop that reached the pool is gone";
            }
        if (screen->poolGrowth != before) {
            growth.push_back(screen->poolGrowth);
            if (growth.size() == 1) {
                // The pool shows in this very frame, around its point.
                const std::vector<ImVec2> blobs = backgroundVertices(155, 8, 10);
                ASSERT_FALSE(blobs.empty());
                const ImVec2 c = centroid(blobs);
                EXPECT_NEAR(c.x, pool.x, 12.0f);
                EXPECT_NEAR(c.y, pool.y, 12.0f);
            }
        }
    }
    ASSERT_GE(growth.size(), 2u);
    EXPECT_FLOAT_EQ(growth[0], 0.28f);
    for (std::size_t k = 1; k < growth.size(); ++k) EXPECT_NEAR(growth[k] - growth[k - 1], k + 1 < growth.size() ? 0.05f : 0.02f, 1e-4f);
    EXPECT_EQ(growth.back(), 1.0f);
    for (int i = 0; i < 200; ++i) step(*screen, 0.05f);
    EXPECT_EQ(screen->poolGrowth, 1.0f);
}

TEST_F(LoginBackgroundTest, OneLandingGrowsThePoolByItsStep) {
    const struct {
        float before, after;
    } cases[] = {{0.0f, 0.28f}, {0.05f, 0.33f}, {0.0799f, 0.3599f}, {0.08f, 0.13f}, {0.5f, 0.55f}, {0.97f, 1.0f}, {1.0f, 1.0f}};
    const ImVec2 pool = picture().at(screen->poolX, screen->poolY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        App a(config);
        LoginScreen s(a);
        s.dropTimer = 0.0f;
        s.poolGrowth = c.before;
        BackgroundParticle drop;
        drop.kind = 1;
        drop.x = pool.x;
        drop.y = pool.y - 0.5f;
        drop.vy = 100.0f;
        drop.life = 9.0f;
        drop.size = 2.0f;
        s.particles.push_back(drop);
        step(s, 0.016f);
        EXPECT_NEAR(s.poolGrowth, c.after, 1e-5f);
        for (const BackgroundParticle& p : s.particles) EXPECT_NE(p.kind, 1);
    }
}

// ---- Stones

TEST_F(LoginBackgroundTest, EightStonesBreakOutThenNoneAndTheirHolesStay) {
    const Picture pic = picture();
    std::vector<float> startedAt;
    float t = 0.0f;
    int started = 0;
    while (t < 200.0f) {
        step(*screen, 0.05f);
        t += 0.05f;
        if (screen->piecesStarted != started) {
            started = screen->piecesStarted;
            startedAt.push_back(t);
            // The new stone cracks at its wall spot.
            const auto stone = std::find_if(screen->wallPieces.begin(), screen->wallPieces.end(),
                                            [&](const WallPiece& p) { return p.index == started - 1 && !p.falling; });
            ASSERT_NE(stone, screen->wallPieces.end());
            const loginbg::WallSpot& spot = loginbg::kWallSpots[started - 1];
            EXPECT_NEAR(stone->y, pic.at(spot.x, spot.y).y, 0.01f);
            EXPECT_NEAR(stone->x, pic.at(spot.x, spot.y).x, 1.7f);
        }
    }
    ASSERT_EQ(startedAt.size(), 8u);
    EXPECT_GE(startedAt[0], 10.0f);
    for (std::size_t k = 1; k < startedAt.size(); ++k) {
        EXPECT_GE(startedAt[k] - startedAt[k - 1], 10.0f - 0.06f);
        EXPECT_LE(startedAt[k] - startedAt[k - 1], 20.0f + 0.06f);
    }
    for (int i = 0; i < 1200; ++i) step(*screen, 0.05f);
    EXPECT_EQ(screen->piecesStarted, 8);
    EXPECT_TRUE(screen->wallPieces.empty());
    EXPECT_EQ(screen->fallenPieces, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(screen->pendingImpactSounds, 0) << "no sound file: the impacts are dropped";

    // Every hole is still drawn, at its spot.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const UiTexture& hole = loadTexture(config.public_root + "/" + loginbg::kWallSpots[i].hole);
        ASSERT_NE(hole.id, nullptr);
        const std::vector<ImVec2> quads = quadsWithTexture(hole.id);
        ASSERT_EQ(quads.size(), 1u);
        const ImVec2 spot = pic.at(loginbg::kWallSpots[i].x, loginbg::kWallSpots[i].y);
        EXPECT_NEAR(quads[0].x, spot.x, 0.5f);
        EXPECT_NEAR(quads[0].y, spot.y, 0.5f);
    }
}

TEST_F(LoginBackgroundTest, CrackingStoneFallsWithTwoChunksAndAsksForItsSound) {
    screen->nextPieceDelay = 1000.0f;
    const Picture pic = picture();
    WallPiece stone;
    stone.index = 3;
    const ImVec2 spot = pic.at(loginbg::kWallSpots[3].x, loginbg::kWallSpots[3].y);
    stone.x = spot.x;
    stone.y = spot.y;
    screen->wallPieces.push_back(stone);
    screen->pendingImpactSounds = 0;
    int frames = 0;
    while (!screen->wallPieces[0].falling && frames < 100) {
        step(*screen, 0.05f);
        ++frames;
    }
    EXPECT_NEAR(frames, 14, 1) << "0.7 s of cracking";
    ASSERT_EQ(screen->wallPieces.size(), 3u);
    EXPECT_EQ(screen->fallenPieces, std::vector<int32_t>{3});
    const WallPiece& falling = screen->wallPieces[0];
    EXPECT_GE(falling.vy, 6.0f);
    EXPECT_LT(falling.vy, 12.0f);
    for (int c = 1; c <= 2; ++c) {
        const WallPiece& chunk = screen->wallPieces[static_cast<std::size_t>(c)];
        EXPECT_TRUE(chunk.falling && chunk.chunk && !chunk.fragment);
        EXPECT_GE(chunk.scale, 0.28f);
        EXPECT_LT(chunk.scale, 0.40f);
        EXPECT_LT(chunk.vy, falling.vy - 2.0f + 1e-4f);
        EXPECT_EQ(chunk.index, 3);
    }
    // Missing sound file: the impact is dropped in the same frame.
    EXPECT_EQ(screen->pendingImpactSounds, 0);
}

TEST_F(LoginBackgroundTest, LandingBreaksIntoFragmentsAndShakesOnlyWhenTheLastShakeHasNearlyEnded) {
    const struct {
        bool chunk;
        float shakeTime;
        std::size_t fragments;
        float expectedTime, expectedStrength;
    } cases[] = {
        {false, 0.2f, 9, 0.2f, 3.0f},
        {true, 0.2f, 4, 0.2f, 3.0f},
        {false, 0.11f, 9, 0.52f, 8.0f},
        {true, 0.0f, 4, 0.52f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << ", shake " << c.shakeTime);
        App a(config);
        LoginScreen s(a);
        s.nextPieceDelay = 1000.0f;
        s.shakeTime = c.shakeTime;
        s.shakeStrength = 3.0f;
        WallPiece piece;
        piece.index = 2;
        piece.x = 600.0f;
        piece.y = 0.82f * H - 0.5f;
        piece.vy = 100.0f;
        piece.falling = true;
        piece.chunk = c.chunk;
        s.wallPieces.push_back(piece);
        step(s, 0.016f);
        EXPECT_FLOAT_EQ(s.shakeTime, c.expectedTime);
        EXPECT_FLOAT_EQ(s.shakeStrength, c.expectedStrength);
        ASSERT_EQ(s.wallPieces.size(), c.fragments);
        for (const WallPiece& f : s.wallPieces) {
            EXPECT_TRUE(f.falling && f.chunk && f.fragment);
            EXPECT_EQ(f.alpha, 1.0f);
            EXPECT_EQ(f.y, 0.82f * H - 2.0f);
            EXPECT_LT(f.vy, -16.0f + 1e-4f);
            EXPECT_GE(f.scale, 0.1f);
            EXPECT_LT(f.scale, 0.28f);
        }
        // Fragments fade out and never shake the picture again.
        s.shakeTime = 0.0f;
        for (int i = 0; i < 120 && !s.wallPieces.empty(); ++i) step(s, 0.016f);
        EXPECT_TRUE(s.wallPieces.empty());
        EXPECT_EQ(s.shakeTime, 0.0f);
    }
}

// ---- The impact sound

class LoginBackgroundSoundTest : public LoginBackgroundTest {
protected:
    void SetUp() override {
        LoginBackgroundTest::SetUp();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", base.file("capture.raw").c_str(), 1);
        sfx::setMuted(false);
        sfx::setSfxVolume(1.0f);
        screen->nextPieceDelay = 1000.0f;
    }
    void TearDown() override {
        sfx::shutdown();
        assets::configure("", "", "");
        LoginBackgroundTest::TearDown();
    }
};

TEST_F(LoginBackgroundSoundTest, AvailableSoundPlaysOncePerPendingImpact) {
    fs::create_directories(base.path() / "public/assets/audio");
    fs::copy_file(kFixtureSound, base.path() / "public/assets/audio/stein.mp3");
    screen->pendingImpactSounds = 2;
    step(*screen, 0.016f);
    EXPECT_EQ(screen->pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sfx::activeEffects() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sfx::shutdown();
    const std::string captured = readBytes(base.file("capture.raw"));
    EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](char b) { return b != 0; })) << "the sound reached the output";
}

TEST_F(LoginBackgroundSoundTest, DownloadingSoundWaitsAndAMissingOneIsDropped) {
    if (!Http::initialised()) Http::init();
    standin::Server server{VLM_STANDIN_FIXTURES};
    server.delay("/public/assets/audio/stein.mp3", std::chrono::milliseconds(400));
    ASSERT_TRUE(server.start(0));
    assets::configure(config.public_root, server.baseUrl() + "/public/", base.file("store"));

    screen->pendingImpactSounds = 1;
    step(*screen, 0.016f);
    EXPECT_EQ(screen->pendingImpactSounds, 1) << "kept while the file downloads";
    EXPECT_EQ(sfx::activeEffects(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen->pendingImpactSounds > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step(*screen, 0.016f);
    }
    EXPECT_EQ(screen->pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 1);
    sfx::shutdown();

    // No such file anywhere: the pending impacts are given up.
    assets::configure(config.public_root, "", "");
    fs::remove(base.path() / "store/assets/audio/stein.mp3");
    App a(config);
    LoginScreen s(a);
    s.nextPieceDelay = 1000.0f;
    s.pendingImpactSounds = 3;
    step(s, 0.016f);
    EXPECT_EQ(s.pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 0);
    assets::shutdown();
}

// ---- The blade file

TEST_F(LoginBackgroundTest, BladeFileIsReadOverTheDefaults) {
    const loginbg::BladePoints d;
    const struct {
        const char* what;
        const char* text;  // null: no file
        loginbg::BladePoints expected;
    } cases[] = {
        {"out of range and a string", R"({"tipX": 1.5, "poolY": "0.5"})", {d.hiltX, d.hiltY, 1.0f, d.tipY, d.poolX, 0.835f}},
        {"integers and a negative", R"({"hiltX": -2, "hiltY": 0, "poolX": 1})", {0.0f, 0.0f, d.tipX, d.tipY, 1.0f, d.poolY}},
        {"all six", R"({"hiltX": 0.1, "hiltY": 0.2, "tipX": 0.3, "tipY": 0.4, "poolX": 0.5, "poolY": 0.6, "x": 9})",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {"other types", R"({"tipY": true, "poolX": null, "hiltX": [0.2], "hiltY": 0.25})", {d.hiltX, 0.25f, d.tipX, d.tipY, d.poolX, d.poolY}},
        {"not an object", "[0.1, 0.2]", d},
        {"broken", R"({"tipX": 0.3,)", d},
        {"no file", nullptr, d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bladePath());
        if (c.text) std::ofstream(bladePath(), std::ios::binary) << c.text;
        App a(config);
        LoginScreen s(a);
        s.loadBlade();
        EXPECT_TRUE(s.bladeLoaded);
        EXPECT_EQ(s.hiltX, c.expected.hiltX);
        EXPECT_EQ(s.hiltY, c.expected.hiltY);
        EXPECT_EQ(s.tipX, c.expected.tipX);
        EXPECT_EQ(s.tipY, c.expected.tipY);
        EXPECT_EQ(s.poolX, c.expected.poolX);
        EXPECT_EQ(s.poolY, c.expected.poolY);
    }
}

TEST_F(LoginBackgroundTest, SavedBladeFileHasItsLayoutAndReadsBack) {
    // A fresh tree: the folders are made on the way.
    ClientConfig fresh;
    fresh.public_root = (base.path() / "fresh/public").string();
    App a(fresh);
    LoginScreen s(a);
    s.hiltX = 0.5f;
    s.hiltY = 0.25f;
    s.tipX = 0.443f;
    s.tipY = 0.75f;
    s.poolX = 0.0f;
    s.poolY = 1.0f;
    const std::string path = fresh.public_root + "/assets/images/login_blade.json";
    ui.frame([&] { s.saveBlade(); });
    ASSERT_TRUE(fs::exists(path));
    EXPECT_GE(s.bladeSavedAt, 0.0);
    // Keys in byte order, 2 blanks, CR LF, the float widened to double.
    const std::string expected = "{\r\n  \"hiltX\": 0.5,\r\n  \"hiltY\": 0.25,\r\n  \"poolX\": 0.0,\r\n  \"poolY\": 1.0,\r\n"
                                 "  \"tipX\": 0.4429999887943268,\r\n  \"tipY\": 0.75\r\n}";
    EXPECT_EQ(readBytes(path), expected);

    // Saving again replaces a longer file whole.
    std::ofstream(path, std::ios::binary) << std::string(500, ' ') << "{}";
    ui.frame([&] { s.saveBlade(); });
    EXPECT_EQ(readBytes(path), expected);

    LoginScreen back(a);
    back.loadBlade();
    EXPECT_EQ(back.hiltX, 0.5f);
    EXPECT_EQ(back.hiltY, 0.25f);
    EXPECT_EQ(back.tipX, 0.443f);
    EXPECT_EQ(back.tipY, 0.75f);
    EXPECT_EQ(back.poolX, 0.0f);
    EXPECT_EQ(back.poolY, 1.0f);
}

TEST_F(LoginBackgroundTest, UnwritableBladeFileLeavesTheSaveTimeAlone) {
    ClientConfig blocked;
    std::ofstream(base.file("blocker")) << "a file, not a folder";
    blocked.public_root = base.file("blocker");
    App a(blocked);
    LoginScreen s(a);
    ui.frame([&] { s.saveBlade(); });
    EXPECT_EQ(s.bladeSavedAt, -1.0);
}

// ---- The editor

TEST_F(LoginBackgroundTest, F8TogglesTheEditorAndHoldingItRepeats) {
    ImGuiIO& io = ImGui::GetIO();
    auto window = [] {
        ImGuiWindow* w = ImGui::FindWindowByName("##blade-edit");
        return (w && w->Active) ? w : nullptr;
    };
    editorFrame();
    EXPECT_FALSE(screen->bladeEditorOpen);
    io.KeysDown[kF7] = true;
    editorFrame();
    io.KeysDown[kF7] = false;
    editorFrame();
    EXPECT_FALSE(screen->bladeEditorOpen) << "another function key";

    io.KeysDown[kF8] = true;
    editorFrame();
    EXPECT_TRUE(screen->bladeEditorOpen);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->Pos.x, W - 230.0f);
    EXPECT_EQ(window()->Pos.y, 36.0f);
    EXPECT_EQ(window()->Size.x, 210.0f);
    EXPECT_EQ(window()->Size.y, 88.0f);
    EXPECT_TRUE(window()->Flags & ImGuiWindowFlags_NoTitleBar);
    io.KeysDown[kF8] = false;
    editorFrame();
    EXPECT_TRUE(screen->bladeEditorOpen);
    io.KeysDown[kF8] = true;
    editorFrame();
    io.KeysDown[kF8] = false;
    editorFrame();
    EXPECT_FALSE(screen->bladeEditorOpen);
    EXPECT_EQ(window(), nullptr);

    // Held down, the key repeats at ImGui's rate and each repeat toggles.
    int toggles = 0;
    bool last = screen->bladeEditorOpen;
    io.KeysDown[kF8] = true;
    for (int i = 0; i < 40; ++i) {
        editorFrame();
        if (screen->bladeEditorOpen != last) ++toggles;
        last = screen->bladeEditorOpen;
    }
    io.KeysDown[kF8] = false;
    editorFrame();
    EXPECT_GE(toggles, 3);
}

TEST_F(LoginBackgroundTest, DraggingAPointFollowsTheMouseWithinTheEdges) {
    screen->bladeEditorOpen = true;
    const Picture pic = picture();
    ImGuiIO& io = ImGui::GetIO();
    const struct {
        int point;
        ImVec2 to;
        float fx, fy;
    } cases[] = {
        {0, ImVec2(0.0f, 0.0f), 0.02f, 0.02f},
        {1, ImVec2(W - 1.0f, H - 1.0f), 0.98f, 0.98f},
        {2, pic.at(0.25f, 0.75f), 0.25f, 0.75f},
        {1, ImVec2(pic.left + pic.dw * 0.5f, H - 1.0f), 0.5f, 0.98f},
    };
    float* fields[3][2] = {{&screen->hiltX, &screen->hiltY}, {&screen->tipX, &screen->tipY}, {&screen->poolX, &screen->poolY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        const ImVec2 from = pic.at(*fields[c.point][0], *fields[c.point][1]);
        io.MousePos = ImVec2(from.x + 5.0f, from.y - 5.0f);
        io.MouseDown[0] = true;
        editorFrame();
        EXPECT_EQ(screen->dragPoint, c.point);
        io.MousePos = c.to;
        editorFrame();
        // ImGui floors the mouse position: within a pixel.
        EXPECT_NEAR(*fields[c.point][0], c.fx, 1.0f / pic.dw);
        EXPECT_NEAR(*fields[c.point][1], c.fy, 1.0f / pic.dh);
        io.MouseDown[0] = false;
        editorFrame();
        EXPECT_EQ(screen->dragPoint, -1);
        // Released: the point stays put when the mouse moves on.
        io.MousePos = ImVec2(10.0f, 10.0f);
        editorFrame();
        EXPECT_NEAR(*fields[c.point][0], c.fx, 1.0f / pic.dw);
    }

    // Two points within reach: the later one in hilt, tip, pool order is taken.
    screen->poolX = screen->tipX;
    screen->poolY = screen->tipY + 10.0f / pic.dh;
    const ImVec2 tip = pic.at(screen->tipX, screen->tipY);
    io.MousePos = ImVec2(tip.x, tip.y + 4.0f);
    io.MouseDown[0] = true;
    editorFrame();
    EXPECT_EQ(screen->dragPoint, 2);
    io.MouseDown[0] = false;
    editorFrame();
    // Too far from every point: nothing is taken.
    io.MousePos = ImVec2(tip.x + 30.0f, tip.y);
    io.MouseDown[0] = true;
    editorFrame();
    EXPECT_EQ(screen->dragPoint, -1);
    io.MouseDown[0] = false;
    editorFrame();
}

TEST_F(LoginBackgroundTest, SaveButtonWritesTheFileAndSaysSoForAWhile) {
    screen->bladeEditorOpen = true;
    screen->tipX = 0.25f;
    auto draw = [&] { screen->drawBladeEditor(W, H); };
    auto contentHeight = [] { return ImGui::FindWindowByName("##blade-edit")->ContentSize.y; };
    ui.frame(draw);
    ui.frame(draw);
    const float before = contentHeight();
    ASSERT_TRUE(ui.clickButton("##blade-edit", "Speichern", draw));
    EXPECT_GE(screen->bladeSavedAt, 0.0);
    ASSERT_TRUE(fs::exists(bladePath()));
    EXPECT_NE(readBytes(bladePath()).find("\"tipX\": 0.25,"), std::string::npos);
    ui.frame(draw);
    EXPECT_GT(contentHeight(), before) << "the saved note shows";
    for (int i = 0; i < 160; ++i) ui.frame(draw);  // 2.67 s at 60 frames a second
    EXPECT_EQ(contentHeight(), before) << "and goes again";
}

TEST_F(LoginBackgroundTest, EditorMarksTheThreePointsOnTheForegroundList) {
    screen->bladeEditorOpen = true;
    editorFrame();
    const Picture pic = picture();
    const ImDrawList* fg = ImGui::GetForegroundDrawList();
    auto near = [&](int r, int g, int b, ImVec2 at, float reach) {
        int hits = 0;
        for (const ImDrawVert& v : fg->VtxBuffer)
            if (hasRgb(v.col, r, g, b) && std::fabs(v.pos.x - at.x) <= reach && std::fabs(v.pos.y - at.y) <= reach) ++hits;
        return hits;
    };
    EXPECT_GT(near(240, 210, 120, pic.at(screen->hiltX, screen->hiltY), 13.0f), 0);
    EXPECT_GT(near(220, 40, 40, pic.at(screen->tipX, screen->tipY), 13.0f), 0);
    EXPECT_GT(near(160, 16, 16, pic.at(screen->poolX, screen->poolY), 13.0f), 0);
    // The line from hilt to tip: its ends lie on the two points.
    EXPECT_GT(near(255, 220, 120, pic.at(screen->hiltX, screen->hiltY), 3.0f), 0);
    EXPECT_GT(near(255, 220, 120, pic.at(screen->tipX, screen->tipY), 3.0f), 0);
}

// ---- Real frames

struct Shot {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    int channel(int x, int y, int c) const { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + static_cast<std::size_t>(c)]; }
    // Pixels in a square around a point that are clearly blood red.
    int bloodAround(ImVec2 at, int reach) const {
        int n = 0;
        for (int y = static_cast<int>(at.y) - reach; y <= static_cast<int>(at.y) + reach; ++y)
            for (int x = static_cast<int>(at.x) - reach; x <= static_cast<int>(at.x) + reach; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const int r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
                if (r > 90 && r > g + 50 && r > b + 50) ++n;
            }
        return n;
    }
};

TEST(LoginBackgroundPixelsTest, AMinuteOfAnimationLeavesBloodOnTheBladeAndAPool) {
    testing_support::GlContext gl(1920, 1080, true);
    if (!gl.ok()) GTEST_SKIP() << gl.error();
    ClientConfig config;
    config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
    config.api_base = "http://127.0.0.1:9/public/api/";
    testing_support::useGameFonts(config);
    assets::configure("", "", "");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const testing_support::TextureCacheGuard textures;
    struct StopSound {
        ~StopSound() { sfx::shutdown(); }
    } stopSound;

    App app(config);
    LoginScreen screen(app);
    // A minute at 20 frames a second, drawn but not rendered.
    for (int i = 0; i < 1200; ++i) {
        gl.beginFrame(0.05f);
        screen.draw(0.05f);
        ImGui::EndFrame();
    }
    EXPECT_GE(screen.piecesStarted, 2);
    EXPECT_GT(screen.poolGrowth, 0.9f);
    // Two frames rendered, the last read back and kept as a screenshot.
    auto render = [&](const std::string& name) {
        for (int i = 0; i < 2; ++i) {
            gl.beginFrame(0.016f);
            screen.draw(0.016f);
            gl.endFrame(0.043f, 0.008f, 0.008f);
        }
        Shot s;
        s.rgba = testing_support::readBackBuffer(gl.window(), s.w, s.h);
        EXPECT_TRUE(testing_support::saveScreenshot(name, s.rgba, s.w, s.h));
        return s;
    };
    const Shot shot = render("login_background");
    ASSERT_EQ(shot.w, 1920);

    const UiTexture& bg = loadTexture(landingImagePath(config, "bg_login.webp"));
    ASSERT_GT(bg.width, 0);
    const float scale = 0.78f * std::max(1920.0f / static_cast<float>(bg.width), 1080.0f / static_cast<float>(bg.height));
    const float dw = static_cast<float>(bg.width) * scale, dh = static_cast<float>(bg.height) * scale;
    const Picture pic{960.0f - dw / 2 + screen.shakeX, 540.0f - dh / 2 - 2.0f + screen.shakeY, dw, dh};
    const ImVec2 mid = pic.at((screen.hiltX + screen.tipX) / 2, (screen.hiltY + screen.tipY) / 2);
    const ImVec2 pool = pic.at(screen.poolX, screen.poolY);
    EXPECT_GT(shot.bloodAround(mid, 6), 40) << "blood on the blade";
    EXPECT_GT(shot.bloodAround(pool, 20), 400) << "the pool";
    // Away from the blade and the pool the generated wall has no red at all.
    EXPECT_EQ(shot.bloodAround(pic.at(0.2f, 0.2f), 20), 0);

    // The editor open over the same scene.
    screen.bladeEditorOpen = true;
    const Shot editor = render("blade_editor");
    // The hilt marker's warm yellow ring.
    const ImVec2 hilt = pic.at(screen.hiltX, screen.hiltY);
    int yellow = 0;
    for (int y = static_cast<int>(hilt.y) - 13; y <= static_cast<int>(hilt.y) + 13; ++y)
        for (int x = static_cast<int>(hilt.x) - 13; x <= static_cast<int>(hilt.x) + 13; ++x)
            if (editor.channel(x, y, 0) > 200 && editor.channel(x, y, 1) > 170 && editor.channel(x, y, 2) < 140) ++yellow;
    EXPECT_GT(yellow, 20);
}

}  // namespace
