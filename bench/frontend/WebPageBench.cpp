// A page document of about 2,000 nodes (with a 200-row table): the time to take
// the reply (parse and apply) beside nlohmann's bare parse of the same text, and
// the CPU time of one headless frame that lays it out and draws it (target: under 2 ms).
#include "app/App.h"
#include "frontend/WebPage.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A generated page goes through the two stages of WebPage, taking a reply and drawing, and each is
// timed alone. The document has 842 top-level nodes: a heading, 400 texts, 400 links, 40 rules
// (one for each tenth i) and a table with a header and 200 rows. Its text is built once and
// shared, so the page and the bare parser get identical input. Arrays are spelled json::array
// because a braced list made only of pairs that begin with a string would otherwise become an
// object.
std::string largeDocument() {
    using nlohmann::json;
    json doc = json::array();
    doc.push_back({{"t", "h"}, {"text", "Marktplatz"}, {"l", 1}});
    for (int i = 0; i < 400; ++i) {
        doc.push_back({{"t", "text"}, {"r", json::array({{{"x", "Angebot " + std::to_string(i) + ": "}, {"c", "gold"}},
                                                            {{"x", "Ein Gladius mit Scharte, gut erhalten."}}})}});
        doc.push_back({{"t", "a"}, {"q", "page=markt&id=" + std::to_string(i)},
                       {"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", "Ansehen"}}})}}})}});
        if (i % 10 == 0) doc.push_back({{"t", "hr"}});
    }
    json rows = json::array();
    rows.push_back(json::array({{{"h", true}, {"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", "Name"}}})}}})}},
                                {{"h", true}, {"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", "Preis"}}})}}})}}}));
    for (int i = 0; i < 200; ++i)
        rows.push_back(json::array(
            {{{"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", "Schwert " + std::to_string(i)}}})}}})}},
             {{"c", json::array({{{"t", "text"}, {"r", json::array({{{"x", std::to_string(1000 + i) + " Silber"}}})}}})}}}));
    doc.push_back({{"t", "table"}, {"rows", rows}});
    return json{{"ok", true}, {"doc", doc}}.dump();
}

const std::string& documentText() {
    static const std::string text = largeDocument();
    return text;
}

struct Ui {
    // Sets up what ImGui needs to run without a window or renderer: a display size, a positive
    // time step and a built font atlas, which asking for its pixels brings about. The null ini
    // name keeps it from reading or writing a settings file.
    Ui() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Ui() { ImGui::DestroyContext(); }
};

void frame(WebPage& page) {
    ImGui::NewFrame();
    // Position and size apply to the next window begun, so they must come before Begin.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
    page.draw(1200.0f);
    ImGui::End();
    // Ends the frame and builds the draw lists, but nothing passes them to a graphics card, so
    // only CPU work is timed.
    ImGui::Render();
}

void BM_WebPageTakeReply(benchmark::State& state) {
    // The page is given this app, so the app is declared first and is destroyed last.
    App app(ClientConfig{});
    WebPage page(app, [](const std::string&) { return true; });
    const HttpResponse reply{200, documentText(), "", "application/json"};
    for (auto _ : state) page.onResponse(reply, false);
    state.counters["bytes"] = static_cast<double>(documentText().size());
}
BENCHMARK(BM_WebPageTakeReply)->Unit(benchmark::kMillisecond);

void BM_BareJsonParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(documentText()));
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

void BM_WebPageFrame(benchmark::State& state) {
    // Comes first so that the ImGui context exists before the page draws and is destroyed only
    // after the page and the app.
    Ui ui;
    App app(ClientConfig{});
    WebPage page(app, [](const std::string&) { return true; });
    page.onResponse(HttpResponse{200, documentText(), "", "application/json"}, false);
    if (!page.isLoaded()) state.SkipWithError("the document was not taken");
    frame(page);  // sizes measured in the first frame settle
    frame(page);
    for (auto _ : state) frame(page);
}
BENCHMARK(BM_WebPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
