// CPU time to build one UI frame of a kit-heavy screen at 1920 x 1080, headless
// (new frame, the drawing calls, Render; no GPU), beside the same frame drawn
// with bare Dear ImGui calls. The target is under 1 ms per frame.
//
// The screen: the login backdrop with curtains, 24 framed and 24 textured
// buttons, 8 tabs, 4 gradient buttons, 60 rows of left and right aligned text
// with formatted numbers at three font sizes, and 24 images.
#include "config/ClientConfig.h"
#include "bench/support/HeadlessUi.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The order of these four names ties three tables together: setUp fills imageIds and reads its
// size table by the same index. kitFrame looks images up by path, bareFrame through the stored
// ids.
const char* const imagePaths[] = {"bench/portrait", "bench/banner", "bench/item", "bench/tall"};
// Addresses of the id fields in what setNamedTexture returns, read again at every draw. setUp must
// run before bareFrame, and those entries must stay where they are while frames are drawn.
const ImTextureID* imageIds[4];

struct Labels {
    std::vector<std::string> buttons, twoLine, tabs, names, numbers;
};

// Builds the strings on the first call and returns the same object afterwards, so neither frame
// pays for joining them.
const Labels& labels() {
    static const Labels l = [] {
        Labels out;
        for (int i = 0; i < 24; ++i) {
            // ImGui hides what follows ## but hashes the whole label, so "Kaufen##0" to
            // "Kaufen##23" are 24 separate IDs with the same visible text.
            out.buttons.push_back("Kaufen##" + std::to_string(i));
            out.twoLine.push_back("Zur\nArena " + std::to_string(i));
        }
        for (int i = 0; i < 8; ++i) out.tabs.push_back("Reiter " + std::to_string(i));
        for (int i = 0; i < 60; ++i) out.names.push_back("Gladiator Nummer " + std::to_string(i));
        return out;
    }();
    return l;
}

// Both benchmarks call this. The static flag turns the second call into a no-op, so they share one
// ImGui context and one set of textures whichever runs first.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    ClientConfig config;
    config.public_root = "/nonexistent";  // the system fonts
    benchui::createHeadlessContext(config);
    // bareFrame repeats this factor as its own constant cs; change both together or the two frames
    // draw text at different sizes.
    setContentScale(1.2f);
    setTextureBackend(&benchui::noGpu);
    const int sizes[4][2] = {{128, 128}, {512, 128}, {64, 64}, {96, 192}};
    for (int i = 0; i < 4; ++i) {
        // Four bytes per pixel, so the 512 x 128 image takes 262144 bytes. The alpha byte is 200
        // too, which leaves the images slightly transparent.
        std::vector<uint8_t> px(static_cast<size_t>(sizes[i][0]) * sizes[i][1] * 4, 200);
        imageIds[i] = &setNamedTexture(imagePaths[i], px.data(), sizes[i][0], sizes[i][1]).id;
    }
    std::vector<uint8_t> px(64 * 32 * 4, 180);
    setNamedTexture(assetPath("assets/ordel-reference/button-normal.webp"), px.data(), 64, 32);
    setNamedTexture(assetPath("assets/ordel-reference/button-hover.webp"), px.data(), 64, 32);
    // Called only to build the strings now, before the timed loop.
    labels();
}

// The position and size apply to the next Begin only, so they must come before it. Each call needs
// a matching endScreen.
void beginScreen() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
}

// Render closes the frame and builds the draw data whose vertex count the benchmarks read; nothing
// is sent to a GPU.
void endScreen() {
    ImGui::End();
    ImGui::Render();
}

// Top left corner of cell i in a grid six wide with gaps of 8. For i = 8 with origin (320, 40) and
// cells of 150 x 36, column 2 and row 1 give (636, 84).
ImVec2 cell(int i, float x0, float y0, float w, float h) {
    return ImVec2(x0 + static_cast<float>(i % 6) * (w + 8), y0 + static_cast<float>(i / 6) * (h + 8));
}

