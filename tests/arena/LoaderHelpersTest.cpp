// The loading screen's pure helpers as tables: layout scale, progress target,
// timing curve, colour stops and hex colours, word wrap, reply readers, the
// gate's and the brief's model placement, and the gradient grids' geometry.
#include "arena/core/LoaderPaint.h"
#include "arena/core/LoaderReply.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <glm/vec4.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The expected values fix the order of the rules: height over 945 with a floor of 0.5, then, for
// the card only, a shrink until the card plus 16 pixels fits the height, with a lower floor of
// 0.4.
TEST(LoaderHelpers, LayoutScale) {
    struct Case {
        float height, cardHeight;
        bool brief;
        float scale;
    };
    // The 16 pixels show in the quotients: 384 is 400 - 16 and 929 is 945 - 16. At height 200 the
    // fit would give 184 / 900, about 0.2, so the floor of 0.4 wins. At height 2000 the scale is
    // about 2.116 and the card takes about 1905 of the 1984 pixels left, so nothing shrinks.
    const Case cases[] = {
        {945, 900, false, 1.0f},
        {400, 900, false, 384.0f / 900.0f},    // 0.5 by height, then shrunk to fit the card
        {945, 1200, false, 929.0f / 1200.0f},  // the card decides
        {200, 900, false, 0.4f},               // never below 0.4
        {2000, 900, false, 2000.0f / 945.0f},  // fits: no shrinking
        {400, 900, true, 0.5f},                // the brief is never shrunk for its height
        {1080, 2000, true, 1080.0f / 945.0f},
    };
    for (const Case& c : cases) {
        // The loop shares one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << c.height << " " << c.cardHeight << " " << c.brief);
        EXPECT_NEAR(loader::layoutScale(c.height, c.cardHeight, c.brief), c.scale, 1e-5f);
    }
}

// The target is a whole percentage with the fraction cut off: 2 of 3 gives 66, not 67. The
// complete flag wins over the counts, and a count of zero without it gives 0 instead of a division
// by zero.
TEST(LoaderHelpers, ProgressTarget) {
    struct Case {
        bool complete;
        int32_t count, done;
        float target;
    };
    for (const Case& c : {Case{false, 5, 2, 40}, Case{false, 3, 1, 33}, Case{false, 3, 2, 66}, Case{false, 0, 0, 0},
                          Case{true, 0, 0, 100}, Case{true, 5, 2, 100}, Case{false, 5, 5, 100}}) {
        SCOPED_TRACE(testing::Message() << c.complete << " " << c.count << " " << c.done);
        // Exact comparison works because the targets are whole numbers, which a float holds
        // exactly.
        EXPECT_EQ(loader::progressTarget(c.complete, c.count, c.done), c.target);
    }
}

// The four numbers are the two inner control points of a curve from (0, 0) to (1, 1). The t of a
// row is the curve's x, not its parameter, so the function has to find the parameter for that x
// before it can return y.
TEST(LoaderHelpers, CubicBezierEase) {
    struct Case {
        float x1, y1, x2, y2, t, value;
    };
    // The ease-in-out rows also check symmetry: the values at 0.25 and 0.75, 0.129162 and
    // 0.870838, add up to 1.
    const Case cases[] = {
        {0, 0, 0.58f, 1, 0.0f, 0.0f},           {0, 0, 0.58f, 1, 1.0f, 1.0f},
        {0, 0, 0.58f, 1, -0.5f, 0.0f},          {0, 0, 0.58f, 1, 1.5f, 1.0f},            // t is clamped
        {0, 0, 0.58f, 1, 0.25f, 0.378138f},     {0, 0, 0.58f, 1, 0.5f, 0.684643f},       // ease-out
        {0, 0, 0.58f, 1, 0.75f, 0.906535f},     {0.42f, 0, 0.58f, 1, 0.25f, 0.129162f},  // ease-in-out
        {0.42f, 0, 0.58f, 1, 0.5f, 0.5f},       {0.42f, 0, 0.58f, 1, 0.75f, 0.870838f},
        {0.3f, 0.3f, 0.7f, 0.7f, 0.37f, 0.37f},  // a curve with y = x is the identity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << c.t);
        // The tolerance leaves room for an approximate solution for x; a solver changed to take
        // fewer steps must still stay within 0.0002.
        EXPECT_NEAR(loader::cubicBezierEase(c.x1, c.y1, c.x2, c.y2, c.t), c.value, 2e-4f);
    }
}

