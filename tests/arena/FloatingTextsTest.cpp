// Floating texts on the test clock: the queue's bound, the "+" for an empty
// text, the SP look, the fade, the rise, icons, and points behind the camera.
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <glm/mat4x4.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::RecordedText;
using testing_support::TextRecorder;

// A camera that maps x and y straight to the screen (50 units to the
// display's half) and looks down -z: a point with z > 1 lies behind it.
gfx::SceneSetup floatingCamera(float turnedBy = 0.0f) {
    // With the point at z = 0, w is 1 and x = 10 becomes 10 / 50 = 0.2 of the half width: 960 +
    // 0.2 * 960 = 1152 on a 1920 pixel display.
    gfx::SceneSetup setup;
    glm::mat4 projection(1.0f);
    projection[0][0] = 1.0f / 50.0f;
    projection[1][1] = 1.0f / 50.0f;
    projection[2][2] = 0.0f;
    // glm indexes by column first, so this is the z column's share of w. The identity's 1 in the
    // last column adds the constant; z = 5 gives w = -4, behind the camera.
    projection[2][3] = -1.0f;  // w = 1 - z
    setup.projection = projection;
    setup.view = glm::mat4(1.0f);
    // Column 3 holds the translation. With turnedBy = 10 a point at z = 5 moves to -5, and w
    // becomes 6.
    setup.view[3][2] = -turnedBy;  // moves every point along -z: in front of the camera again
    return setup;
}

struct ImageQuad {
    ImVec2 min;
    ImVec2 max;
};

// Where the texture's quads lie in the finished frame.
std::vector<ImageQuad> quadsOf(ImTextureID texture) {
    // ImGui's draw data is valid from the end of a frame to the start of the next, so call this
    // after drawTexts; without draw data the result is empty.
    std::vector<ImageQuad> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // A command with a user callback carries no triangles to read.
            if (cmd.TextureId != texture || cmd.UserCallback != nullptr) continue;
            // ImGui draws an image as two triangles, six indices, so each step of six is one quad.
            // This holds as long as the texture is used for plain images only.
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6) {
                // Starts inside out, so the first vertex sets both corners.
                ImageQuad quad{ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f)};
                for (unsigned k = 0; k < 6; ++k) {
                    // Indices count from the command's own VtxOffset, and the command's indices
                    // start at IdxOffset; both must be added, or a later command reads another
                    // one's vertices.
                    const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + k]];
                    quad.min = ImVec2(std::min(quad.min.x, v.pos.x), std::min(quad.min.y, v.pos.y));
                    quad.max = ImVec2(std::max(quad.max.x, v.pos.x), std::max(quad.max.y, v.pos.y));
                }
                out.push_back(quad);
            }
        }
    }
    return out;
}

// Enters an arena, then swaps its camera for the flat one, so that screen positions can be worked
// out by hand. Texts are pushed with a chosen age, drawn in one frame by drawTexts, and read back
// through a TextRecorder and, for icons, quadsOf.
class FloatingTexts : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        enter(7);
        gfx::beginScene(screen->scene, floatingCamera(), ImVec2(0, 0), ImVec2(1920, 1080));
        // Plain white pixels, four bytes each. Only the texture ids matter: they are registered
        // under the icons' asset paths, and quadsOf tells the icons apart by them.
        const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
        spIcon = setNamedTexture(assetPath("assets/images/sp_icon.svg"), white.data(), 16, 16).id;
        coinIcon = setNamedTexture(assetPath("assets/images/coin.png"), white.data(), 16, 16).id;
        ASSERT_NE(spIcon, nullptr);
        ASSERT_NE(coinIcon, nullptr);
    }

    // One frame with the texts drawn into a window of their own.
    void drawTexts() {
        ui.frame([&] {
            // Position and size must be set before Begin. The window covers the whole display, so
            // its clip rectangle cuts no text off.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1920, 1080));
            ImGui::Begin("##fx-under-test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            screen->drawFloatingTexts(ImGui::GetWindowDrawList());
            ImGui::End();
        });
    }

    // The projected point a text at pos rises from.
    ImVec2 anchorOf(glm::vec3 pos) const {
        ImVec2 at;
        // Texts start 2.5 units above the given position. A point behind the camera fails the test
        // here.
        EXPECT_TRUE(gfx::worldToScreen(screen->scene, glm::vec3(pos.x, pos.y + 2.5f, pos.z), at));
        return at;
    }

    // Pushes a text that started age seconds ago on the test clock.
    void pushAged(const std::string& text, double age, ImU32 colour = 0xFFFFFFFF, float size = 18.0f,
                  const std::string& icon = "", bool sp = false, glm::vec3 pos = glm::vec3(0.0f)) {
        screen->pushFloatingText(pos, text, colour, size, icon, sp);
        // The start is moved back after the push, on the entry just appended. A negative age puts
        // it in the future.
        screen->floatingTexts.back().startTime = clock.now - age;
    }

    ImTextureID spIcon = nullptr;
    ImTextureID coinIcon = nullptr;
};

