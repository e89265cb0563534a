// Random and mutated page documents through the reply reader and the node
// renderer: several frames each, with the mouse moving and clicking over them.
// Nothing may crash or leave ImGui's stacks unbalanced, and no reply is both
// drawn and shown as an error.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::HeadlessImGui;
using testing_support::TempDir;

const char* const kTypes[] = {"text", "h", "hr", "img", "a", "box", "table", "form", "in", "sel", "btn", "?", ""};
const char* const kMembers[] = {"t",  "r",   "x",    "c",   "b",   "l",    "text", "src", "w",  "h",   "q",
                                "ext", "row", "cls", "p",   "bg",  "rows", "m",    "hid", "type", "name", "v",
                                "ph", "chk", "dis",  "o",   "sel", "label", "sub"};

// Any JSON value, of the kinds a broken or hostile server could send.
json randomValue(std::mt19937& rng, int depth) {
    switch (rng() % (depth > 3 ? 9 : 11)) {
        case 0: return nullptr;
        case 1: return (rng() & 1) != 0;
        case 2: return static_cast<int64_t>(rng()) - (1LL << 31);
        case 3: return std::vector<double>{0.5, -1.0, 1e39, -1e308, 4097.0, 1e-300}[rng() % 6];
        case 4: return std::string(rng() % 40, static_cast<char>('a' + rng() % 26));
        case 5: return std::vector<const char*>{"page=a", "../x.png", "assets/a.png", "#123", "rgb(1,2", "card box",
                                                "post", "checkbox", "radio", "number", "textarea", "\n \n", ""}[rng() % 13];
        case 6: return std::string(1 + rng() % 3000, ' ') + "wort";
        case 7: return std::string("\xff\xfe\xc3", 1 + rng() % 3);
        case 8: return static_cast<uint64_t>(-1);
        case 9: {
            json a = json::array();
            for (int i = static_cast<int>(rng() % 4); i > 0; --i) a.push_back(randomValue(rng, depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            for (int i = static_cast<int>(rng() % 4); i > 0; --i)
                o[kMembers[rng() % std::size(kMembers)]] = randomValue(rng, depth + 1);
            return o;
        }
    }
}

// A node of a random type with members that fit it now and then, and children.
json randomNode(std::mt19937& rng, int depth) {
    json node = json::object();
    node["t"] = kTypes[rng() % std::size(kTypes)];
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) node[kMembers[rng() % std::size(kMembers)]] = randomValue(rng, depth);
    const std::string t = node["t"].is_string() ? node["t"].get<std::string>() : std::string();
    if (t == "text" || rng() % 5 == 0) {
        json runs = json::array();
        for (int i = static_cast<int>(rng() % 4); i > 0; --i) runs.push_back({{"x", randomValue(rng, 3)}, {"b", rng() % 2 == 0}});
        node["r"] = runs;
    }
    if (depth < 7 && (t == "box" || t == "a" || t == "form" || rng() % 4 == 0)) {
        json children = json::array();
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) children.push_back(randomNode(rng, depth + 1));
        node["c"] = children;
    }
    if (t == "table" && depth < 7) {
        json rows = json::array();
        for (int r = static_cast<int>(rng() % 4); r > 0; --r) {
            json row = json::array();
            // Wide rows (past the 32-column cap) only at the top: nested, they would multiply.
            for (int c = static_cast<int>(rng() % (depth == 0 ? 40 : 5)); c > 0; --c)
                row.push_back({{"h", rng() % 3 == 0}, {"c", json::array({randomNode(rng, depth + 1)})}});
            rows.push_back(row);
        }
        node["rows"] = rows;
    }
    if (t == "sel") {
        json options = json::array();
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) options.push_back({{"l", randomValue(rng, 3)}, {"sel", rng() % 3 == 0}});
        node["o"] = options;
    }
    return node;
}

// A chain deeper than the renderer draws.
json deepChain(int levels) {
    json node = {{"t", "text"}, {"r", json::array({{{"x", "unten"}}})}};
    for (int i = 0; i < levels; ++i) node = {{"t", (i % 3 == 0) ? "a" : "box"}, {"c", json::array({node})}};
    return node;
}

std::string randomReply(std::mt19937& rng) {
    json doc = json::array();
    for (int i = static_cast<int>(1 + rng() % 6); i > 0; --i) doc.push_back(randomNode(rng, 0));
    if (rng() % 10 == 0) doc.push_back(deepChain(60 + static_cast<int>(rng() % 60)));
    json reply = {{"ok", true}, {"doc", doc}};
    switch (rng() % 12) {
        case 0: reply["ok"] = randomValue(rng, 4); break;
        case 1: reply["message"] = randomValue(rng, 4); break;
        case 2: reply["doc"] = randomValue(rng, 2); break;
        default: break;
    }
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string mutate(std::string text, std::mt19937& rng) {
    static const char* const pieces[] = {"{", "}", "[", "]", ",", ":", "\"", "\"t\":\"box\"", "\"c\":[", "null", "1e999", "\\u0000", "\"r\":[{\"x\":"};
    for (int e = static_cast<int>(1 + rng() % 5); e > 0; --e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 4) {
            case 0:
                if (at < text.size()) text.erase(at, 1 + rng() % 12);
                break;
            case 1: text.insert(at, pieces[rng() % std::size(pieces)]); break;
            case 2:
                if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
                break;
            default:
                if (!text.empty()) text.insert(at, text.substr(rng() % text.size(), rng() % 64));
        }
    }
    return text;
}