// Compares the four parts with a tolerance far below one 8-bit colour step (1/255, about 0.004),
// so rounding in the interpolation passes but a visibly different colour does not.
void expectColour(const ImVec4& got, const ImVec4& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
    EXPECT_NEAR(got.w, want.w, 1e-5f);
}

TEST(LoaderHelpers, SampleStops) {
    const ImVec4 red(1, 0, 0, 1), blue(0, 0, 1, 0.5f), green(0, 1, 0, 1), white(1, 1, 1, 1);
    // Stops are in ascending order, and two may share a position to make a hard edge, as blue and
    // green do at 0.6.
    const loader::Stops stops = {{0.2f, red}, {0.6f, blue}, {0.6f, green}, {0.8f, white}};
    struct Case {
        float t;
        ImVec4 colour;
    };
    // At exactly 0.6 the earlier of the two stops wins, so blue is returned; just beyond, the
    // blend starts from green. At 0.7, halfway from 0.6 to 0.8, green and white mix to (0.5, 1,
    // 0.5).
    const Case cases[] = {
        {-1.0f, red},  // before the first stop: its colour unchanged
        {0.2f, red},
        {0.4f, ImVec4(0.5f, 0, 0.5f, 0.75f)},  // halfway between red and blue, all four parts
        {0.6f, blue},                          // two stops at one place: the colour jumps there
        {0.7f, ImVec4(0.5f, 1, 0.5f, 1)},
        {0.9f, white},  // beyond the last stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expectColour(loader::sampleStops(stops, c.t), c.colour);
    }
    // With no stops there is no colour to hold on to, so the result is fully transparent and not
    // the first or last stop.
    expectColour(loader::sampleStops({}, 0.5f), ImVec4(0, 0, 0, 0));
}

