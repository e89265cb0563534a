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
#include "tests/support/DeadPort.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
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

// Size of the headless window and of every background step in the fixture. The expected positions
// below are fractions of these two numbers, such as the floor at 0.82 * H = 885.6, so changing
// them moves each derived pixel.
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

// ImGui packs red into the lowest byte and alpha into the highest. Alpha 0 is refused because the
// outer fringe of an anti-aliased shape carries the same red, green and blue while being fully
// clear, and would otherwise count as drawn.
bool hasRgb(ImU32 col, int r, int g, int b) {
    return static_cast<int>(col & 0xFF) == r && static_cast<int>((col >> 8) & 0xFF) == g &&
           static_cast<int>((col >> 16) & 0xFF) == b && (col >> 24) > 0;
}

// Vertices of the background list in one colour (any alpha above 0).
std::vector<ImVec2> backgroundVertices(int r, int g, int b) {
    std::vector<ImVec2> out;
    // ImGui empties this list when the next frame begins, so the helpers here must be called after
    // the frame under test and before another one is stepped.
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
    // An empty list divides by 1 instead of 0 and gives (0, 0).
    const float n = static_cast<float>(std::max<std::size_t>(pts.size(), 1));
    return ImVec2(c.x / n, c.y / n);
}

// Centres of the textured quads drawn with a texture on the background list.
std::vector<ImVec2> quadsWithTexture(ImTextureID id) {
    std::vector<ImVec2> out;
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        if (cmd.TextureId != id) continue;
        // ImGui draws an image as two triangles, so each quad is six indices in a row. Commands
        // with the same texture are merged, hence the steps of six within one command.
        for (unsigned int e = 0; e + 6 <= cmd.ElemCount; e += 6) {
            ImVec2 sum(0, 0);
            for (unsigned int k = 0; k < 6; ++k) {
                // An index counts from its command's VtxOffset, not from the start of the vertex
                // buffer, so both must be added.
                const ImVec2 p = dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + e + k)])].pos;
                // The six indices name two opposite corners twice, and the mean is still the
                // middle. For a quad from x = 0 to x = 10 the six values are 0, 10, 10, 0, 10, 0:
                // their sum 30 over 6 gives 5.
                sum.x += p.x / 6.0f;
                sum.y += p.y / 6.0f;
            }
            out.push_back(sum);
        }
    }
    return out;
}

// The filled circles of one colour on the background list, in drawing order,
// each as its centre and alpha. With anti-aliased fill every outline point
// gives an inner vertex in the colour and an outer one fully clear.
struct Circle {
    ImVec2 centre;
    int alpha;
};
// Collects all vertices of the colour and cuts them into equal blocks, one per circle. It works
// only if nothing else on the list uses that colour and if the segment count is the one the
// circles were drawn with; a wrong count mixes neighbouring circles.
std::vector<Circle> backgroundCircles(int r, int g, int b, int segments) {
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // With 8 segments a circle takes 16 vertices under anti-aliased fill and 8 without it.
    const std::size_t perCircle = static_cast<std::size_t>((dl->Flags & ImDrawListFlags_AntiAliasedFill) ? 2 * segments : segments);
    std::vector<ImDrawVert> run;
    for (const ImDrawVert& v : dl->VtxBuffer)
        if ((v.col & 0x00FFFFFFu) == IM_COL32(r, g, b, 0)) run.push_back(v);
    std::vector<Circle> out;
    for (std::size_t k = 0; k + perCircle <= run.size(); k += perCircle) {
        Circle c{ImVec2(0, 0), 0};
        float n = 0;
        for (std::size_t j = k; j < k + perCircle; ++j) {
            // Clear fringe vertices are needed to keep the block size right but must not supply
            // the alpha. ImGui adds no vertices for a circle of alpha 0, so n ends up at least 1
            // for a circle that was drawn.
            if ((run[j].col >> 24) == 0) continue;
            c.centre.x += run[j].pos.x;
            c.centre.y += run[j].pos.y;
            c.alpha = static_cast<int>(run[j].col >> 24);
            n += 1;
        }
        c.centre = ImVec2(c.centre.x / n, c.centre.y / n);
        out.push_back(c);
    }
    return out;
}

// The vertices the background list draws with a texture.
std::vector<ImDrawVert> verticesWithTexture(ImTextureID id) {
    std::vector<ImDrawVert> out;
    std::vector<unsigned int> seen;
    const ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        if (cmd.TextureId != id) continue;
        for (unsigned int e = 0; e < cmd.ElemCount; ++e) {
            // The two triangles of a quad share corners, so an index met before is skipped: six
            // indices leave four vertices, which is the number the rotated image test asks for.
            const unsigned int index = cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)];
            if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
            seen.push_back(index);
            out.push_back(dl->VtxBuffer[static_cast<int>(index)]);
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

// Each test gets its own copy of the pictures in a temporary folder, because the blade tests write
// and remove a file inside that tree. Textures go through a fake backend, so nothing here needs a
// graphics context; the pixel test at the end sets up its own.
class LoginBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (base.path() / "data").c_str(), 1);
        // The recursive copy creates only the last folder of its target, so the folders above it
        // must exist first.
        fs::create_directories(base.path() / "public/assets");
        fs::copy(kFixtureImages, base.path() / "public/assets/images", fs::copy_options::recursive);
        config.public_root = (base.path() / "public").string();
        // Nothing to download from: whatever is not in the tree is missing.
        assets::configure("", "", "");
        setTextureBackend(&testing_support::fakeTextureBackend);
        app = std::make_unique<App>(config);
        screen = std::make_unique<LoginScreen>(*app);
        // The pictures the animation places itself by, decoded before the first frame.
        std::vector<std::string> pictures{landingImagePath(config, "bg_login.webp")};
        for (const loginbg::WallSpot& spot : loginbg::kWallSpots) {
            pictures.push_back(resolvePublicPath(config, spot.stone));
            pictures.push_back(resolvePublicPath(config, spot.hole));
        }
        testing_support::waitForTextures(pictures);
    }
    // Runs SetUp backwards: the screen goes before the app it was built on, and the texture cache
    // is emptied while the fake backend that made its textures is still in place. An XDG_DATA_HOME
    // that was unset or empty before ends up unset.
    void TearDown() override {
        screen.reset();
        app.reset();
        clearTextureCache();
        setTextureBackend(nullptr);
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }

    // Repeats the placement rule on its own: scale the picture to cover the window, shrink that to
    // 0.78, centre it and lift it by 2 pixels. A 1600x900 picture would get scale 0.78 * 1.2 =
    // 0.936, so 1497.6 by 842.4 pixels, with its corner at (211.2, 116.8).
    Picture picture() const {
        const UiTexture& bg = loadTexture(config.public_root + "/assets/images/bg_login.webp");
        const float scale = 0.78f * std::max(W / static_cast<float>(bg.width), H / static_cast<float>(bg.height));
        const float dw = static_cast<float>(bg.width) * scale, dh = static_cast<float>(bg.height) * scale;
        return {W / 2 - dw / 2, H / 2 - dh / 2 - 2.0f, dw, dh};
    }

    // Draws the background alone, without LoginScreen::draw. The shake time therefore does not run
    // down between steps, which the landing test relies on when it expects 0.2 s to stay 0.2 s.
    void step(LoginScreen& s, float dt) {
        ui.frame([&] { s.drawBackground(dt, W, H); });
    }
    // No spawning and no new stone in the next frames: only what a test puts in moves.
    static void quiet(LoginScreen& s) {
        // The hush is short: with frames of 0.016 s the dust clock reaches 0.048 after three and
        // passes its 0.05 step in the fourth. The callers step once. The delay must not be 0
        // either, since 0 makes the next frame draw a new one from the generator.
        s.dustTimer = 0.0f;
        s.dropTimer = 0.0f;
        s.nextPieceDelay = 1000.0f;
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
    // From state 1 the first step gives 1664525 + 1013904223 = 1015568748, and shifting that right
    // by 8 leaves 3967065. A 24-bit number over 2^24 fits a float exactly, so the values are
    // compared without a tolerance.
    uint32_t state = 1;
    for (const auto& e : expected) {
        // The call advances the state it is given, so the value has to be taken before the state
        // is compared.
        EXPECT_EQ(loginbg::nextRandom(state), e.value);
        EXPECT_EQ(state, e.state);
    }
    // The product wraps here: the new state is 1013904223 - 1664525 = 1012239698, which gives
    // about 0.236. Signed arithmetic or a wider type without the cut to 32 bits would leave the
    // range from 0 to 1.
    uint32_t high = 0xFFFFFFFFu;
    const float v = loginbg::nextRandom(high);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

// A frame time of zero, below zero or above 0.1 is replaced by 0.016 s. Every new screen starts
// from the same generator state, so 90 frames with a replaced time must repeat the reference run
// exactly, down to the order of the particles.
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
    // 0.1 s still counts as valid: the drop clock goes from its starting 0.35 to 0.45 instead of
    // 0.366.
    step(slow, 0.1f);
    EXPECT_FLOAT_EQ(slow.pieceTimer, 0.1f);
    EXPECT_FLOAT_EQ(slow.dropTimer, 0.45f);
}