// Positions, labels and counts here are repeated by hand in bareFrame. A change to one has to be
// made in the other, or the two times no longer compare the same screen.
void kitFrame() {
    const Labels& l = labels();
    beginScreen();
    drawLoginBackdrop(ImGui::GetBackgroundDrawList(), ImVec2(1920, 1080), true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 320, 40, 150, 36);
        framedButton(l.buttons[i].c_str(), p, ImVec2(150, 36), "Kaufen", 13, i % 5 != 0);
    }
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 320, 230, 150, 48);
        texturedButton(l.twoLine[i].c_str(), p, ImVec2(150, 48), l.twoLine[i], 12, i % 7 != 0, i % 2 == 0, 0xFF1A2A3A);
    }
    ImGui::SetCursorScreenPos(ImVec2(320, 480));
    for (int i = 0; i < 8; ++i) {
        tabButton(l.tabs[i].c_str(), i == 2, 0);
        ImGui::SameLine();
    }
    ImGui::NewLine();
    for (int i = 0; i < 4; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(320 + static_cast<float>(i) * 170, 530));
        gradientButton(i == 0 ? "Angreifen" : i == 1 ? "Verteidigen" : i == 2 ? "Heilen" : "Fliehen", ImVec2(160, 40));
    }
    for (int row = 0; row < 60; ++row) {
        const float y = 590 + static_cast<float>(row % 30) * 16;
        const float x = row < 30 ? 320 : 1000;
        // Sizes repeat every 3 rows and the second argument every 4, so all six pairings occur
        // within 12 rows. popFont must end each row, or the font stack grows.
        pushUiFont(row % 3 == 0 ? 14 : row % 3 == 1 ? 11 : 16, row % 4 == 0);
        drawText(dl, ImVec2(x, y), 0xFFA0D5E8, l.names[row]);
        drawTextRight(dl, ImVec2(x + 600, y), 0xFF00D7FF, formatNumber(1234.5 * row, 2));
        popFont();
    }
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 1400, 40, 70, 70);
        const ImVec2 q(p.x + 70, p.y + 70);
        switch (i % 4) {
        case 0: drawImageContain(dl, imagePaths[i % 4], p, q, 1.0f); break;
        case 1: drawImageCover(dl, imagePaths[i % 4], p, q, 0.5f, 0.3f); break;
        case 2: drawImageCircle(dl, imagePaths[i % 4], ImVec2(p.x + 35, p.y + 35), 35); break;
        default: drawImageFaded(dl, imagePaths[i % 4], p, q, 0.4f); break;
        }
    }
    endScreen();
}