std::vector<std::string> fixtureReplies() {
    std::vector<std::string> out;
    for (const char* page : {"wp_nodes", "wp_form", "wp_group", "wp_array", "admin"}) {
        std::ifstream in(std::string(VLM_STANDIN_FIXTURES) + "/public/api/client/page.php@page=" + page + ".json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

class WebPageRandom : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(&testing_support::fakeTextureBackend);
        // Both renderers draw past 65,536 vertices per list by vertex offsets.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        config.api_base = "http://127.0.0.1:9/public/api/";  // Http is never started: requests fail at once
        config.public_root = root.file("public");
    }
    void TearDown() override {
        clearTextureCache();
        setTextureBackend(nullptr);
    }

    // Takes the reply and draws it for a few frames at a random width, the mouse
    // moving and pressing; false when a frame left ImGui's stacks unbalanced.
    bool takeAndDraw(const std::string& body, std::mt19937& rng) {
        App app(config);
        WebPage page(app, [](const std::string&) { return true; });
        page.onResponse(HttpResponse{static_cast<int32_t>(rng() % 2 ? 200 : 500), body, "", "application/json"}, rng() % 4 == 0);
        if (page.isLoaded() && !page.errorShown().empty()) ++drawnAndFailed;
        if (page.isLoaded()) ++loaded;
        const float width = static_cast<float>(1 + rng() % 1400);
        ImGuiIO& io = ImGui::GetIO();
        for (int f = 0; f < 4; ++f) {
            io.MousePos = ImVec2(static_cast<float>(rng() % 1500), static_cast<float>(rng() % 900));
            io.MouseDown[0] = rng() % 3 == 0;
            ui.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1500, 900));
                ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
                page.draw(width);
                ImGui::End();
            });
            const ImGuiContext& g = *GImGui;
            if (g.CurrentWindowStack.Size != 0 || g.FontStack.Size != 0 || g.ColorStack.Size != 0 || g.StyleVarStack.Size != 0)
                return false;
        }
        io.MouseDown[0] = false;
        return true;
    }

    TempDir root;
    ClientConfig config;
    HeadlessImGui ui{ImVec2(1500.0f, 900.0f)};
    int loaded = 0;
    int drawnAndFailed = 0;
};

TEST_F(WebPageRandom, RandomDocumentsAreReadAndDrawnWithoutHarm) {
    std::mt19937 rng(20261214);
    for (int i = 0; i < 1500; ++i) {
        const std::string body = randomReply(rng);
        ASSERT_TRUE(takeAndDraw(body, rng)) << body.substr(0, 2000);
    }
    EXPECT_EQ(drawnAndFailed, 0);
    EXPECT_GT(loaded, 750);  // most of them are documents: the renderer saw them
}

TEST_F(WebPageRandom, MutatedRepliesAreReadAndDrawnWithoutHarm) {
    std::mt19937 rng(7);
    std::vector<std::string> seeds = fixtureReplies();
    ASSERT_FALSE(seeds.empty());
    for (int i = 0; i < 20; ++i) seeds.push_back(randomReply(rng));
    for (int i = 0; i < 1500; ++i) {
        const std::string body = mutate(seeds[rng() % seeds.size()], rng);
        ASSERT_TRUE(takeAndDraw(body, rng)) << body.substr(0, 2000);
    }
    EXPECT_EQ(drawnAndFailed, 0);
    EXPECT_GT(loaded, 75);
}

// Two tables under one ImGui id with other column counts in one frame end the
// program. A document of tens of thousands of tables can bring two ids together
// (they are 32-bit hashes); here two pages drawn at one place do it for sure.
TEST_F(WebPageRandom, TwoTablesUnderOneIdInAFrameLeaveTheSecondOut) {
    App app(config);
    WebPage twoColumns(app, nullptr);
    WebPage threeColumns(app, nullptr);
    const auto table = [](int columns) {
        json row = json::array();
        for (int i = 0; i < columns; ++i) row.push_back({{"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", "z"}}})}}})}});
        return json({{"ok", true}, {"doc", json::array({{{"t", "table"}, {"rows", json::array({row})}}})}}).dump();
    };
    twoColumns.onResponse(HttpResponse{200, table(2), "", "application/json"}, false);
    threeColumns.onResponse(HttpResponse{200, table(3), "", "application/json"}, false);
    for (int f = 0; f < 3; ++f)
        ui.frame([&] {
            ImGui::Begin("page");
            twoColumns.draw(600.0f);
            threeColumns.draw(600.0f);
            ImGui::End();
        });
    EXPECT_EQ(GImGui->Tables.GetByKey(GImGui->Tables.GetByIndex(0)->ID)->ColumnsCount, 2);
}

}  // namespace