TEST_F(LoginBackgroundTest, NothingMovesWithoutThePicture) {
    // The folder does not exist, so the background picture cannot load. Three seconds pass, enough
    // for dust and drops with a picture, yet the generator must still be in state 1: not even a
    // random number may be used up.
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
        // Drops fall faster with time, so the lowest one is the oldest. Null means that no drop is
        // in the air.
        const BackgroundParticle* lowest = nullptr;
        for (const BackgroundParticle& p : screen->particles)
            if (p.kind == 1 && (!lowest || p.y > lowest->y)) lowest = &p;
        return lowest;
    };
    int frames = 0;
    // Starting at 0.35 s, 23 frames reach 0.718 and the 24th reaches 0.734, which is past 0.72.
    // That makes 0.384 s of frames, inside the tolerance of one frame around 0.37.
    while (!firstDrop() && frames < 100) {
        step(*screen, 0.016f);
        ++frames;
    }
    ASSERT_NE(firstDrop(), nullptr);
    // 0.35 s are on the clock at the start; the drop comes once more than 0.72 s are.
    EXPECT_NEAR(static_cast<float>(frames) * 0.016f, 0.37f, 0.017f);
    // A drop starts at most 0.75 pixels beside the tip and 1 pixel below it, then moves once in
    // the frame that made it. At 12 to 22 pixels a second that adds less than half a pixel
    // downwards.
    EXPECT_NEAR(firstDrop()->x, tip.x, 1.5f);
    EXPECT_GT(firstDrop()->y, tip.y);
    EXPECT_LT(firstDrop()->y, tip.y + 3.0f);
    EXPECT_TRUE(backgroundVertices(155, 8, 10).empty()) << "no pool before a drop has landed";

    float lastY = firstDrop()->y;
    std::vector<float> growth;
    // The bound of 6000 frames is 96 s. Growing takes 16 landings at one drop every 0.72 s, so a
    // healthy run ends long before and the bound only stops a pool that does not grow.
    for (int i = 0; i < 6000 && screen->poolGrowth < 1.0f; ++i) {
        const float before = screen->poolGrowth;
        step(*screen, 0.016f);
        // Followed only until the first landing. After it the lowest drop is a younger one higher
        // up, and comparing it with lastY would fail.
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
    // The first landing gives 0.28 and fourteen more of 0.05 reach 0.98. The last step is cut to
    // 0.02 by the limit of 1, which is why the final difference has its own value.
    for (std::size_t k = 1; k < growth.size(); ++k) EXPECT_NEAR(growth[k] - growth[k - 1], k + 1 < growth.size() ? 0.05f : 0.02f, 1e-4f);
    EXPECT_EQ(growth.back(), 1.0f);
    // Ten more seconds let further drops land on a full pool, which must stay at exactly 1.
    for (int i = 0; i < 200; ++i) step(*screen, 0.05f);
    EXPECT_EQ(screen->poolGrowth, 1.0f);
}