TEST_F(FloatingTexts, TheFortyFirstTextPushesOutTheOldest) {
    for (int i = 0; i <= 40; ++i) screen->pushFloatingText(glm::vec3(0.0f), "T" + std::to_string(i), 0xFFFFFFFF, 18.0f, "", false);
    TextRecorder texts;
    drawTexts();
    EXPECT_EQ(texts.find("T0"), nullptr);
    // Each text is drawn twice, first its shadow and then the text itself, so one visible text
    // counts as two records.
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(texts.all("T" + std::to_string(i)).size(), 2u) << i;
    EXPECT_EQ(screen->floatingTexts.front().text, "T1");
}

TEST_F(FloatingTexts, AnEmptyTextShowsAPlus) {
    pushAged("", 0.0);
    TextRecorder texts;
    drawTexts();
    ASSERT_EQ(texts.all("+").size(), 2u);
    // Index 1 is the text; index 0 is its shadow.
    EXPECT_EQ(texts.all("+")[1]->colour, 0xFFFFFFFFu);
}

// t = age / life; the drawn colour, the shadow's alpha and the rise follow it.
struct FadeCase {
    const char* name;
    // In seconds; the life it is measured against is 1.5, or 1.6 for an SP text.
    double age;
    ImU32 colour;
    float size;
    bool sp;
    // When false, the three expected values after it are not looked at.
    bool drawn;
    ImU32 textColour;
    ImU32 shadowColour;
    float sizeDrawn;
};

