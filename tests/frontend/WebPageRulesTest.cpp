// Layout and form rules of server pages, each shown with a small document handed
// to the page as its reply and drawn in headless frames: where words and
// pictures land, how grids and tables split, how deep a tree is drawn, and what
// a form sends.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::RecordedText;
using testing_support::TempDir;
using testing_support::TextRecorder;

// A page without a server: documents come in as replies, targets it follows are recorded.
class RulesPage {
public:
    explicit RulesPage(float width = 900.0f, const std::string& publicRoot = {})
        : width_(width), app_(config(publicRoot)), page_(app_, [this](const std::string& target) {
              targets.push_back(target);
              return true;
          }) {}

    static ClientConfig config(const std::string& publicRoot) {
        ClientConfig c;
        c.api_base = "http://127.0.0.1:9/public/api/";  // never asked: documents are handed in
        c.public_root = publicRoot;
        return c;
    }

    void show(const std::string& doc) {
        page_.onResponse(HttpResponse{200, R"({"ok": true, "doc": )" + doc + "}", "", "application/json"}, false);
        ASSERT_TRUE(page_.isLoaded()) << page_.errorShown();
    }

    std::function<void()> drawer() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width_ + 40.0f, 1000.0f));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            page_.draw(width_);
            ImGui::End();
        };
    }

    // One frame, with the kit's texts recorded afresh.
    const TextRecorder& frame() {
        texts.clear();
        ui.frame(drawer());
        return texts;
    }

    // The place of the item with this label under the id path, found by hovering
    // the page; clicked there when asked.
    std::optional<ImVec2> find(const std::vector<int>& path, const char* label, bool click) {
        ImGuiID id = 0;
        ui.frame([&] {
            ImGui::Begin("page");
            for (int i : path) ImGui::PushID(i);
            id = ImGui::GetID(label);
            for (size_t i = 0; i < path.size(); ++i) ImGui::PopID();
            ImGui::End();
        });
        ImGuiIO& io = ImGui::GetIO();
        for (float y = 2.0f; y < 400.0f; y += 4.0f)
            for (float x = 4.0f; x < width_; x += 8.0f) {
                io.MousePos = ImVec2(x, y);
                ui.frame(drawer());
                if (GImGui->HoveredId == id) {
                    if (click) ui.click(ImVec2(x, y), drawer());
                    return ImVec2(x, y);
                }
            }
        return std::nullopt;
    }

    // Clicks into the field and types the text, one character event each.
    bool type(const std::vector<int>& path, const char* label, const std::string& text) {
        if (!find(path, label, true)) return false;
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            ui.frame(drawer());
        }
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ui.frame(drawer());
        return true;
    }

    WebPage& page() { return page_; }
    std::vector<std::string> targets;
    TextRecorder texts;
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};

private:
    float width_;
    App app_;
    WebPage page_;
};

// ---- Text runs

struct SpacingCase {
    const char* name;
    const char* runs;
    bool spaced;  // a space's width lies between the two words
};

TEST(WebPageRules, ASpaceSeparatesTwoRunsOnlyWhenTheSecondBeginsWithIt) {
    const SpacingCase cases[] = {
        {"one run", R"([{"x": "Hallo Welt"}])", true},
        {"space ends the first run", R"([{"x": "Hallo "}, {"x": "Welt"}])", false},
        {"space begins the second run", R"([{"x": "Hallo"}, {"x": " Welt"}])", true},
        {"no space at all", R"([{"x": "Hallo"}, {"x": "Welt"}])", false},
        {"bold second run", R"([{"x": "Hallo"}, {"x": " Welt", "b": true}])", true},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RulesPage p;
        p.show(std::string(R"([{"t": "text", "r": )") + c.runs + "}]");
        const TextRecorder& t = p.frame();
        const RecordedText* hallo = t.find("Hallo");
        const RecordedText* welt = t.find("Welt");
        ASSERT_TRUE(hallo && welt);
        EXPECT_FLOAT_EQ(welt->min.y, hallo->min.y);  // one line
        const float gapBetween = welt->min.x - hallo->max.x;
        const float space = ImGui::CalcTextSize(" ").x;
        if (c.spaced) EXPECT_NEAR(gapBetween, space, 0.51f);
        else EXPECT_NEAR(gapBetween, 0.0f, 0.51f);
    }
}