TEST_F(LoginBackgroundTest, OneLandingGrowsThePoolByItsStep) {
    // The table brackets the switch between the two steps. Below 0.08 a landing adds 0.28, so
    // 0.0799 becomes 0.3599; from 0.08 on it adds 0.05, so 0.08 becomes 0.13. At the upper end
    // 0.97 is held at 1 instead of reaching 1.02.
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
        // The drop waits half a pixel above the pool and moves at least 100 * 0.016 = 1.6 pixels,
        // so it lands in the single frame stepped below.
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

TEST_F(LoginBackgroundTest, SpawnedMoteDropAndFirstStoneDelayTakeTheirDrawsInOrder) {
    const ImVec2 tip = picture().at(screen->tipX, screen->tipY);
    const float dt = 0.016f;
    const uint32_t seed = 424242u;
    screen->rngState = seed;
    // The three clocks are set just short of their limits so that one frame of 0.016 s triggers
    // each event once: 0.04 becomes 0.056, past 0.05, and 0.71 becomes 0.726, past 0.72. A delay
    // of 0 stands for one that has not been drawn yet.
    screen->dustTimer = 0.04f;      // one mote is due in this frame,
    screen->dropTimer = 0.71f;      // one drop,
    screen->nextPieceDelay = 0.0f;  // and the first stone's delay
    step(*screen, dt);

    // The same draws from the same state: mote, drop, delay; both particles moved once.
    uint32_t g = seed;
    auto r = [&g] { return loginbg::nextRandom(g); };
    const float mx = (r() * 0.24f + 0.22f) * W;
    const float my = (r() * 0.08f + 0.08f) * H;
    const float mvx = (r() - 0.35f) * W * 0.015f;
    const float mvy = (r() * 0.035f + 0.03f) * H;
    const float mlife = r() * 3.0f + 5.0f;
    // A new mote starts up to a fifth into its life, so motes do not all fade in together. The
    // added dt is the frame that made it, in which it already ages and moves.
    const float mage = r() * mlife * 0.2f + dt;
    const float msize = r() * 1.5f + 0.7f;
    const float dx = tip.x + (r() - 0.5f) * 1.5f;
    const float dvx = (r() - 0.5f) * 4.0f;
    // The pull is 0.045 of the window height per second squared, 48.6 here, so one frame adds
    // about 0.78 to the starting speed. The position below uses this raised speed: speed first,
    // then place.
    const float dvy = r() * 10.0f + 12.0f + 0.045f * H * dt;
    const float dsize = r() * 1.1f + 1.3f;
    const float delay = r() * 10.0f + 10.0f;

    ASSERT_EQ(screen->particles.size(), 2u);
    const BackgroundParticle& mote = screen->particles[0];
    EXPECT_EQ(mote.kind, 0);
    // The sideways sway depends on the mote's place before the move and its age after it, and
    // reaches at most 0.008 * W = 15.36 pixels a second. It goes into the position only, so vx is
    // still the drawn value.
    EXPECT_NEAR(mote.x, mx + (std::sin((mx + mage) * 1.4f) * W * 0.008f + mvx) * dt, 1e-3f);
    EXPECT_NEAR(mote.y, my + mvy * dt, 1e-3f);
    EXPECT_NEAR(mote.vx, mvx, 1e-4f);
    EXPECT_NEAR(mote.vy, mvy, 1e-4f);
    EXPECT_NEAR(mote.life, mlife, 1e-5f);
    EXPECT_NEAR(mote.age, mage, 1e-5f);
    EXPECT_NEAR(mote.size, msize, 1e-5f);

    const BackgroundParticle& drop = screen->particles[1];
    EXPECT_EQ(drop.kind, 1);
    EXPECT_NEAR(drop.x, dx + dvx * dt, 1e-3f);
    EXPECT_NEAR(drop.y, tip.y + 1.0f + dvy * dt, 1e-3f);
    EXPECT_NEAR(drop.vx, dvx, 1e-5f);
    EXPECT_NEAR(drop.vy, dvy, 1e-4f);
    EXPECT_NEAR(drop.age, dt, 1e-6f);
    EXPECT_EQ(drop.life, 9.0f);
    EXPECT_NEAR(drop.size, dsize, 1e-5f);

    EXPECT_NEAR(screen->nextPieceDelay, delay, 1e-4f);
    // Equal end states show that the frame used exactly the draws listed above; an extra or
    // missing one would leave the two generators apart even if all values happened to fit.
    EXPECT_EQ(screen->rngState, g) << "no other draw in this frame";
}

TEST_F(LoginBackgroundTest, PoolIsDrawnFromItsFixedSeedScaledByItsGrowth) {
    const ImVec2 pool = picture().at(screen->poolX, screen->poolY);
    // A pool of 0.02 is still too small to be drawn and 0.03 is the first size beyond it; the
    // other two check the scaling at half and full growth.
    for (const float growth : {0.02f, 0.03f, 0.5f, 1.0f}) {
        SCOPED_TRACE(growth);
        App a(config);
        LoginScreen s(a);
        quiet(s);
        s.rngState = 77u;
        s.poolGrowth = growth;
        step(s, 0.016f);
        // The pool is built anew each frame from a fixed seed, so its shape stays still while it
        // grows. Drawing from the screen's generator instead would make it flicker and shift every
        // later mote, drop and stone.
        EXPECT_EQ(s.rngState, 77u) << "the pool has a generator of its own";
        const std::vector<Circle> blobs = backgroundCircles(155, 8, 10, 8);
        const std::vector<Circle> specks = backgroundCircles(168, 12, 14, 6);
        if (growth <= 0.02f) {
            EXPECT_TRUE(blobs.empty());
            EXPECT_TRUE(specks.empty());
            continue;
        }
        ASSERT_EQ(blobs.size(), 90u);
        ASSERT_EQ(specks.size(), 48u);
        // A pool never starts from a point: half grown it has the factor 0.45 + 0.275 = 0.725 and
        // the radius 1080 * 0.055 * 0.725, about 43 pixels.
        const float g = 0.45f + 0.55f * growth;
        const float R = std::min(W, H) * 0.055f * g;
        uint32_t seed = 20261004u;
        auto q = [&seed] { return loginbg::nextRandom(seed); };
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            SCOPED_TRACE(i);
            const float angle = q() * 6.2831853f;
            // The power below 1 pushes the blobs away from the middle, while the factors 1.2 and
            // 0.7 flatten the round spread into an ellipse lying on the ground.
            const float dist = std::pow(q(), 0.42f) * R;
            // The blob's radius is not checked, but its draw has to be taken. Without this call
            // every following angle and distance would come from the wrong number.
            q();  // the radius
            EXPECT_NEAR(blobs[i].centre.x, pool.x + std::cos(angle) * dist * 1.2f, 0.01f);
            EXPECT_NEAR(blobs[i].centre.y, pool.y + std::sin(angle) * dist * 0.7f, 0.01f);
            // Alpha falls with the distance from the middle, from 190 in the centre to 70 at the
            // rim, and the fraction is cut off.
            EXPECT_EQ(blobs[i].alpha, static_cast<int>(70.0f + 120.0f * (1.0f - dist / std::max(R, 1.0f))));
        }
        // The specks go on with the same generator where the 90 blobs stopped, so this loop must
        // stay behind the other. Their distances run from 0.75 to 1.6 radii, so many of them lie
        // outside the pool.
        for (std::size_t i = 0; i < specks.size(); ++i) {
            SCOPED_TRACE(i);
            const float angle = q() * 6.2831853f;
            const float dist = (q() * 0.85f + 0.75f) * R;
            q();  // the radius
            EXPECT_NEAR(specks[i].centre.x, pool.x + std::cos(angle) * dist, 0.01f);
            EXPECT_NEAR(specks[i].centre.y, pool.y + std::sin(angle) * dist * 0.75f, 0.01f);
            EXPECT_EQ(specks[i].alpha, 150);
        }
    }
}

// ---- Particles