TEST_F(FloatingTexts, FadeRiseAndSpLookFollowTheTextsLife) {
    // Alpha is full up to t = 0.7 and then falls as (1 - t) / 0.3. For SpLivesLonger t = 1.55 /
    // 1.6 = 0.96875, which leaves 0.104, and trunc(0.104 * 255) = 26 = 0x1A. Colours are in
    // ImGui's order, alpha, blue, green, red, so the SP look 0xFF37AFD4 has red 0xD4.
    const FadeCase cases[] = {
        {"Fresh", 0.0, 0xFF44AAFF, 18.0f, false, true, 0xFF44AAFF, 0xFF000000, 18.0f},
        {"StillFullAtSeventyPercent", 1.05, 0xFF44AAFF, 18.0f, false, true, 0xFF44AAFF, 0xFF000000, 18.0f},
        // t = 0.85: half the alpha, trunc(0.5 * 255) = 127.
        {"HalfAtEightyFivePercent", 0.85 * 1.5, 0xFF44AAFF, 18.0f, false, true, 0x7F44AAFF, 0x7F000000, 18.0f},
        // Alpha 0x80 fades from 128, the shadow still from 255: at t = 0.95
        // trunc(128 / 6) = 21 and trunc(255 / 6) = 42.
        {"OwnAlphaStartsFromItself", 0.0, 0x8044AAFF, 18.0f, false, true, 0x8044AAFF, 0xFF000000, 18.0f},
        {"OwnAlphaFadesFromItself", 0.95 * 1.5, 0x8044AAFF, 18.0f, false, true, 0x1544AAFF, 0x2A000000, 18.0f},
        // Size 14 alone gives the SP look, colour and all.
        {"SizeFourteenLooksLikeSp", 0.0, 0xFF44AAFF, 14.0f, false, true, 0xFF37AFD4, 0xFF000000, 14.0f},
        {"SpTextIsForcedToFourteen", 0.85 * 1.6, 0xFF0000FF, 30.0f, true, true, 0x7F37AFD4, 0x7F000000, 14.0f},
        {"PastItsLife", 1.51, 0xFF44AAFF, 18.0f, false, false, 0, 0, 0},
        {"SpLivesLonger", 1.55, 0xFF44AAFF, 18.0f, true, true, 0x1A37AFD4, 0x1A000000, 14.0f},
        {"NotYetStarted", -0.2, 0xFF44AAFF, 18.0f, false, false, 0, 0, 0},
    };
    for (const FadeCase& c : cases) {
        // Otherwise the previous case's text, which has the same wording, would be drawn and
        // counted too.
        screen->floatingTexts.clear();
        const glm::vec3 pos(10.0f, 1.0f, 0.0f);
        // The literal is split because "f" is a hex digit and would be read as part of the escape
        // \xA4.
        pushAged("Du schl\xC3\xA4" "fst.", c.age, c.colour, c.size, "", c.sp, pos);
        TextRecorder texts;
        drawTexts();
        const auto drawn = texts.all("Du schl\xC3\xA4" "fst.");
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(drawn.size(), 2u) << c.name;
        const RecordedText& shadow = *drawn[0];
        const RecordedText& text = *drawn[1];
        EXPECT_EQ(text.colour, c.textColour) << c.name;
        EXPECT_EQ(shadow.colour, c.shadowColour) << c.name;
        EXPECT_FLOAT_EQ(text.size, c.sizeDrawn) << c.name;
        const double life = c.sp ? 1.6 : 1.5;
        const float t = static_cast<float>(c.age / life);
        const ImVec2 at = anchorOf(pos);
        const float w = text.max.x - text.min.x;
        const float h = text.max.y - text.min.y;
        // Centred on the point, risen by 50 s over the whole life.
        EXPECT_NEAR(text.min.x, at.x - w * 0.5f, 0.01f) << c.name;
        // The text's lower edge starts on the point, hence the - h; at t = 0.85 it has risen by
        // 42.5 pixels.
        EXPECT_NEAR(text.min.y, at.y - 50.0f * t - h, 0.01f) << c.name;
        EXPECT_EQ(shadow.min.x, text.min.x + 1.0f) << c.name;
        EXPECT_EQ(shadow.min.y, text.min.y + 1.0f) << c.name;
        // The SP icon only for a real SP text.
        const std::vector<ImageQuad> icons = quadsOf(spIcon);
        // The SP icon is a square as high as the text, 3 pixels to its left. It hangs outside the
        // centring: the text alone is centred on the point, unlike a text with an icon path.
        if (c.sp) {
            ASSERT_EQ(icons.size(), 1u) << c.name;
            EXPECT_NEAR(icons[0].min.x, text.min.x - h - 3.0f, 0.01f) << c.name;
            EXPECT_NEAR(icons[0].max.x, text.min.x - 3.0f, 0.01f) << c.name;
            EXPECT_NEAR(icons[0].min.y, text.min.y, 0.01f) << c.name;
            EXPECT_NEAR(icons[0].max.y, text.min.y + h, 0.01f) << c.name;
        } else {
            // Size 14 without the SP flag takes the colour but not the icon.
            EXPECT_TRUE(icons.empty()) << c.name;
        }
    }
}