TEST(WebPageRules, ALineFeedStartsANewLineAndALeadingOneAHalfLineGap) {
    RulesPage p;
    p.show(R"([{"t": "text", "r": [{"x": "Oben"}]}, {"t": "text", "r": [{"x": "\nUnten\nDrunter"}]}])");
    const TextRecorder& t = p.frame();
    const RecordedText* oben = t.find("Oben");
    const RecordedText* unten = t.find("Unten");
    const RecordedText* drunter = t.find("Drunter");
    ASSERT_TRUE(oben && unten && drunter);
    const float line = drunter->min.y - unten->min.y;
    EXPECT_GT(line, 0.0f);
    EXPECT_EQ(drunter->min.x, unten->min.x);
    // The leading line feed adds half a font size on top of the usual line step.
    EXPECT_NEAR(unten->min.y - oben->min.y, line + ImGui::GetFontSize() * 0.5f + ImGui::GetStyle().ItemSpacing.y, 1.0f);
}

// ---- Pictures

class PictureRules : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(&testing_support::fakeTextureBackend);
        // A picture of 400 x 100 pixels in the asset tree the page reads from.
        const std::vector<unsigned char> rgba(400 * 100 * 4, 200);
        std::filesystem::create_directories(root.file("public/assets"));
        ASSERT_TRUE(stbi_write_png(root.file("public/assets/wide.png").c_str(), 400, 100, 4, rgba.data(), 400 * 4));
    }
    void TearDown() override {
        clearTextureCache();
        setTextureBackend(nullptr);
    }
    TempDir root;
};

// The size the page drew its one picture at, from the frame's draw data.
std::optional<ImVec2> pictureSize() {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const auto id = reinterpret_cast<intptr_t>(cmd.TextureId);
            if (id <= 0x1000 || cmd.ElemCount != 6) continue;
            ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImVec2 v = list->VtxBuffer[list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]].pos;
                lo = ImVec2(std::min(lo.x, v.x), std::min(lo.y, v.y));
                hi = ImVec2(std::max(hi.x, v.x), std::max(hi.y, v.y));
            }
            return ImVec2(hi.x - lo.x, hi.y - lo.y);
        }
    }
    return std::nullopt;
}

TEST_F(PictureRules, ASideLeftOpenFollowsThePicturesProportions) {
    struct Case {
        const char* sizes;
        float width;  // the page's width
        ImVec2 drawn;
    };
    const Case cases[] = {
        {R"("w": 200)", 900.0f, ImVec2(200, 50)},   // only w: the height follows
        {R"("h": 50)", 900.0f, ImVec2(200, 50)},    // only h: the width follows
        {"", 900.0f, ImVec2(400, 100)},             // neither: min(110, 100) high
        {"", 300.0f, ImVec2(300, 75)},              // then scaled down to the page's width
        {R"("w": 120, "h": 120)", 900.0f, ImVec2(120, 120)},  // both: as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sizes) + " at " + std::to_string(c.width));
        RulesPage p(c.width, root.file("public"));
        std::string doc = R"([{"t": "img", "src": "assets/wide.png")";
        if (*c.sizes) doc += std::string(", ") + c.sizes;
        p.show(doc + "}]");
        testing_support::waitForTexture(resolvePublicPath(RulesPage::config(root.file("public")), "assets/wide.png"));
        p.frame();
        const std::optional<ImVec2> size = pictureSize();
        ASSERT_TRUE(size.has_value());
        EXPECT_NEAR(size->x, c.drawn.x, 0.01f);
        EXPECT_NEAR(size->y, c.drawn.y, 0.01f);
    }
}

// ---- Containers