TEST_F(LoginBackgroundTest, ParticleSwappedIntoARemovedPlaceStillMovesOnceThisFrame) {
    const ImVec2 tip = picture().at(screen->tipX, screen->tipY);
    const float dt = 0.016f;
    struct Start {
        float age, life;
        int32_t kind;
    };
    // A dead particle is replaced by the last one in the list, and the same place must then be
    // handled again. In the first case the drop of age 3 moves to place 1 and has to reach 3.016:
    // skipping the place would leave it at 3. In the second case the newcomer reaches 9.011, past
    // its life of 9, so the place is emptied twice.
    const struct {
        const char* what;
        std::vector<Start> particles;
        std::vector<float> ages;  // of the survivors, in their new order
    } cases[] = {
        {"the last one moves into the gap", {{1.0f, 100.0f, 0}, {5.0f, 5.0f, 0}, {2.0f, 100.0f, 0}, {3.0f, 9.0f, 1}},
         {1.0f + dt, 3.0f + dt, 2.0f + dt}},
        {"and is removed there in turn", {{1.0f, 100.0f, 0}, {5.0f, 5.0f, 0}, {2.0f, 100.0f, 0}, {8.995f, 9.0f, 1}},
         {1.0f + dt, 2.0f + dt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        App a(config);
        LoginScreen s(a);
        quiet(s);
        float x = 100.0f;
        for (const Start& st : c.particles) {
            BackgroundParticle p;
            p.kind = st.kind;
            p.x = st.kind == 1 ? tip.x : (x += 20.0f);
            p.y = st.kind == 1 ? tip.y + 5.0f : 100.0f;
            p.age = st.age;
            p.life = st.life;
            p.size = 2.0f;
            s.particles.push_back(p);
        }
        step(s, dt);
        ASSERT_EQ(s.particles.size(), c.ages.size());
        for (std::size_t k = 0; k < c.ages.size(); ++k) EXPECT_FLOAT_EQ(s.particles[k].age, c.ages[k]) << k;
        for (const BackgroundParticle& p : s.particles)
            if (p.kind == 1) {
                // Starting from rest, one move gives a speed of 48.6 * 0.016 = 0.7776. A drop
                // moved twice in the frame would have double that.
                EXPECT_FLOAT_EQ(p.vy, 0.045f * H * dt);
                EXPECT_FLOAT_EQ(p.y, tip.y + 5.0f + 0.045f * H * dt * dt);
            }
    }
}

TEST_F(LoginBackgroundTest, DustAndDropsStopAtTheirLimits) {
    const ImVec2 tip = picture().at(screen->tipX, screen->tipY);
    // Dust stops at 70 particles of any kind, drops at 100. In the first row ten motes fill the
    // list and take 10 * 0.05 s off the clock; the remaining 0.516 s stays on it. In the last row
    // five drops take 3.6 s from 7.216. Time that could not be spent is kept, not cleared.
    const struct {
        int motes, drops;
        float dustTimer, dropTimer;
        int expectedMotes, expectedDrops;
        float dustLeft, dropLeft;
    } cases[] = {
        {60, 0, 1.0f, 0.0f, 70, 0, 1.016f - 10 * 0.05f, 0.016f},
        {0, 69, 1.0f, 0.0f, 1, 69, 1.016f - 0.05f, 0.016f},   // seventy particles of any kind
        {70, 25, 1.0f, 7.2f, 70, 30, 1.016f, 7.216f - 5 * 0.72f},  // a hundred in all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.motes << " motes, " << c.drops << " drops");
        App a(config);
        LoginScreen s(a);
        quiet(s);
        for (int k = 0; k < c.motes; ++k) {
            BackgroundParticle p;
            p.x = 100.0f + static_cast<float>(k);
            p.y = 100.0f;
            // Middle-aged motes cannot expire in the frame, so a change in the count can only come
            // from spawning.
            p.age = 50.0f;
            p.life = 100.0f;
            p.size = 1.0f;
            s.particles.push_back(p);
        }
        for (int k = 0; k < c.drops; ++k) {
            BackgroundParticle p;
            p.kind = 1;
            p.x = tip.x;
            p.y = tip.y + 2.0f;
            p.life = 9.0f;
            p.size = 1.5f;
            s.particles.push_back(p);
        }
        s.dustTimer = c.dustTimer;
        s.dropTimer = c.dropTimer;
        step(s, 0.016f);
        const auto motes = std::count_if(s.particles.begin(), s.particles.end(), [](const BackgroundParticle& p) { return p.kind == 0; });
        EXPECT_EQ(motes, c.expectedMotes);
        EXPECT_EQ(static_cast<long>(s.particles.size()) - motes, c.expectedDrops);
        EXPECT_NEAR(s.dustTimer, c.dustLeft, 1e-4f);
        EXPECT_NEAR(s.dropTimer, c.dropLeft, 1e-4f);
    }
}

TEST_F(LoginBackgroundTest, DustIsHiddenOverTheCardTheFiguresAndTheBlade) {
    const Picture pic = picture();
    const ImVec2 hilt = pic.at(screen->hiltX, screen->hiltY), tip = pic.at(screen->tipX, screen->tipY);
    const ImVec2 d(tip.x - hilt.x, tip.y - hilt.y);
    const float L = std::sqrt(d.x * d.x + d.y * d.y);
    // u points along the blade from hilt to tip and n stands at a right angle to it; both have
    // length 1, so the cases below can state their offsets in pixels.
    const ImVec2 u(d.x / L, d.y / L), n(-u.y, u.x);
    const ImVec2 mid((hilt.x + tip.x) / 2, (hilt.y + tip.y) / 2);
    // A mote drifts by at most W * 0.008 * dt = 0.25 px in the frame.
    const struct {
        // The blade cases sit on both sides of an 18 pixel distance, far enough from it that the
        // drift of one frame does not matter. The last row lies on the blade's line but beyond its
        // end: the distance is measured to the piece between hilt and tip, not to an endless line.
        const char* what;
        ImVec2 at;
        bool drawn;
    } cases[] = {
        {"open wall", ImVec2(0.1f * W, 0.1f * H), true},
        {"inside the card's ellipse", ImVec2(0.74f * W, 0.46f * H), false},
        {"beside the card's ellipse", ImVec2(0.77f * W, 0.46f * H), true},
        {"inside the lower ellipse", ImVec2(0.66f * W, 0.85f * H), false},
        {"below the lower ellipse", ImVec2(0.66f * W, 0.91f * H), true},
        {"17 px off the blade", ImVec2(mid.x + 17.0f * n.x, mid.y + 17.0f * n.y), false},
        {"19 px off the blade", ImVec2(mid.x + 19.0f * n.x, mid.y + 19.0f * n.y), true},
        {"17 px beyond the hilt", ImVec2(hilt.x - 17.0f * u.x, hilt.y - 17.0f * u.y), false},
        {"on the blade's line 30 px beyond the hilt", ImVec2(hilt.x - 30.0f * u.x, hilt.y - 30.0f * u.y), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        App a(config);
        LoginScreen s(a);
        quiet(s);
        BackgroundParticle mote;
        mote.x = c.at.x;
        mote.y = c.at.y;
        mote.age = 5.0f;
        mote.life = 10.0f;
        mote.size = 2.0f;
        s.particles.push_back(mote);
        step(s, 0.016f);
        // A hidden mote is still alive and moving; only its two circles are left out, so it can
        // reappear once it has drifted clear.
        ASSERT_EQ(s.particles.size(), 1u);
        const std::vector<Circle> inner = backgroundCircles(206, 188, 156, 8);
        const std::vector<Circle> halo = backgroundCircles(170, 150, 120, 8);
        if (!c.drawn) {
            EXPECT_TRUE(inner.empty());
            EXPECT_TRUE(halo.empty());
            continue;
        }
        ASSERT_EQ(inner.size(), 1u);
        ASSERT_EQ(halo.size(), 1u);
        EXPECT_NEAR(inner[0].centre.x, s.particles[0].x, 0.01f);
        EXPECT_NEAR(inner[0].centre.y, s.particles[0].y, 0.01f);
        // f = 0.5016: A = 64 (1 - (f - 0.12) / 0.88), the halo a third of it.
        const int A = static_cast<int>(64.0f * (1.0f - (s.particles[0].age / 10.0f - 0.12f) / 0.88f));
        EXPECT_EQ(inner[0].alpha, A);
        EXPECT_EQ(halo[0].alpha, A / 3);
    }
}

// ---- Stones

TEST_F(LoginBackgroundTest, EightStonesBreakOutThenNoneAndTheirHolesStay) {
    const Picture pic = picture();
    std::vector<float> startedAt;
    float t = 0.0f;
    int started = 0;
    // Eight delays of at most 20 s add up to 160 s, so 200 s is enough for all stones even with
    // the slowest draws.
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
            // A cracking stone trembles sideways by up to 1.6 pixels while its height stays put,
            // hence the wider tolerance for x than for y.
            EXPECT_NEAR(stone->x, pic.at(spot.x, spot.y).x, 1.7f);
        }
    }
    ASSERT_EQ(startedAt.size(), 8u);
    EXPECT_GE(startedAt[0], 10.0f);
    for (std::size_t k = 1; k < startedAt.size(); ++k) {
        // The start is seen only at the end of a 0.05 s frame, so the measured gap may be off by
        // about one frame; 0.06 covers that and the rounding of the summed time.
        EXPECT_GE(startedAt[k] - startedAt[k - 1], 10.0f - 0.06f);
        EXPECT_LE(startedAt[k] - startedAt[k - 1], 20.0f + 0.06f);
    }
    // Another minute lets the last stone and its fragments finish, and would show a ninth stone if
    // one could start.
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
        // One quad per hole picture also shows that each spot has a picture of its own and that it
        // is drawn once.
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
    // Cracking takes 0.7 s, which is 14 frames of 0.05 s; the limit of 100 ends the loop if the
    // stone never falls.
    while (!screen->wallPieces[0].falling && frames < 100) {
        step(*screen, 0.05f);
        ++frames;
    }
    EXPECT_NEAR(frames, 14, 1) << "0.7 s of cracking";
    // The stone stays at its place in the list and the two chunks are added behind it.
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
        // Each chunk gets the stone's speed minus 2 to 6, so it lags behind the stone instead of
        // falling with it.
        EXPECT_LT(chunk.vy, falling.vy - 2.0f + 1e-4f);
        EXPECT_EQ(chunk.index, 3);
    }
    // Missing sound file: the impact is dropped in the same frame.
    EXPECT_EQ(screen->pendingImpactSounds, 0);
}