TEST_F(FloatingTexts, AnIconSitsLeftOfTheTextAndTheBlockStaysCentred) {
    pushAged("+12", 0.0, 0xFF00D7FF, 18.0f, "assets/images/coin.png");
    TextRecorder texts;
    drawTexts();
    const auto drawn = texts.all("+12");
    ASSERT_EQ(drawn.size(), 2u);
    const RecordedText& text = *drawn[1];
    const float w = text.max.x - text.min.x;
    const float h = text.max.y - text.min.y;
    const ImVec2 at = anchorOf(glm::vec3(0.0f));
    // Icon side plus the gap to the text. Both count towards the centred block: a text 30 wide
    // makes a block of 52, so the icon starts 26 left of the point and the text 4 left of it.
    const float margin = 18.0f + 4.0f;
    const float left = at.x - (w + margin) * 0.5f;
    EXPECT_NEAR(text.min.x, left + margin, 0.01f);
    const std::vector<ImageQuad> icons = quadsOf(coinIcon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_NEAR(icons[0].min.x, left, 0.01f);
    EXPECT_NEAR(icons[0].max.x, left + 18.0f, 0.01f);
    // Centred on the text's line, so an icon taller than the text sticks out equally above and
    // below.
    EXPECT_NEAR(icons[0].min.y, text.min.y + (h - 18.0f) * 0.5f, 0.01f);
    EXPECT_NEAR(icons[0].max.y, text.min.y + (h + 18.0f) * 0.5f, 0.01f);
}

TEST_F(FloatingTexts, BehindTheCameraATextKeepsItsPlaceUntilTheCameraTurns) {
    pushAged("vorne", 0.2);
    // z = 5 gives w = -4 with the default camera, while "vorne" at z = 0 has w = 1.
    pushAged("hinten", 0.2, 0xFFFFFFFF, 18.0f, "", false, glm::vec3(0.0f, 0.0f, 5.0f));
    TextRecorder texts;
    drawTexts();
    EXPECT_EQ(texts.all("vorne").size(), 2u);
    EXPECT_EQ(texts.find("hinten"), nullptr);
    // A text behind the camera is skipped for the frame but stays in the queue; dropping it would
    // lose it for the rest of its life.
    ASSERT_EQ(screen->floatingTexts.size(), 2u);
    EXPECT_EQ(screen->floatingTexts.back().text, "hinten");
    // Moved along its axis the camera has the point in front again.
    gfx::beginScene(screen->scene, floatingCamera(10.0f), ImVec2(0, 0), ImVec2(1920, 1080));
    // Forgets the first frame, so the two records found below come from the second.
    texts.clear();
    drawTexts();
    EXPECT_EQ(texts.all("hinten").size(), 2u);
}

TEST_F(FloatingTexts, DamageNumbersAreGroupedAndTimedByKind) {
    // The amount gets a minus sign and dots between thousands. A critical hit changes the colour
    // only; longLived alone extends the time from 2.5 to 3 seconds.
    const struct {
        const char* key;
        int64_t amount;
        bool crit;
        bool longLived;
        const char* text;
        ImU32 colour;
        double lasts;
    } cases[] = {
        {"e12", 7, false, false, "-7", 0xFFFFFFFF, 2.5},
        {"e13", 1234567, true, false, "-1.234.567", 0xFF33DDFF, 2.5},
        {"self", 90, false, true, "-90", 0xFFFFFFFF, 3.0},
    };
    for (const auto& c : cases) {
        screen->showDamageNumber(c.key, c.amount, c.crit, c.longLived);
        ASSERT_EQ(screen->damageNumbers.count(c.key), 1u) << c.key;
        EXPECT_EQ(screen->damageNumbers[c.key].text, c.text);
        EXPECT_EQ(screen->damageNumbers[c.key].colour, c.colour);
        // endTime is a point on the clock, not a duration.
        EXPECT_DOUBLE_EQ(screen->damageNumbers[c.key].endTime, clock.now + c.lasts);
    }
    // Nothing for no damage or no key.
    screen->showDamageNumber("p5", 0, false, false);
    screen->showDamageNumber("", 10, false, false);
    // Looked up with count, since operator[] would itself create the entry that must be absent.
    EXPECT_EQ(screen->damageNumbers.count("p5"), 0u);
    EXPECT_EQ(screen->damageNumbers.count(""), 0u);
}

}  // namespace