TEST(WebPageRules, ACardGridHasAsManyColumnsAsCardsOf230Fit) {
    struct Case {
        float width;
        int cards;
        int columns;
    };
    // (w + 8) / 238 columns, never more than the cards, never fewer than one.
    const Case cases[] = {{1000.0f, 5, 4}, {1000.0f, 3, 3}, {500.0f, 5, 2}, {460.0f, 5, 1}, {200.0f, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.cards));
        RulesPage p(c.width);
        std::string doc = R"([{"t": "box", "row": true, "c": [)";
        for (int i = 0; i < c.cards; ++i)
            doc += std::string(i ? "," : "") + R"({"t": "box", "c": [{"t": "text", "r": [{"x": "K)" + std::to_string(i) + R"("}]}]})";
        p.show(doc + "]}]");
        p.frame();
        const TextRecorder& t = p.frame();  // cards draw their backdrop from the frame before
        std::set<float> xs, ys;
        for (int i = 0; i < c.cards; ++i) {
            const RecordedText* card = t.find("K" + std::to_string(i));
            ASSERT_NE(card, nullptr) << i;
            xs.insert(card->min.x);
            ys.insert(card->min.y);
        }
        EXPECT_EQ(static_cast<int>(xs.size()), c.columns);
        EXPECT_EQ(static_cast<int>(ys.size()), (c.cards + c.columns - 1) / c.columns);
        if (c.columns > 1) {
            const float cardWidth = (c.width - static_cast<float>(c.columns - 1) * 8.0f) / static_cast<float>(c.columns);
            EXPECT_NEAR(*std::next(xs.begin()) - *xs.begin(), cardWidth + 8.0f, 0.5f);
        }
    }
}

TEST(WebPageRules, ATableShowsAtMost32Columns) {
    RulesPage p(1800.0f);
    std::string row = "[";
    for (int i = 0; i < 40; ++i)
        row += std::string(i ? "," : "") + R"({"c": [{"t": "text", "r": [{"x": "C)" + std::to_string(i) + R"("}]}]})";
    p.show(R"([{"t": "table", "rows": [[{"c": [{"t": "text", "r": [{"x": "kurz"}]}]}], )" + row + "]]}]");
    const TextRecorder& t = p.frame();
    EXPECT_NE(t.find("kurz"), nullptr);
    EXPECT_NE(t.find("C0"), nullptr);
    EXPECT_NE(t.find("C31"), nullptr);
    for (int i = 32; i < 40; ++i) EXPECT_EQ(t.find("C" + std::to_string(i)), nullptr) << i;
}

TEST(WebPageRules, NodesNestedSixtyLevelsDrawTheirFirst49) {
    // Box k holds the text "Lk" and box k + 1: box k is at level k, its text at k + 1.
    std::string doc;
    for (int k = 60; k >= 1; --k) {
        const std::string text = R"({"t": "text", "r": [{"x": "L)" + std::to_string(k) + R"("}]})";
        doc = R"({"t": "box", "c": [)" + text + (doc.empty() ? "" : "," + doc) + "]}";
    }
    RulesPage p;
    p.show("[" + doc + "]");
    const TextRecorder& t = p.frame();
    for (int k = 1; k <= 48; ++k) EXPECT_NE(t.find("L" + std::to_string(k)), nullptr) << k;
    for (int k = 49; k <= 60; ++k) EXPECT_EQ(t.find("L" + std::to_string(k)), nullptr) << k;
}

// ---- Forms: what a GET form sends is the target the page follows

TEST(WebPageRules, FormControlsSendWhatTheRulesSay) {
    RulesPage p;
    // 0: a drop-down whose last marked option wins; 1: a disabled field keeps and
    // sends its value; 2: a number field takes only decimal characters;
    // 3: a text area keeps its line feeds; 4: the button.
    p.show(R"([{"t": "form", "q": "page=suche", "c": [
        {"t": "sel", "name": "menge", "o": [{"l": "Eins", "v": "1"}, {"l": "Zwei", "v": "2", "sel": true},
                                           {"l": "Drei", "v": "3", "sel": 1}, {"l": "Vier", "v": "4"}]},
        {"t": "in", "name": "fest", "v": "bleibt", "dis": true},
        {"t": "in", "type": "number", "name": "zahl", "v": ""},
        {"t": "in", "type": "textarea", "name": "notiz", "v": ""},
        {"t": "btn", "label": "Suchen", "sub": true}]}])");
    p.frame();
    // Clicking the disabled field and typing leave it as it is.
    ASSERT_TRUE(p.type({0, 1}, "##in", "xyz"));
    ASSERT_TRUE(p.type({0, 2}, "##in", "12a,3.5e"));
    ASSERT_TRUE(p.type({0, 3}, "##ta", "Zeile 1\nZeile 2"));
    ASSERT_TRUE(p.find({0, 4}, "Suchen", true));
    p.frame();
    ASSERT_EQ(p.targets.size(), 1u);
    // Text fields in drawing order, then the drop-downs.
    EXPECT_EQ(p.targets[0], "page=suche&fest=bleibt&zahl=123.5&notiz=Zeile%201%0AZeile%202&menge=3");
}

}  // namespace