TEST_F(LoginBackgroundTest, LandingBreaksIntoFragmentsAndShakesOnlyWhenTheLastShakeHasNearlyEnded) {
    // The first two rows still have 0.2 s of shaking left and keep it unchanged; the other two
    // have 0.11 s or none and start a new shake of 0.52 s with strength 8. Without this limit a
    // stone and its chunks, landing shortly after each other, would restart the shake each time.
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
        // Half a pixel above the floor at 0.82 of the height; at a speed of 100 the piece crosses
        // it in the one frame stepped.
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
            // The fragments start 2 pixels above the floor and have not moved yet in this frame,
            // so the height is compared exactly. Their speeds are negative, which is upwards.
            EXPECT_EQ(f.y, 0.82f * H - 2.0f);
            EXPECT_LT(f.vy, -16.0f + 1e-4f);
            EXPECT_GE(f.scale, 0.1f);
            EXPECT_LT(f.scale, 0.28f);
        }
        // Fragments fade out and never shake the picture again.
        s.shakeTime = 0.0f;
        // Runs for up to 1.92 s with the shake time at 0, the state in which a stone or chunk
        // landing would start a new shake; it must still be 0 when the last fragment has faded.
        for (int i = 0; i < 120 && !s.wallPieces.empty(); ++i) step(s, 0.016f);
        EXPECT_TRUE(s.wallPieces.empty());
        EXPECT_EQ(s.shakeTime, 0.0f);
    }
}

TEST_F(LoginBackgroundTest, BreakingStoneAndItsChunksTakeTheirDrawsInOrder) {
    const Picture pic = picture();
    quiet(*screen);
    const uint32_t seed = 987654321u;
    screen->rngState = seed;
    const ImVec2 spot = pic.at(loginbg::kWallSpots[1].x, loginbg::kWallSpots[1].y);
    WallPiece stone;
    stone.index = 1;
    stone.x = spot.x;
    stone.y = spot.y;
    stone.crack = 0.99f;  // breaks out in this frame
    screen->wallPieces.push_back(stone);
    step(*screen, 0.016f);

    uint32_t g = seed;
    auto r = [&g] { return loginbg::nextRandom(g); };
    // The stone's own three draws come first, then five for each chunk. Taking them in another
    // order gives other values, though the number of draws would be the same.
    const float vy = r() * 6.0f + 6.0f;
    const float vx = (r() - 0.5f) * 8.0f;
    const float spin = (r() - 0.5f) * 0.7f;
    // The stone falls from where its last tremble left it, not from the spot itself: sin(46) is
    // about 0.902, so it starts some 1.44 pixels to the right.
    const float x = spot.x + std::sin(46.0f) * 1.6f;

    ASSERT_EQ(screen->wallPieces.size(), 3u);
    const WallPiece& falling = screen->wallPieces[0];
    EXPECT_TRUE(falling.falling && !falling.chunk);
    EXPECT_NEAR(falling.vy, vy, 1e-5f);
    EXPECT_NEAR(falling.vx, vx, 1e-5f);
    EXPECT_NEAR(falling.spin, spin, 1e-5f);
    EXPECT_NEAR(falling.x, x, 1e-3f);
    EXPECT_EQ(falling.y, spot.y);
    for (std::size_t c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        const WallPiece& chunk = screen->wallPieces[c];
        EXPECT_TRUE(chunk.falling && chunk.chunk && !chunk.fragment);
        // Each expectation from here to the start position takes one draw, and the macro evaluates
        // its arguments once. The lines are therefore part of the replay: moving or removing one
        // shifts all draws after it.
        EXPECT_NEAR(chunk.scale, r() * 0.12f + 0.28f, 1e-5f);
        EXPECT_NEAR(chunk.vx, vx + (r() - 0.5f) * 14.0f, 1e-4f);
        EXPECT_NEAR(chunk.vy, vy - (r() * 4.0f + 2.0f), 1e-4f);
        EXPECT_NEAR(chunk.spin, (r() - 0.5f) * 1.4f, 1e-5f);
        EXPECT_NEAR(chunk.x, x + (r() - 0.5f) * 6.0f, 1e-3f);
        EXPECT_EQ(chunk.y, spot.y);
        EXPECT_EQ(chunk.angle, 0.0f);
    }
    EXPECT_EQ(screen->rngState, g) << "no other draw in this frame";
}

TEST_F(LoginBackgroundTest, LandingFragmentsTakeTheirDrawsInOrder) {
    // Half the width of a stone, which is a sixteenth of the drawn picture's width. The fragments
    // spread around the landing point by up to 0.3 of this to either side.
    const float hw = picture().dw * 0.0625f * 0.5f;
    const float dt = 0.016f;
    const uint32_t seed = 31337u;
    for (const auto& [chunk, count] : {std::pair<bool, std::size_t>{false, 9}, {true, 4}}) {
        SCOPED_TRACE(chunk ? "chunk" : "stone");
        App a(config);
        LoginScreen s(a);
        quiet(s);
        s.rngState = seed;
        WallPiece piece;
        piece.index = 5;
        piece.x = 700.0f;
        piece.y = 0.82f * H - 0.5f;
        piece.vy = 100.0f;
        piece.falling = true;
        piece.chunk = chunk;
        s.wallPieces.push_back(piece);
        step(s, dt);
        ASSERT_EQ(s.wallPieces.size(), count);

        uint32_t g = seed;
        auto r = [&g] { return loginbg::nextRandom(g); };
        for (std::size_t k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            const WallPiece& f = s.wallPieces[k];
            // Six draws make one fragment: size, heading, speed, lift, spin and place. Heading and
            // speed only set the sideways motion; the upward speed of 16 to 54 has a draw of its
            // own, so no fragment starts downwards.
            const float scale = r() * 0.18f + 0.1f;
            const float heading = r() * 6.2831853f;
            const float speed = r() * 46.0f + 18.0f;
            EXPECT_NEAR(f.scale, scale, 1e-5f);
            EXPECT_NEAR(f.vx, std::cos(heading) * speed, 1e-3f);
            EXPECT_NEAR(f.vy, -16.0f - r() * 38.0f, 1e-4f);
            EXPECT_NEAR(f.spin, (r() - 0.5f) * 6.0f, 1e-5f);
            EXPECT_NEAR(f.x, 700.0f + (r() - 0.5f) * hw * 0.6f, 1e-3f);
        }
        EXPECT_EQ(s.rngState, g) << "no other draw in this frame";
    }
}

TEST_F(LoginBackgroundTest, PieceSwappedIntoARemovedPlaceStillMovesOnceThisFrame) {
    const float dt = 0.016f;
    quiet(*screen);
    // Different spins tell the pieces apart after the swap, since the angle after one move is spin
    // * dt.
    auto piece = [](float spin, float alpha, bool fragment) {
        WallPiece p;
        p.index = 2;
        p.x = 500.0f;
        p.y = 300.0f;
        p.spin = spin;
        p.alpha = alpha;
        p.falling = true;
        p.chunk = p.fragment = fragment;
        return p;
    };
    // The middle fragment has almost no alpha left and is removed in the frame, so the stone at
    // the end moves into place 1. It must be handled there once: an angle of 0.032 means one move,
    // 0 would mean it was skipped and 0.064 that it moved twice.
    screen->wallPieces = {piece(1.0f, 1.0f, true), piece(1.0f, 0.005f, true), piece(2.0f, 1.0f, false)};
    step(*screen, dt);
    // The faded fragment is gone; the stone took its place and moved once.
    ASSERT_EQ(screen->wallPieces.size(), 2u);
    EXPECT_FLOAT_EQ(screen->wallPieces[0].angle, dt);
    const WallPiece& stone = screen->wallPieces[1];
    EXPECT_FALSE(stone.fragment);
    EXPECT_FLOAT_EQ(stone.angle, 2.0f * dt);
    // Stones are pulled by 0.052 of the window height, 56.16 pixels per second squared, a little
    // more than the drops, and again the speed changes before the position does.
    EXPECT_FLOAT_EQ(stone.vy, H * 0.052f * dt);
    EXPECT_FLOAT_EQ(stone.y, 300.0f + H * 0.052f * dt * dt);
}