// The same screen with bare ImGui calls: one baked font per face drawn at the
// wanted size through AddText's size argument, no texture cache, no kit.
void bareFrame() {
    const Labels& l = labels();
    const UiFonts& f = uiFonts();
    const float cs = 1.2f;
    beginScreen();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    bg->AddRectFilled(ImVec2(0, 0), ImVec2(1920, 1080), 0xFF02020B);
    // Fractions of one 320 wide fold. Piece k runs from stop k to k + 1, so piece 1 covers 12.8 to
    // 38.4 pixels, and 14 stops make 13 pieces.
    static const float stops[14] = {0, 0.04f, 0.12f, 0.20f, 0.28f, 0.36f, 0.40f, 0.44f, 0.52f, 0.60f, 0.68f, 0.76f, 0.80f, 1.0f};
    static const ImU32 cols[14] = {0xFF000000, 0xFF020215, 0xFF040435, 0xFF070755, 0xFF040435, 0xFF020215, 0xFF000000,
                                   0xFF020215, 0xFF040435, 0xFF070755, 0xFF040435, 0xFF020215, 0xFF000000, 0xFF000000};
    // Six folds of 13 quads cover the width. Corners go clockwise from top left, so giving both
    // left corners cols[k] and both right corners cols[k + 1] makes the blend horizontal.
    for (float x0 = 0; x0 < 1920; x0 += 320)
        for (int k = 0; k < 13; ++k)
            bg->AddRectFilledMultiColor(ImVec2(x0 + 320 * stops[k], 0), ImVec2(x0 + 320 * stops[k + 1], 1080), cols[k], cols[k + 1], cols[k + 1], cols[k]);
    bg->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(1920, 1080), 0x78000000, 0x78000000, 0xC8000000, 0xC8000000);
    bg->AddCircleFilled(ImVec2(960, 324), 378, 0x280A0A8B, 64);
    for (float x = 0; x < 300; x += 50) bg->AddRectFilledMultiColor(ImVec2(x, 0), ImVec2(x + 50, 1080), 0xFF02022A, 0xFF0A0A7A, 0xFF0A0A7A, 0xFF02022A);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 320, 40, 150, 36), q(p.x + 150, p.y + 36);
        ImGui::SetCursorScreenPos(p);
        // Handles layout, ID and mouse but draws nothing; the calls after it paint the button.
        ImGui::InvisibleButton(l.buttons[i].c_str(), ImVec2(150, 36));
        dl->AddRectFilledMultiColor(p, q, 0xFF10203D, 0xFF10203D, 0xFF070F1D, 0xFF070F1D);
        dl->AddRect(p, q, 0xFF1A5E7A, 2 * cs, 0, 1);
        const float size = 13 * cs;
        const ImVec2 ts = f.bold->CalcTextSizeA(size, FLT_MAX, 0, "Kaufen");
        dl->AddText(f.bold, size, ImVec2(p.x + (150 - ts.x) / 2, p.y + (36 - ts.y) / 2), 0xFF00D7FF, "Kaufen");
    }
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 320, 230, 150, 48), q(p.x + 150, p.y + 48);
        ImGui::SetCursorScreenPos(p);
        ImGui::InvisibleButton(l.twoLine[i].c_str(), ImVec2(150, 48));
        dl->AddRectFilledMultiColor(p, q, 0xFF88B8D4, 0xFF88B8D4, 0xFF5880A0, 0xFF5880A0);
        dl->AddImage(*imageIds[0], p, q);
        dl->AddRect(p, q, 0xFF30506A, 0, 0, 1);
        // Must be paired with the PopClipRect below, or later drawing stays cut to this button.
        dl->PushClipRect(p, q, true);
        const float size = 12 * cs;
        const std::string& text = l.twoLine[i];
        // Relies on every twoLine label holding a line break. Without one, nl + 1 would wrap to 0
        // and both halves would be the whole text.
        const size_t nl = text.find('\n');
        const std::string first = text.substr(0, nl), second = text.substr(nl + 1);
        ImFont* font = i % 2 == 0 ? f.bold : f.regular;
        const ImVec2 a = font->CalcTextSizeA(size, FLT_MAX, 0, first.c_str()), b = font->CalcTextSizeA(size, FLT_MAX, 0, second.c_str());
        // The lines meet at the middle of the 48 high button: at size 14.4 the first starts 9.6
        // below the top, the second at 24.
        dl->AddText(font, size, ImVec2(p.x + (150 - a.x) / 2, p.y + 24 - size), 0xFF1A2A3A, first.c_str());
        dl->AddText(font, size, ImVec2(p.x + (150 - b.x) / 2, p.y + 24), 0xFF1A2A3A, second.c_str());
        dl->PopClipRect();
    }
    ImGui::SetCursorScreenPos(ImVec2(320, 480));
    // Stays pushed through the tabs and the gradient buttons, whose CalcTextSize and short AddText
    // calls use the current font.
    ImGui::PushFont(f.bold);
    for (int i = 0; i < 8; ++i) {
        const ImVec2 ts = ImGui::CalcTextSize(l.tabs[i].c_str());
        ImGui::InvisibleButton(l.tabs[i].c_str(), ImVec2(ts.x + 24, ts.y + 12));
        const ImVec2 p = ImGui::GetItemRectMin(), q = ImGui::GetItemRectMax();
        dl->AddRectFilled(ImVec2(p.x, p.y + 2), ImVec2(q.x, q.y + 2), 0x80000000, 3);
        dl->AddRectFilledMultiColor(p, q, 0xFF10203D, 0xFF10203D, 0xFF070F1D, 0xFF070F1D);
        dl->AddRect(p, q, 0xFF15305A, 3, 0, 1);
        dl->AddText(ImVec2(p.x + 12, p.y + 7), 0xCC000000, l.tabs[i].c_str());
        dl->AddText(ImVec2(p.x + 12, p.y + 6), 0xFF90B0C0, l.tabs[i].c_str());
        ImGui::SameLine();
    }
    ImGui::NewLine();
    for (int i = 0; i < 4; ++i) {
        const char* label = i == 0 ? "Angreifen" : i == 1 ? "Verteidigen" : i == 2 ? "Heilen" : "Fliehen";
        ImGui::SetCursorScreenPos(ImVec2(320 + static_cast<float>(i) * 170, 530));
        ImGui::InvisibleButton(label, ImVec2(160, 40));
        const ImVec2 p = ImGui::GetItemRectMin(), q = ImGui::GetItemRectMax();
        dl->AddRectFilledMultiColor(p, q, 0xFF1C3D6E, 0xFF1C3D6E, 0xFF12294A, 0xFF12294A);
        dl->AddRect(p, q, 0xFF27A2C9, 3, 0, 1.5f);
        const ImVec2 ts = ImGui::CalcTextSize(label);
        dl->AddText(ImVec2(p.x + (160 - ts.x) / 2, p.y + (40 - ts.y) / 2 + 1), 0xCC000000, label);
        dl->AddText(ImVec2(p.x + (160 - ts.x) / 2, p.y + (40 - ts.y) / 2), 0xFF00D7FF, label);
    }
    ImGui::PopFont();
    char number[64];
    for (int row = 0; row < 60; ++row) {
        const float y = 590 + static_cast<float>(row % 30) * 16;
        const float x = row < 30 ? 320 : 1000;
        const float size = (row % 3 == 0 ? 14 : row % 3 == 1 ? 11 : 16) * cs;
        ImFont* font = row % 4 == 0 ? f.bold : f.regular;
        dl->AddText(font, size, ImVec2(x, y), 0xFFA0D5E8, l.names[row].c_str());
        std::snprintf(number, sizeof number, "%.2f", 1234.5 * row);
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0, number).x;
        // AddText only takes a left edge, so the measured width is subtracted to end each number
        // at x + 600.
        dl->AddText(font, size, ImVec2(x + 600 - w, y), 0xFF00D7FF, number);
    }
    for (int i = 0; i < 24; ++i) {
        const ImVec2 p = cell(i, 1400, 40, 70, 70);
        const ImVec2 q(p.x + 70, p.y + 70);
        ImTextureID id = *imageIds[i % 4];
        // A rounding of 35 on a 70 pixel square gives a circle. The other images are stretched to
        // the cell, whatever their proportions.
        if (i % 4 == 2) dl->AddImageRounded(id, p, q, ImVec2(0, 0), ImVec2(1, 1), 0xFFFFFFFF, 35);
        else dl->AddImage(id, p, q, ImVec2(0, 0), ImVec2(1, 1));
    }
    endScreen();
}

void BM_KitFrame(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        kitFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Taken from the last frame, after timing ends; beside the bare frame's counter it shows how
    // much geometry each version produces.
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_KitFrame)->Unit(benchmark::kMicrosecond);

void BM_BareImGuiFrame(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        bareFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_BareImGuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