// A valid text is '#' plus six characters of which at least the first is a hex digit; the result
// is opaque. Other texts give back the caller's fallback unchanged.
TEST(LoaderHelpers, HexColor) {
    const ImVec4 fallback(0.1f, 0.2f, 0.3f, 1.0f);
    struct Case {
        const char* text;
        ImVec4 colour;
    };
    // The digits are read as one number, not as three pairs. "#12zzzz" therefore becomes 0x000012,
    // and its 0x12 lands in blue rather than red. "#-12345" has the right length, but a sign does
    // not count as a digit.
    const Case cases[] = {
        {"#ff8000", ImVec4(1, 128 / 255.0f, 0, 1)},
        {"#FF8000", ImVec4(1, 128 / 255.0f, 0, 1)},
        {"#12zzzz", ImVec4(0, 0, 0x12 / 255.0f, 1)},  // reading stops at the first non-digit
        {"ff8000", fallback},                         // six characters
        {"xff8000", fallback},                        // seven without '#'
        {"#ff800", fallback},
        {"#ff80001", fallback},
        {"#zzzzzz", fallback},  // not one digit
        {"#-12345", fallback},
        {"", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectColour(loader::hexColor(c.text, fallback), c.colour);
    }
}

// Alpha is rounded, not cut off: 0.5 * 255 = 127.5 becomes 128. The input of rgbAlpha is written
// 0xRRGGBB, while IM_COL32 packs in ImGui's own byte order, so the two numbers are not
// interchangeable.
TEST(LoaderHelpers, ColourPacking) {
    EXPECT_EQ(loader::rgbAlpha(0x112233, 1.0f), IM_COL32(0x11, 0x22, 0x33, 255));
    EXPECT_EQ(loader::rgbAlpha(0xFF0000, 0.5f), IM_COL32(255, 0, 0, 128));
    // Fading multiplies the alpha already there, 200 * 0.5 = 100, and leaves red, green and blue
    // alone.
    EXPECT_EQ(loader::fadeColor(IM_COL32(10, 20, 30, 200), 0.5f), IM_COL32(10, 20, 30, 100));
    EXPECT_EQ(loader::fadeColor(IM_COL32(10, 20, 30, 200), 0.0f), IM_COL32(10, 20, 30, 0));
}

TEST(LoaderHelpers, WrapText) {
    // One unit per byte, so widths are easy to read.
    auto measure = [](std::string_view s) { return static_cast<float>(s.size()); };
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    // A line may be exactly as wide as the limit: "eins zwei" is 9 bytes and fits in 9, but not in
    // 8. Double blanks inside a line survive, a line feed at the end adds no empty line, and empty
    // text gives no lines. "fährt" is 6 bytes in UTF-8, so with a limit of 5 it too is a word that
    // stays whole.
    const Case cases[] = {
        {"eins zwei drei", 9, {"eins zwei", "drei"}},
        {"eins zwei drei", 8, {"eins", "zwei", "drei"}},
        {"eins zwei drei", 100, {"eins zwei drei"}},
        {"a\n\nb", 100, {"a", "", "b"}},  // two line feeds: an empty line between
        {"a\n", 100, {"a"}},
        {"Donaudampfschiff fährt", 5, {"Donaudampfschiff", "fährt"}},  // a long word stays whole
        {"", 10, {}},
        {"a  b", 100, {"a  b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(loader::wrapText(c.text, c.width, measure), c.lines);
    }
}

// Numbers may come as JSON numbers or as text that begins with one. A value that is missing, of
// another type, not finite or too large for a float gives the default.
TEST(LoaderHelpers, LoaderNumber) {
    const json gate = json::parse(R"({
        "int": 17, "neg": -3, "float": 2.5, "big": 4000000000, "huge": 1e40,
        "text": "12.5px", "blanks": "  7", "plus": "+3", "minus": "-2", "hex": "0x10", "exp": "1e3",
        "word": "x7", "empty": "", "far": "1e40", "inf": "inf", "nan": "nan",
        "yes": true, "none": null, "list": [1], "obj": {"a": 1}})");
    struct Case {
        const char* key;
        float value;
    };
    // Text is read as far as it makes a decimal number: "12.5px" stops at 'p', and "0x10" stops at
    // 'x' and yields 0, which is a value and not the default. 1e40 is a valid double but exceeds
    // the float range of about 3.4e38, so both its spellings fall back.
    const Case cases[] = {
        // Read as numbers:
        {"int", 17}, {"neg", -3}, {"float", 2.5f}, {"big", 4e9f}, {"text", 12.5f}, {"blanks", 7}, {"plus", 3},
        {"minus", -2}, {"hex", 0}, {"exp", 1000},
        // The default instead:
        {"huge", 99}, {"word", 99}, {"empty", 99}, {"far", 99}, {"inf", 99}, {"nan", 99}, {"yes", 99}, {"none", 99},
        {"list", 99}, {"obj", 99}, {"absent", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(loader::loaderNumber(gate, c.key, 99.0f), c.value);
    }
    // A reply that is not an object has no keys to look up; the default comes back instead of an
    // exception.
    EXPECT_EQ(loader::loaderNumber(json::array({1}), "int", 5.0f), 5.0f);
}

TEST(LoaderHelpers, ModelAssetSuffix) {
    struct Case {
        const char* path;
        bool model;
    };
    // Just the two spellings ".glb" and ".GLB" count, at the very end of the path and with at
    // least one character before them.
    for (const Case& c : {Case{"a.glb", true}, Case{"assets/m/x.GLB", true}, Case{".glb", false}, Case{"a.Glb", false},
                          Case{"a.glB", false}, Case{"a.glb.png", false}, Case{"a.gltf", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loader::isModelAsset(c.path), c.model);
    }
}

// The path is cut out from "assets/" up to the first '?', which drops the host, leading folders
// and the query. Without "assets/" including its slash the result is empty, so an empty string
// means there is no local picture.
TEST(LoaderHelpers, PaintUrl) {
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"https://cdn.example/public/assets/img/paint.webp?v=3", "assets/img/paint.webp"},
        {"assets/img/a.png", "assets/img/a.png"},
        {"/x/assets/b?one?two", "assets/b"},
        {"assets/", "assets/"},
        {"/img/a.png", ""},
        {"assets", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(loader::normalisePaintUrl(c.url), c.path);
    }
}

// One leading slash is removed to make a path under the asset root. Web addresses, error replies
// and values that are not text give an empty string.
TEST(LoaderHelpers, FloorTexture) {
    struct Case {
        const char* reply;
        const char* floor;
    };
    const Case cases[] = {
        {R"({"floor_texture": "/assets/images/arena/floor.webp"})", "assets/images/arena/floor.webp"},
        {R"({"floor_texture": "///assets/f.png"})", ""},                            // begins with "//": a web address
        {R"({"floor_texture": "assets/f.png", "error": "true"})", "assets/f.png"},  // only the boolean marks an error
        {R"({"floor_texture": "assets/f.png", "error": true})", ""},
        {R"({"floor_texture": "http://cdn.example/f.png"})", ""},
        {R"({"floor_texture": "https://cdn.example/f.png"})", ""},
        {R"({"floor_texture": "//cdn.example/f.png"})", ""},
        {R"({"floor_texture": 5})", ""},
        {R"({"floor_texture": ""})", ""},
        {R"(["assets/f.png"])", ""},
        {"not json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // With exceptions switched off, json::parse returns a discarded value for "not json", so
        // floorTextureOf has to cope with that as well as with arrays.
        EXPECT_EQ(loader::floorTextureOf(json::parse(c.reply, nullptr, false)), c.floor);
    }
}

TEST(LoaderHelpers, YawBounds) {
    // The box is longer in z than in x, so a turn that failed to swap the two axes would show.
    const glm::vec3 lo(-1, 0, -3), hi(1, 2, 3);
    const auto [a, b] = loader::yawBounds(lo, hi, 0.0f);
    EXPECT_EQ(a, lo);
    EXPECT_EQ(b, hi);
    // A quarter turn: x' = z, z' = -x.
    const auto [c, d] = loader::yawBounds(lo, hi, 1.5707963f);
    // The x range takes over z's -3 to 3, and the z range takes over x's -1 to 1. The tolerance is
    // needed because the cosine of this float is not exactly 0; y takes no part in the turn and is
    // compared exactly.
    EXPECT_NEAR(c.x, -3, 1e-5f);
    EXPECT_NEAR(d.x, 3, 1e-5f);
    EXPECT_NEAR(c.z, -1, 1e-5f);
    EXPECT_NEAR(d.z, 1, 1e-5f);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(d.y, 2);
}

// The box around a model box's corners carried through a transform.
std::pair<glm::vec3, glm::vec3> placedBounds(const glm::mat4& m, const glm::vec3& lo, const glm::vec3& hi) {
    // Start values far outside the models used here, so the first corner replaces them.
    glm::vec3 a(1e9f), b(-1e9f);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the high side of x, y and z: i = 5 is (hi.x, lo.y, hi.z).
        // All eight corners are needed because a rotation can make a different corner the
        // outermost one.
        const glm::vec4 p = m * glm::vec4((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1.0f);
        a = glm::min(a, glm::vec3(p));
        b = glm::max(b, glm::vec3(p));
    }
    return {a, b};
}

TEST(LoaderHelpers, GateModelStandsInItsFrame) {
    // A model 1.8 high whose feet are at 0.1 and that is off centre in x.
    const glm::vec3 lo(-0.2f, 0.1f, -0.25f), hi(0.5f, 1.9f, 0.15f);
    struct Case {
        float targetH;
        int tier;
        float height;
    };
    for (const Case& c :
         {Case{0, 2, 1.0f}, Case{-1, 1, 0.94f}, Case{0, 3, 1.06f}, Case{0, 7, 1.06f}, Case{1.5f, 1, 1.5f}}) {
        SCOPED_TRACE(testing::Message() << c.targetH << " tier " << c.tier);
        // For tier 2 the scale is 1 / 1.8, about 0.556. The feet at 0.1 then land at 0.056, so the
        // model has to move down by about 0.856 to stand at -0.8.
        const auto [a, b] = placedBounds(loader::gateModelTransform(lo, hi, c.targetH, c.tier, -0.8f, 0.38f), lo, hi);
        EXPECT_NEAR(b.y - a.y, c.height, 1e-5f);
        EXPECT_NEAR(a.y, -0.8f, 1e-5f) << "feet at the model height offset";
        // The sum of both edges is twice the centre, so 0 means centred.
        EXPECT_NEAR(a.x + b.x, 0.0f, 1e-5f) << "centred across";
    }
    // Depth: the model's origin goes to char_model_z; it is not centred in depth.
    const glm::mat4 m = loader::gateModelTransform(lo, hi, 0, 2, -0.8f, 0.38f);
    // glm stores columns, so m[3] is where the model's origin ends up. The box's middle in z is
    // -0.05; centring it would give about 0.408 here instead of 0.38.
    EXPECT_NEAR(m[3].z, 0.38f, 1e-6f);
}

// Unlike the gate's model, this one is also centred in depth and stands on y = 0. Its height is
// fixed at 0.62, a scale of about 0.344 for this box.
TEST(LoaderHelpers, BriefModelIsCentredAndSmall) {
    const glm::vec3 lo(-0.2f, 0.1f, -0.25f), hi(0.5f, 1.9f, 0.15f);
    const auto [a, b] = placedBounds(loader::briefModelTransform(lo, hi), lo, hi);
    EXPECT_NEAR(b.y - a.y, 0.62f, 1e-5f);
    EXPECT_NEAR(a.y, 0.0f, 1e-5f);
    EXPECT_NEAR(a.x + b.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a.z + b.z, 0.0f, 1e-5f);
}

// ---- Gradient grids, read back from a headless frame's draw list

class GradientGrid : public ::testing::Test {
protected:
    // Draws into a fresh window and returns the vertices and indices the call added.
    void capture(const std::function<void(ImDrawList*)>& paint) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("##grid", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // The window may already have put shapes into its draw list, so the sizes before the
            // call mark where its own output begins.
            const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
            paint(dl);
            // Copied while the frame is still open, because ImGui reuses the draw list's buffers
            // in the next frame.
            vertices.assign(dl->VtxBuffer.begin() + v0, dl->VtxBuffer.end());
            indices.clear();
            // Indices count from the start of the draw list; subtracting v0 makes them count from
            // the call's first vertex, so they can index the copied vertices.
            for (int i = i0; i < dl->IdxBuffer.Size; ++i)
                indices.push_back(dl->IdxBuffer[i] - static_cast<unsigned>(v0));
            ImGui::End();
        });
    }
    // Finds a vertex by position with a small tolerance, and returns null when the grid has none
    // there. If several share the place, the first one drawn is returned. The pointer goes stale
    // with the next capture, which refills the vector.
    const ImDrawVert* at(float x, float y) const {
        for (const ImDrawVert& v : vertices)
            if (std::fabs(v.pos.x - x) < 1e-3f && std::fabs(v.pos.y - y) < 1e-3f) return &v;
        return nullptr;
    }

    testing_support::HeadlessImGui ui;
    std::vector<ImDrawVert> vertices;
    std::vector<unsigned> indices;
};

TEST_F(GradientGrid, OneReservationOfGridVerticesWithTheirColours) {
    // Red grows left to right, green top to bottom; alpha halves the function's 0.8.
    capture([](ImDrawList* dl) {
        loader::fillGradientGrid(
            dl, ImVec2(10, 20), ImVec2(110, 70), 4, 2,
            [](float x, float y) { return ImVec4((x - 10) / 100, (y - 20) / 50, 0, 0.8f); }, 0.5f);
    });
    // Neighbouring cells share their vertices: 4 by 2 cells need 5 by 3 vertices, but each cell
    // still has two triangles of its own, hence six indices.
    ASSERT_EQ(vertices.size(), 5u * 3u);
    ASSERT_EQ(indices.size(), 4u * 2u * 6u);
    const ImDrawVert* corner = at(110, 70);
    ASSERT_NE(corner, nullptr);
    // Alpha is 0.8 * 0.5 = 0.4, and 0.4 * 255 = 102.
    EXPECT_EQ(corner->col, IM_COL32(255, 255, 0, 102));
    const ImDrawVert* inner = at(35, 45);
    ASSERT_NE(inner, nullptr);
    // A quarter across and half way down: 0.25 * 255 = 63.75 rounds to 64, and 127.5 rounds to
    // 128.
    EXPECT_EQ(inner->col, IM_COL32(64, 128, 0, 102));
    // The first cell's two triangles: (0, 1, 6) and (0, 6, 5) in a 5-wide row of vertices.
    EXPECT_EQ(std::vector<unsigned>(indices.begin(), indices.begin() + 6), (std::vector<unsigned>{0, 1, 6, 0, 6, 5}));
    for (unsigned i : indices) EXPECT_LT(i, vertices.size());
}

TEST_F(GradientGrid, EmptyRectanglesDrawNothing) {
    auto red = [](float, float) { return ImVec4(1, 0, 0, 1); };
    // With the minimum at (10, 20), these are a rectangle of no width, one of no height and one
    // turned inside out in both directions.
    for (const ImVec2 max : {ImVec2(10, 70), ImVec2(110, 20), ImVec2(5, 10)}) {
        capture([&](ImDrawList* dl) { loader::fillGradientGrid(dl, ImVec2(10, 20), max, 4, 4, red, 1.0f); });
        EXPECT_TRUE(vertices.empty());
        EXPECT_TRUE(indices.empty());
    }
}

TEST_F(GradientGrid, LinearAnglesRunLikeCss) {
    const loader::Stops stops = {{0.0f, ImVec4(0, 0, 0, 1)}, {1.0f, ImVec4(1, 1, 1, 1)}};
    struct Case {
        float angle;
        ImVec2 black, white;  // the corners that get the first and the last stop
    };
    // Angle 0 runs upwards and angles grow clockwise, so 90 runs to the right. In the row for 135
    // the box is twice as wide as high, yet the end colours must fall exactly on opposite corners:
    // the gradient's length has to follow from both sides and the angle, not from one side alone.
    for (const Case& c : {Case{0, ImVec2(0, 100), ImVec2(0, 0)}, Case{90, ImVec2(0, 0), ImVec2(200, 0)},
                          Case{180, ImVec2(0, 0), ImVec2(0, 100)}, Case{270, ImVec2(200, 0), ImVec2(0, 0)},
                          Case{135, ImVec2(0, 0), ImVec2(200, 100)}}) {
        SCOPED_TRACE(c.angle);
        capture([&](ImDrawList* dl) { loader::linearDeg(dl, ImVec2(0, 0), ImVec2(200, 100), c.angle, stops, 8); });
        ASSERT_EQ(vertices.size(), 81u);
        // The vertex must exist before its colour is read; a null pointer would end the whole test
        // program instead of failing one test.
        ASSERT_NE(at(c.black.x, c.black.y), nullptr);
        ASSERT_NE(at(c.white.x, c.white.y), nullptr);
        EXPECT_EQ(at(c.black.x, c.black.y)->col, IM_COL32(0, 0, 0, 255));
        EXPECT_EQ(at(c.white.x, c.white.y)->col, IM_COL32(255, 255, 255, 255));
    }
}

// Distance is measured against a separate radius for each axis, so (200, 50) and (100, 0) both lie
// on the rim although one is 100 and the other 50 pixels from the centre. Four cells a side put a
// vertex on the centre; an odd number would leave none there for at() to find.
TEST_F(GradientGrid, RadialCentreTakesTheFirstStopAndTheRimTheLast) {
    const loader::Stops stops = {{0.0f, ImVec4(1, 0, 0, 1)}, {1.0f, ImVec4(0, 0, 1, 1)}};
    capture([&](ImDrawList* dl) {
        loader::radial(dl, ImVec2(0, 0), ImVec2(200, 100), ImVec2(100, 50), 100, 50, stops, 4, 1.0f);
    });
    EXPECT_EQ(at(100, 50)->col, IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(at(200, 50)->col, IM_COL32(0, 0, 255, 255));
    EXPECT_EQ(at(100, 0)->col, IM_COL32(0, 0, 255, 255));
}

TEST_F(GradientGrid, VerticalStopsFillBandsAndTheRest) {
    const ImVec4 a(1, 0, 0, 1), b(0, 1, 0, 1);
    // Positions outside 0..1 are clamped; the part below the last stop keeps the colour at 1.
    capture([&](ImDrawList* dl) {
        loader::fillVerticalStops(dl, ImVec2(0, 0), ImVec2(100, 200), {{-0.5f, a}, {0.25f, a}, {0.5f, b}}, 0.5f);
    });
    // Bands 0..0.25 and 0.25..0.5, then the rest: three rectangles.
    ASSERT_EQ(vertices.size(), 12u);
    // Four vertices belong to each rectangle, so number 4 opens the second band at its top, 0.25 *
    // 200 = 50, and number 7 closes it at its bottom, 100. Number 11 is the last of the rest, at
    // the full height of 200.
    EXPECT_EQ(vertices[4].pos.y, 50.0f);
    EXPECT_EQ(vertices[4].col, IM_COL32(255, 0, 0, 128));
    EXPECT_EQ(vertices[7].pos.y, 100.0f);
    EXPECT_EQ(vertices[7].col, IM_COL32(0, 255, 0, 128));
    EXPECT_EQ(vertices[11].pos.y, 200.0f);
    EXPECT_EQ(vertices[11].col, IM_COL32(0, 255, 0, 128));
}

}  // namespace