// ---- The impact sound

class LoginBackgroundSoundTest : public LoginBackgroundTest {
protected:
    // SDL's disk driver writes the mixed sound to a file instead of a device. The variables are
    // set before any sound is played, because SDL reads them when it opens the audio device.
    void SetUp() override {
        LoginBackgroundTest::SetUp();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", base.file("capture.raw").c_str(), 1);
        sfx::setMuted(false);
        sfx::setSfxVolume(1.0f);
        screen->nextPieceDelay = 1000.0f;
    }
    // The sound is shut down before the base class takes the screen and the app apart, and the
    // asset settings are put back so that the next test does not inherit a server address.
    void TearDown() override {
        sfx::shutdown();
        assets::configure("", "", "");
        LoginBackgroundTest::TearDown();
    }
};

TEST_F(LoginBackgroundSoundTest, AvailableSoundPlaysOncePerPendingImpact) {
    // The file lies in the tree before the step, so both pending impacts can be played in that
    // same frame and none has to wait.
    fs::create_directories(base.path() / "public/assets/audio");
    fs::copy_file(kFixtureSound, base.path() / "public/assets/audio/stein.mp3");
    screen->pendingImpactSounds = 2;
    step(*screen, 0.016f);
    EXPECT_EQ(screen->pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the effects to play to their end, for at most 20 s, so the capture holds their
    // sound.
    while (sfx::activeEffects() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closing the device finishes the capture file; it has to come before the file is read.
    sfx::shutdown();
    const std::string captured = readBytes(base.file("capture.raw"));
    EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](char b) { return b != 0; })) << "the sound reached the output";
}

TEST_F(LoginBackgroundSoundTest, DownloadingSoundWaitsAndAMissingOneIsDropped) {
    // Other tests in the same process may have started it already, and this fixture does not do it
    // itself.
    if (!Http::initialised()) Http::init();
    standin::Server server{VLM_STANDIN_FIXTURES};
    // Holding the reply makes the first step meet a download that is certainly still running;
    // otherwise a fast reply could arrive before the check.
    server.delay("/public/assets/audio/stein.mp3", standin::kHeldUntilReleased);
    ASSERT_TRUE(server.start(0));
    assets::configure(config.public_root, server.baseUrl() + "/public/", base.file("store"));

    screen->pendingImpactSounds = 1;
    step(*screen, 0.016f);
    EXPECT_EQ(screen->pendingImpactSounds, 1) << "kept while the file downloads";
    EXPECT_EQ(sfx::activeEffects(), 0);
    server.delay("/public/assets/audio/stein.mp3", std::chrono::milliseconds(0));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The pending impacts are looked at only while the background is drawn, so the loop has to
    // step frames and not just sleep.
    while (screen->pendingImpactSounds > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step(*screen, 0.016f);
    }
    EXPECT_EQ(screen->pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 1);
    sfx::shutdown();

    // No such file anywhere: the pending impacts are given up.
    assets::configure(config.public_root, "", "");
    // The earlier download left a copy in the store. With that copy gone and no server address
    // set, there is neither a file nor a source, and the impacts must not wait for ever.
    fs::remove(base.path() / "store/assets/audio/stein.mp3");
    App a(config);
    LoginScreen s(a);
    s.nextPieceDelay = 1000.0f;
    s.pendingImpactSounds = 3;
    step(s, 0.016f);
    EXPECT_EQ(s.pendingImpactSounds, 0);
    EXPECT_EQ(sfx::activeEffects(), 0);
    // Stops the asset service while the local server still exists; the server is destroyed at the
    // end of this function.
    assets::shutdown();
}

// ---- The blade file

TEST_F(LoginBackgroundTest, BladeFileIsReadOverTheDefaults) {
    const loginbg::BladePoints d;
    // Each key is judged alone. Numbers, whole ones included, are held between 0 and 1, so 1.5
    // becomes 1 and -2 becomes 0; a value of another type leaves its default, so the string "0.5"
    // leaves poolY at 0.835. A file that does not parse or is not an object changes nothing.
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
        // The previous case's file would otherwise still be there for the case without one.
        fs::remove(bladePath());
        if (c.text) std::ofstream(bladePath(), std::ios::binary) << c.text;
        App a(config);
        LoginScreen s(a);
        s.loadBlade();
        // Set even when the file is missing or broken, so the flag says that loading was tried,
        // not that values were found.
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
    // Called inside a frame, as the button would do it; the time of saving must come out at 0 or
    // later, while -1 stands for never saved.
    ui.frame([&] { s.saveBlade(); });
    ASSERT_TRUE(fs::exists(path));
    EXPECT_GE(s.bladeSavedAt, 0.0);
    // Keys in byte order, 2 blanks, CR LF, the float widened to double.
    const std::string expected = "{\r\n  \"hiltX\": 0.5,\r\n  \"hiltY\": 0.25,\r\n  \"poolX\": 0.0,\r\n  \"poolY\": 1.0,\r\n"
                                 "  \"tipX\": 0.4429999887943268,\r\n  \"tipY\": 0.75\r\n}";
    // Compared byte by byte, line ends included, and without a line break after the closing brace.
    EXPECT_EQ(readBytes(path), expected);

    // Saving again replaces a longer file whole.
    std::ofstream(path, std::ios::binary) << std::string(500, ' ') << "{}";
    // The old content is longer than the new one, so writing over it without cutting the file
    // would leave blanks and a stray pair of braces behind the object.
    ui.frame([&] { s.saveBlade(); });
    EXPECT_EQ(readBytes(path), expected);

    LoginScreen back(a);
    back.loadBlade();
    // Compared exactly: the digits in the file identify the widened double, and that double came
    // from a float, so reading it back loses nothing.
    EXPECT_EQ(back.hiltX, 0.5f);
    EXPECT_EQ(back.hiltY, 0.25f);
    EXPECT_EQ(back.tipX, 0.443f);
    EXPECT_EQ(back.tipY, 0.75f);
    EXPECT_EQ(back.poolX, 0.0f);
    EXPECT_EQ(back.poolY, 1.0f);
}

TEST_F(LoginBackgroundTest, UnwritableBladeFileLeavesTheSaveTimeAlone) {
    ClientConfig blocked;
    // A plain file stands where the folder should be, so neither the folders nor the file can be
    // made. Unlike missing permissions this also fails for the root user.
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
    // ImGui still finds a window by name after it was last drawn, so its Active flag decides
    // whether it belongs to the current frame.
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
    // The window starts 230 pixels from the right edge and is 210 wide, which leaves a margin of
    // 20.
    EXPECT_EQ(window()->Pos.x, W - 230.0f);
    EXPECT_EQ(window()->Pos.y, 36.0f);
    EXPECT_EQ(window()->Size.x, 210.0f);
    EXPECT_EQ(window()->Size.y, 88.0f);
    EXPECT_TRUE(window()->Flags & ImGuiWindowFlags_NoTitleBar);
    // A frame with the key up is needed between two presses; without it the second one would be
    // the same key still held.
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
    // Forty frames last two thirds of a second. With ImGui's usual delay of about a quarter second
    // and a repeat every 0.05 s that gives more than the three changes asked for, so the check
    // does not hang on the exact rate.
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
    // The corner cases aim outside the allowed range and are held at 0.02 and 0.98, so a point can
    // always be grabbed again. The last row moves the tip back from there, showing that x is free
    // while y is still held.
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
        // Read again in each case, because an earlier case may have moved this point.
        const ImVec2 from = pic.at(*fields[c.point][0], *fields[c.point][1]);
        // The press lands about 7 pixels off the point, so it is taken by nearness and not only by
        // an exact hit.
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
    // The pool is put 10 pixels below the tip and the mouse 4 below it. The tip is nearer, 4
    // pixels against 6, yet the pool is taken: the order decides, not the distance.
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

// The limit counts as inside: 16 pixels still take the hilt, 17 do not. Such a test needs exact
// pixels, so the point is placed to the last bit first.
TEST_F(LoginBackgroundTest, AClickTakesAPointUpToSixteenPixelsAway) {
    screen->bladeEditorOpen = true;
    const Picture pic = picture();
    // A fraction that puts the point exactly on the pixel (ImGui floors the mouse).
    auto fractionFor = [](float origin, float span, float target) {
        float f = (target - origin) / span;
        // Plain division may miss the target by a rounding step. The fraction is nudged to the
        // neighbouring float, up or down, until the sum gives the pixel exactly; the asserts below
        // stop the test if 200 nudges were not enough.
        for (int k = 0; k < 200 && origin + span * f != target; ++k) f = std::nextafter(f, origin + span * f < target ? 2.0f : -1.0f);
        return f;
    };
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse(800.0f, 480.0f);
    const struct {
        float dx, dy;
        int taken;
    } cases[] = {{16.0f, 0.0f, 0}, {0.0f, 16.0f, 0}, {17.0f, 0.0f, -1}, {0.0f, 17.0f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // The hilt that far left of or above the mouse; tip and pool are far below.
        screen->hiltX = fractionFor(pic.left, pic.dw, mouse.x - c.dx);
        screen->hiltY = fractionFor(pic.top, pic.dh, mouse.y - c.dy);
        ASSERT_EQ(pic.left + pic.dw * screen->hiltX, mouse.x - c.dx);
        ASSERT_EQ(pic.top + pic.dh * screen->hiltY, mouse.y - c.dy);
        const float hx = screen->hiltX, hy = screen->hiltY;
        io.MousePos = mouse;
        io.MouseDown[0] = true;
        editorFrame();
        EXPECT_EQ(screen->dragPoint, c.taken);
        io.MouseDown[0] = false;
        editorFrame();
        screen->hiltX = hx;
        screen->hiltY = hy;
    }
}

TEST_F(LoginBackgroundTest, SaveButtonWritesTheFileAndSaysSoForAWhile) {
    screen->bladeEditorOpen = true;
    screen->tipX = 0.25f;
    auto draw = [&] { screen->drawBladeEditor(W, H); };
    // ImGui works out a window's content size when the window begins, from what the frame before
    // drew. The value is one frame late, which is why two frames come before the first reading and
    // another one after the click.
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
    // The note is gone after this many frames, and the height must return to precisely the first
    // value.
    for (int i = 0; i < 160; ++i) ui.frame(draw);  // 2.67 s at 60 frames a second
    EXPECT_EQ(contentHeight(), before) << "and goes again";
}

TEST_F(LoginBackgroundTest, EditorMarksTheThreePointsOnTheForegroundList) {
    screen->bladeEditorOpen = true;
    editorFrame();
    const Picture pic = picture();
    const ImDrawList* fg = ImGui::GetForegroundDrawList();
    // Counts vertices of a colour in a square around a point. The markers get 13 pixels of reach
    // because their rings lie around the point, the line's ends only 3 because they should lie on
    // it.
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

// ---- Rotated images and the shake

TEST_F(LoginBackgroundTest, RotatedImageCornersCarryTheTextureCornersAndTheAlpha) {
    UiTexture texture;
    texture.width = texture.height = 4;
    // A made-up id: it only has to be non-null and different from the textures in use, since these
    // frames are never rendered.
    texture.id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(0x7777));
    // The rows bracket the limits for drawing: a half size of 0.5 is drawn and 0.49 is not, an
    // alpha of 0.011 is drawn and 0.01 is not. Alpha above 1 is held at 255, and 0.011 * 255 = 2.8
    // is cut to 2.
    const struct {
        float hw, hh, angle, alpha;
        bool drawn;
        int a;
    } cases[] = {
        {40.0f, 25.0f, 0.6f, 0.5f, true, 127},  // 127.5 is cut, not rounded
        {30.0f, 12.0f, -2.3f, 1.7f, true, 255},
        {10.0f, 20.0f, 1.0f, 0.011f, true, 2},
        {0.5f, 0.5f, 0.0f, 1.0f, true, 255},
        {0.49f, 20.0f, 0.0f, 1.0f, false, 0},
        {20.0f, 0.49f, 0.0f, 1.0f, false, 0},
        {20.0f, 20.0f, 0.0f, 0.01f, false, 0},
        {20.0f, 20.0f, 0.0f, -0.5f, false, 0},
    };
    const ImVec2 centre(500.0f, 400.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hw << " x " << c.hh << ", alpha " << c.alpha);
        ui.frame([&] { drawRotatedImage(ImGui::GetBackgroundDrawList(), texture, centre.x, centre.y, c.hw, c.hh, c.angle, c.alpha); });
        const std::vector<ImDrawVert> verts = verticesWithTexture(texture.id);
        if (!c.drawn) {
            EXPECT_TRUE(verts.empty());
            continue;
        }
        ASSERT_EQ(verts.size(), 4u);
        const float co = std::cos(c.angle), si = std::sin(c.angle);
        // The half width and half height turned by the angle. The corners are the centre plus or
        // minus these two vectors.
        const ImVec2 u(co * c.hw, si * c.hw), v(-si * c.hh, co * c.hh);
        const struct {
            ImVec2 uv, pos;
        } corners[] = {
            {ImVec2(0, 0), ImVec2(centre.x - u.x - v.x, centre.y - u.y - v.y)},
            {ImVec2(1, 0), ImVec2(centre.x + u.x - v.x, centre.y + u.y - v.y)},
            {ImVec2(1, 1), ImVec2(centre.x + u.x + v.x, centre.y + u.y + v.y)},
            {ImVec2(0, 1), ImVec2(centre.x - u.x + v.x, centre.y - u.y + v.y)},
        };
        for (const auto& corner : corners) {
            SCOPED_TRACE(testing::Message() << "uv " << corner.uv.x << ", " << corner.uv.y);
            // The corner is looked up by its texture coordinate, so the test does not depend on
            // the order of the vertices but does catch a mirrored or wrongly turned picture.
            const auto at = std::find_if(verts.begin(), verts.end(),
                                         [&](const ImDrawVert& vx) { return vx.uv.x == corner.uv.x && vx.uv.y == corner.uv.y; });
            ASSERT_NE(at, verts.end());
            EXPECT_NEAR(at->pos.x, corner.pos.x, 1e-3f);
            EXPECT_NEAR(at->pos.y, corner.pos.y, 1e-3f);
            EXPECT_EQ(at->col, IM_COL32(255, 255, 255, c.a));
        }
    }
    // Not loaded: nothing.
    UiTexture none;
    ui.frame([&] { drawRotatedImage(ImGui::GetBackgroundDrawList(), none, 500.0f, 400.0f, 20.0f, 20.0f, 0.0f, 1.0f); });
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
}

TEST_F(LoginBackgroundTest, LandingShakesThePictureAndTheShakeDiesAway) {
    // Uses the whole screen's draw and not the background step, because the shake time runs down
    // and the offsets are worked out there.
    auto draw = [&](float dt) { ui.frame([&] { screen->draw(dt); }); };
    screen->nextPieceDelay = 1000.0f;
    WallPiece stone;
    stone.index = 0;
    stone.x = 600.0f;
    stone.y = 0.82f * H - 0.5f;
    stone.vy = 100.0f;
    stone.falling = true;
    screen->wallPieces.push_back(stone);
    draw(0.016f);
    // The landing comes after this frame's offsets were worked out.
    EXPECT_EQ(screen->shakeTime, 0.52f);
    EXPECT_EQ(screen->shakeStrength, 8.0f);
    EXPECT_EQ(screen->shakeX, 0.0f);
    EXPECT_EQ(screen->shakeY, 0.0f);

    float largest = 0.0f;
    // Thirteen frames of 0.05 s make 0.65 s, longer than the shake of 0.52 s. Ten frames leave
    // 0.02 s, the eleventh ends it, and the last two show that it stays at rest.
    for (int frame = 0; frame < 13; ++frame) {
        SCOPED_TRACE(frame);
        const float before = screen->shakeTime;
        draw(0.05f);
        const float left = std::max(0.0f, before - 0.05f);
        EXPECT_FLOAT_EQ(screen->shakeTime, left);
        if (left == 0.0f) {
            EXPECT_EQ(screen->shakeX, 0.0f);
            EXPECT_EQ(screen->shakeY, 0.0f);
            continue;
        }
        // The swing follows ImGui's clock, not the time handed to draw; only its size depends on
        // the shake time left. With 0.47 s left that is 8 * 0.47 / 0.52, about 7.2 pixels sideways
        // and 0.62 of it up and down.
        const double t = ImGui::GetTime();
        const float amplitude = 8.0f * (left / 0.52f);
        EXPECT_NEAR(screen->shakeX, std::sin(68.0 * t) * amplitude, 1e-3);
        EXPECT_NEAR(screen->shakeY, std::cos(91.0 * t) * amplitude * 0.62f, 1e-3);
        EXPECT_LE(std::fabs(screen->shakeX), amplitude + 1e-4f);
        EXPECT_LE(std::fabs(screen->shakeY), amplitude * 0.62f + 1e-4f);
        largest = std::max(largest, std::fabs(screen->shakeX));
    }
    EXPECT_EQ(screen->shakeTime, 0.0f);
    EXPECT_GT(largest, 1.0f) << "the picture did shake";

    // Without shake time, offsets from anywhere else are cleared.
    screen->shakeX = 3.0f;
    screen->shakeY = -2.0f;
    draw(0.05f);
    EXPECT_EQ(screen->shakeX, 0.0f);
    EXPECT_EQ(screen->shakeY, 0.0f);
}

// ---- Real frames

struct Shot {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // Four bytes to a pixel, row after row from the top, so the coordinates are the same as
    // ImGui's. There is no range check here; callers must stay inside the picture.
    int channel(int x, int y, int c) const { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + static_cast<std::size_t>(c)]; }
    // Pixels in a square around a point that are clearly blood red.
    int bloodAround(ImVec2 at, int reach) const {
        int n = 0;
        for (int y = static_cast<int>(at.y) - reach; y <= static_cast<int>(at.y) + reach; ++y)
            for (int x = static_cast<int>(at.x) - reach; x <= static_cast<int>(at.x) + reach; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const int r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
                // Red has to lead both other channels by more than 50, so bright grey or pale
                // stone does not count although its red value is high.
                if (r > 90 && r > g + 50 && r > b + 50) ++n;
            }
        return n;
    }
};

TEST(LoginBackgroundPixelsTest, AMinuteOfAnimationLeavesBloodOnTheBladeAndAPool) {
    testing_support::GlContext gl(1920, 1080, true);
    // A machine that cannot provide the graphics context skips the test instead of failing it.
    if (!gl.ok()) GTEST_SKIP() << gl.error();
    ClientConfig config;
    config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    testing_support::useGameFonts(config);
    assets::configure("", "", "");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const testing_support::TextureCacheGuard textures;
    // Stops the sound on every way out, also when an assert returns early. Declared before the app
    // and the screen, it is destroyed after both of them.
    struct StopSound {
        ~StopSound() { sfx::shutdown(); }
    } stopSound;

    App app(config);
    LoginScreen screen(app);
    // The backdrop decodes on a worker: the minute begins once the pictures are in, with the scene held still till then.
    ASSERT_TRUE(testing_support::drawUntilSettled(
        "the login pictures decoded",
        [&] {
            gl.beginFrame(1e-5f);
            screen.draw(0.0f);
            ImGui::EndFrame();
        },
        testing_support::picturesIdle));
    // A minute at 20 frames a second, drawn but not rendered.
    for (int i = 0; i < 1200; ++i) {
        // 1200 frames of 0.05 s; the step is inside the accepted range, so it is taken as it is.
        // EndFrame builds no draw data, which keeps the minute quick.
        gl.beginFrame(0.05f);
        screen.draw(0.05f);
        ImGui::EndFrame();
    }
    // Delays are at most 20 s, so two stones must have started after 40 s whatever numbers were
    // drawn. The pool passes 0.9 with its fourteenth landing, 0.28 + 13 * 0.05 = 0.93, after
    // little more than ten seconds.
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
    // A stone may just have landed, so the shake offsets of the frame read back are added;
    // otherwise the small squares below could miss the blade or the pool.
    const Picture pic{960.0f - dw / 2 + screen.shakeX, 540.0f - dh / 2 - 2.0f + screen.shakeY, dw, dh};
    const ImVec2 mid = pic.at((screen.hiltX + screen.tipX) / 2, (screen.hiltY + screen.tipY) / 2);
    const ImVec2 pool = pic.at(screen.poolX, screen.poolY);
    // A reach of 6 covers 13 x 13 = 169 pixels, of which a good quarter is asked for; the pool's
    // 41 x 41 = 1681 must hold more than 400.
    EXPECT_GT(shot.bloodAround(mid, 6), 40) << "blood on the blade";
    EXPECT_GT(shot.bloodAround(pool, 20), 400) << "the pool";
    // Away from the blade and the pool the generated wall has no red at all.
    EXPECT_EQ(shot.bloodAround(pic.at(0.2f, 0.2f), 20), 0);

    // The editor open over the same scene.
    screen.bladeEditorOpen = true;
    const Shot editor = render("blade_editor");
    // The hilt marker's warm yellow ring.
    const ImVec2 hilt = pic.at(screen.hiltX, screen.hiltY);
    // The marker's colour is 240, 210, 120, and the limits leave room for its edges to blend with
    // the wall behind. The square has the same 13 pixel reach as the marker test on the foreground
    // list.
    int yellow = 0;
    for (int y = static_cast<int>(hilt.y) - 13; y <= static_cast<int>(hilt.y) + 13; ++y)
        for (int x = static_cast<int>(hilt.x) - 13; x <= static_cast<int>(hilt.x) + 13; ++x)
            if (editor.channel(x, y, 0) > 200 && editor.channel(x, y, 1) > 170 && editor.channel(x, y, 2) < 140) ++yellow;
    EXPECT_GT(yellow, 20);
}

}  // namespace
