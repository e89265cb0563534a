// The arena editor's side panel: name, password, hints, weather and wind,
// reset; the floor texture grid; the catalogue with the next object's scale
// and the editor of the selected object.
#include "pages/profile/ArenaEditorPage.h"

#include "pages/profile/EditorChrome.h"
#include "pages/profile/EditorJson.h"
#include "ui/Draw.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

using editor::pageJsonArray;
using editor::pageJsonDouble;
using editor::pageJsonString;
using editor_chrome::FieldStyle;
using nlohmann::json;

namespace {

// Draws a strip of three columns and writes what the user picks or types into the page's members,
// each widget reporting its change in the call that draws it. The lists of weather, textures and
// models come from the page's snapshot and are only read here. Choices land in members such as
// floorTexture, weatherEffect and selectedDeco, and the map code reads selectedDeco to know what a
// click places. The selected object takes a longer path: drawPanel loads its numbers into texts
// once per selection, and applyEdits parses them back into objects when the button is pressed.
constexpr double kPiPanel = 3.14159265358979323846;

// Sizes in this panel are written for a content scale of 1 and pass through here, so a bare number
// in the layout would stay the same size while everything around it grows.
float ps(float v) { return v * contentScale(); }

// The FontScope has to outlive the drawText call, since it selects the font the text is drawn
// with.
void label(ImDrawList* dl, ImVec2 at, float size, bool bold, uint32_t colour, std::string_view text) {
    FontScope font(size, bold);
    drawText(dl, at, rgbColor(colour), text);
}

// Dear ImGui edits the string in place through the imgui_stdlib overloads, so the caller's member
// holds the new text as soon as this returns. A null hint selects the plain input. The id must be
// unique within the current window, or two fields would share their focus and editing state.
void field(const char* id, const char* hint, std::string* text, ImVec2 at, float width) {
    ImGui::SetCursorScreenPos(at);
    ImGui::SetNextItemWidth(width);
    if (hint) ImGui::InputTextWithHint(id, hint, text);
    else ImGui::InputText(id, text);
}

// A combo whose preview and rows are drawn by the kit (server texts never go
// through Dear ImGui's own text formatting).
bool beginKitCombo(const char* id, ImVec2 at, float width, std::string_view preview) {
    // When this returns true the combo's popup is the current window, so the caller draws its rows
    // and then must call ImGui::EndCombo. On false, EndCombo must not be called.
    ImGui::SetCursorScreenPos(at);
    ImGui::SetNextItemWidth(width);
    // The preview goes on the window's list before the combo's popup (if open) becomes the current window.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    // The combo gets an empty preview, and the real one is drawn over it afterwards at the frame
    // padding, where a framed widget's text normally starts.
    const bool open = ImGui::BeginCombo(id, "", ImGuiComboFlags_None);
    drawText(dl, ImVec2(at.x + pad.x, at.y + pad.y), colour, preview);
    return open;
}

// Each row uses the same "##row" label, so the pushed index is what keeps the ids apart; it must
// differ between rows of one combo. The Selectable has no visible text, and the caption is drawn
// over its rectangle. Returns true in the frame the row is chosen.
bool kitRow(int index, std::string_view text, bool selected) {
    ImGui::PushID(index);
    const bool chosen = ImGui::Selectable("##row", selected);
    const ImVec2 min = ImGui::GetItemRectMin();
    drawText(ImGui::GetWindowDrawList(), min, ImGui::GetColorU32(ImGuiCol_Text), text);
    ImGui::PopID();
    return chosen;
}

}  // namespace

// Parses the four texts in the order x, z, scale, rotation and stops at the first that fails.
// Values before that point are already stored: with a good x and a bad z, the new x stays and the
// message reports invalid values. An index outside objects returns early without touching the
// message.
void ArenaEditorPage::applyEdits() {
    if (selectedObject < 0 || selectedObject >= static_cast<int>(objects.size())) return;
    json& o = objects[static_cast<size_t>(selectedObject)];
    bool ok = true;
    if (auto x = editorNumber(editX)) o["x"] = *x;
    else ok = false;
    if (ok) {
        if (auto z = editorNumber(editZ)) o["z"] = *z;
        else ok = false;
    }
    if (ok) {
        // A 0 becomes 5 before the clamp, and the sign is dropped: "-2" stores 2, "80" stores 50
        // and "0.001" stores 0.01.
        if (auto s = editorNumber(editScale)) o["scale"] = std::clamp(std::fabs(scaleOrDefault(*s)), 0.01, 50.0);
        else ok = false;
    }
    if (ok) {
        // The text is in degrees while the object keeps radians, so "90" is stored as about
        // 1.5708. drawPanel does the reverse when it fills the field.
        if (auto r = editorNumber(editRotation)) o["rotation"] = *r * kPiPanel / 180.0;
        else ok = false;
    }
    // Runs after a failure too, because earlier fields may have been written by then and the
    // number copy used for drawing and picking would otherwise lag behind the JSON.
    placedEdited(static_cast<size_t>(selectedObject));
    messageOk = ok;
    message = ok ? "Objekt-Werte übernommen" : "Ungültige Werte";
}

// Lays the panel out from top downwards over a fixed height of 280 scaled units. Several rows are
// anchored to the bottom edge B instead of following y, so a change of that height moves them
// apart from the rows above.
void ArenaEditorPage::drawPanel(ImVec2 origin, float width, float top) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float T = top, B = T + ps(280.0f);
    fillGradientV(dl, ImVec2(origin.x, T), ImVec2(origin.x + width, B), rgbColor(0x1F1410), rgbColor(0x120A08));
    dl->AddRectFilled(ImVec2(origin.x, T), ImVec2(origin.x + width, T + ps(3.0f)), rgbColor(0x6B5C48));
    // The left and middle columns take 18% and 27% of the width but never less than their minimum,
    // and the right one gets the rest. At scale 1, a width of 1280 gives 230.4, 345.6 and 704; a
    // width of 800 gives 176, 240 and 384. On a very narrow page the minimum of 80 makes the
    // columns together wider than the panel.
    const float L = std::max(width * 0.18f, ps(176.0f));
    const float M = std::max(width * 0.27f, ps(240.0f));
    const float R = std::max(width - L - M, ps(80.0f));
    dl->AddLine(ImVec2(origin.x + L, T + ps(3.0f)), ImVec2(origin.x + L, B), rgbColor(0x4A3F32), ps(2.0f));
    dl->AddLine(ImVec2(origin.x + L + M, T + ps(3.0f)), ImVec2(origin.x + L + M, B), rgbColor(0x4A3F32), ps(2.0f));

    // ---- Left column
    {
        const float x = origin.x + ps(8.0f), X = L - ps(16.0f);
        float y = T + ps(8.0f);
        label(dl, ImVec2(x, y), 10, true, 0xF0D878, "EDITOR");
        y += ps(14.0f);
        dl->AddLine(ImVec2(x, y), ImVec2(x + X, y), rgbColor(0x6B5C48), 1.0f);
        y += ps(6.0f);
        {
            FieldStyle style(false);
            field("##name", "Name der Arena...", &arenaName, ImVec2(x, y), X);
        }
        y += ps(26.0f);
        label(dl, ImVec2(x, y), 10, false, 0xDCC89B, "Passwort");
        y += ps(14.0f);
        {
            FieldStyle style(false);
            field("##pw", "Leer = öffentliche Arena", &joinPassword, ImVec2(x, y), X);
        }
        y += ps(28.0f);
        const struct {
            const char* text;
            uint32_t colour;
        } hints[] = {{"Wähle zuerst den Hintergrund.", 0xAA8866},
                     {"Platziere Deko-Elemente per Klick.", 0xAA8866},
                     {"Drehen mit Q und E.", 0xFFD700},
                     {"Rechtsklick auf ein Objekt zum Löschen.", 0xFF5555},
                     {"Deko kann überall platziert werden.", 0x44AAFF}};
        for (const auto& h : hints) {
            label(dl, ImVec2(x, y), 9, false, h.colour, h.text);
            y += ps(12.0f);
        }

        // Read once before the weather combo is drawn, so position and wind row agree within a
        // frame even if the effect changes in between; the new layout follows on the next call.
        const bool wind = isWindWeather(weatherEffect);
        // The weather combo sits 26 units higher when a wind row must fit between it and the reset
        // button: at B - 88 the wind combo starts at B - 66, and the button stays at B - 32.
        const float W = wind ? B - ps(88.0f) : B - ps(62.0f);
        label(dl, ImVec2(x, W - ps(14.0f)), 10, false, 0xDCC89B, "Wettereffekt");
        {
            FieldStyle style(true);
            const json& weather = pageJsonArray(snapshot, "weather");
            std::string preview = "Keiner";
            // The first entry with the current id supplies the label. If no entry matches, the
            // preview stays at "Keiner" although weatherEffect keeps its value.
            for (const json& e : weather)
                if (pageJsonString(e, "id") == weatherEffect) {
                    const std::string id = pageJsonString(e, "id");
                    preview = id.empty() ? "Keiner" : pageJsonString(e, "label");
                    break;
                }
            if (beginKitCombo("##weather", ImVec2(x, W), X, preview)) {
                // Without a weather list one row is still offered, so an effect that is set can be
                // cleared.
                if (weather.empty()) {
                    if (kitRow(0, "Keiner", weatherEffect.empty())) weatherEffect.clear();
                } else {
                    int i = 0;
                    for (const json& e : weather) {
                        const std::string id = pageJsonString(e, "id");
                        if (kitRow(i, id.empty() ? "Keiner" : pageJsonString(e, "label"), id == weatherEffect)) weatherEffect = id;
                        ++i;
                    }
                }
                ImGui::EndCombo();
            }
            if (wind) {
                label(dl, ImVec2(x, W + ps(24.0f)), 10, false, 0xDCC89B, "Windrichtung");
                if (beginKitCombo("##wind", ImVec2(x + ps(78.0f), W + ps(22.0f)), std::max(X - ps(78.0f), ps(40.0f)),
                                  windDir == "left" ? "Links" : "Rechts")) {
                    // Any direction other than "left" counts as right, both in the preview and in
                    // the marked row.
                    if (kitRow(0, "Rechts", windDir != "left")) windDir = "right";
                    if (kitRow(1, "Links", windDir == "left")) windDir = "left";
                    ImGui::EndCombo();
                }
            }
        }
        // The button only raises the flag. While confirmReset is set, mapMouse reports no hover
        // and editingInput ignores keys and clicks.
        if (editor_chrome::barButton("##reset", ImVec2(x, B - ps(32.0f)), ImVec2(X, ps(24.0f)), "RESET",
                                     editor_chrome::BarColours{0xC8C0B8, 0x8A8278, 0x4A4540, 0x1A1815}, true))
            confirmReset = true;
    }

    // ---- Middle column: floor textures
    {
        const float x = origin.x + L + ps(8.0f), w = M - ps(16.0f);
        const json& textures = pageJsonArray(snapshot, "textures");
        label(dl, ImVec2(x, T + ps(8.0f)), 10, true, 0xF0D878, "HINTERGRÜNDE (" + std::to_string(textures.size()) + ")");
        {
            FieldStyle style(true);
            field("##texf", "Textur suchen…", &textureFilter, ImVec2(x, T + ps(24.0f)), w);
        }
        ImGui::SetCursorScreenPos(ImVec2(x, T + ps(50.0f)));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.08f, 0.04f, 0.02f, 1.0f));
        ImGui::BeginChild("##texgrid", ImVec2(w, std::max(B - ps(22.0f) - (T + ps(50.0f)), ps(48.0f))), false);
        {
            ImDrawList* cl = ImGui::GetWindowDrawList();
            // Tiles are placed in screen coordinates, so the scroll offset is subtracted here
            // once; without it the grid would stand still while the child window scrolls.
            const ImVec2 base(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
            const float cellW = ImGui::GetContentRegionAvail().x * 0.25f, cellH = ps(48.0f);
            const ImVec2 clipMin = ImGui::GetWindowPos();
            const ImVec2 clipMax(clipMin.x + ImGui::GetWindowSize().x, clipMin.y + ImGui::GetWindowSize().y);
            int cell = 0;
            // Four tiles per row, filled left to right: k = 5 lands in column 1 of row 1.
            auto tileAt = [&](int k) { return ImVec2(base.x + static_cast<float>(k % 4) * cellW, base.y + static_cast<float>(k / 4) * cellH); };
            auto visible = [&](ImVec2 p) { return p.y + cellH > clipMin.y && p.y < clipMax.y; };
            const ImVec2 tile(cellW - ps(4.0f), cellH - ps(4.0f));
            {
                // Cell 0 is the tile that clears the floor texture. It is not filtered and is
                // counted even when scrolled out of view, so the textures start at cell 1.
                const ImVec2 p = tileAt(cell);
                if (visible(p)) {
                    const ImVec2 q(p.x + tile.x, p.y + tile.y);
                    if (invisibleButtonAt("##texnone", p, tile, nullptr, true)) floorTexture.clear();
                    cl->AddRectFilled(p, q, rgbColor(0x111111));
                    strokeRect(cl, p, q, rgbColor(floorTexture.empty() ? 0x00FF00 : 0x886644), 0.0f, 0, 1.0f);
                    FontScope font(8, false);
                    drawTextCentered(cl, p, q, rgbColor(0xDCC89B), "Kein");
                }
                ++cell;
            }
            int index = 0;
            for (const json& e : textures) {
                // The position in the list, not in the grid, becomes the widget id, so a tile
                // keeps its identity when the filter moves it to another cell.
                const int entry = index++;
                // A texture entry may be a bare path or an object with a path and an optional
                // thumb. Entries without a path are skipped and take no cell.
                const std::string path = e.is_string() ? e.get<std::string>() : pageJsonString(e, "path");
                if (path.empty()) continue;
                if (!containsNoCase(modelStem(path), textureFilter) && !containsNoCase(path, textureFilter)) continue;
                // The cell is counted before the visibility test. Skipped tiles thus still hold
                // their place, and the content height below covers them.
                const ImVec2 p = tileAt(cell++);
                if (!visible(p)) continue;
                const ImVec2 q(p.x + tile.x, p.y + tile.y);
                ImGui::PushID(entry);
                if (invisibleButtonAt("##tex", p, tile, nullptr, true)) floorTexture = path;
                ImGui::PopID();
                const std::string thumb = e.is_object() ? pageJsonString(e, "thumb") : std::string();
                drawImageCover(cl, assetPath(thumb.empty() ? path : thumb), p, q, 0.5f, 0.5f);
                cl->AddRectFilled(ImVec2(p.x, q.y - ps(12.0f)), q, rgbColor(0x000000, 160));
                if (path == floorTexture) strokeRect(cl, p, q, rgbColor(0x00FF00), 0.0f, 0, ps(2.0f));
                else strokeRect(cl, p, q, rgbColor(0x5E3B15), 0.0f, 0, ps(1.0f));
                FontScope font(8, false);
                drawTextCentered(cl, ImVec2(p.x, q.y - ps(12.0f)), q, rgbColor(0xFFFFFF), tileLabel(modelStem(path)));
            }
            // The tiles sit at computed positions, so an empty item spanning all rows tells the
            // child window how far it can scroll. The division rounds up: 9 cells make (9 + 3) / 4
            // = 3 rows.
            ImGui::SetCursorPos(ImVec2(0.0f, 0.0f));
            ImGui::Dummy(ImVec2(1.0f, static_cast<float>((cell + 3) / 4) * cellH));
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
        label(dl, ImVec2(x, B - ps(20.0f)), 9, false, 0xAA8866, "Klicke auf einen Hintergrund, um ihn zu übernehmen.");
    }

    // ---- Right column: catalogue and the selected object
    {
        const float x = origin.x + L + M + ps(8.0f), Q = R - ps(16.0f);
        float y = T + ps(8.0f);
        const json& catalogue = pageJsonArray(snapshot, "deco");
        label(dl, ImVec2(x, y), 10, true, 0xF0D878, "DEKO-ELEMENTE (" + std::to_string(catalogue.size()) + ")");
        {
            FontScope font(10, true);
            drawTextRight(dl, ImVec2(x + Q, y), rgbColor(0xFFD700),
                          "Objekte: " + std::to_string(objects.size()) + " / " + (isAdmin ? std::string("∞") : std::to_string(objectLimit)));
        }
        y += ps(18.0f);
        label(dl, ImVec2(x, y + ps(3.0f)), 10, false, 0xDCC89B, "Skalierung (vor Platzieren):");
        {
            FieldStyle style(true);
            field("##placescale", nullptr, &placeScaleText, ImVec2(x + ps(168.0f), y), ps(70.0f));
        }
        y += ps(26.0f);

        if (selectedObject >= 0 && selectedObject < static_cast<int>(objects.size())) {
            const json& o = objects[static_cast<size_t>(selectedObject)];
            // The texts are loaded only when the selection differs from the one they were loaded
            // for. Reloading on each call would overwrite what the user is typing.
            if (editedObject != selectedObject) {
                editedObject = selectedObject;
                editX = formatTwoDecimals(pageJsonDouble(o, "x"));
                editZ = formatTwoDecimals(pageJsonDouble(o, "z"));
                editScale = formatTwoDecimals(scaleOrDefault(pageJsonDouble(o, "scale")));
                editRotation = formatTwoDecimals(pageJsonDouble(o, "rotation") * 180.0 / kPiPanel);
            }
            dl->AddRectFilled(ImVec2(x, y), ImVec2(x + Q, y + ps(78.0f)), rgbColor(0x1A0D00, 140));
            strokeRect(dl, ImVec2(x, y), ImVec2(x + Q, y + ps(78.0f)), rgbColor(0x6A5535), 0.0f, 0, 1.0f);
            label(dl, ImVec2(x + ps(6.0f), y + ps(4.0f)), 10, true, 0xF0D878, "Ausgewähltes Objekt");
            {
                FieldStyle style(true);
                // The offsets step by 70 for fields 64 wide, which leaves a gap of 6. Each row
                // points at the page's own text, and the object itself does not change until
                // applyEdits runs.
                const struct {
                    const char* name;
                    const char* id;
                    std::string* text;
                    float dx;
                } fields[] = {{"Scale", "##ss", &editScale, 6.0f}, {"X", "##sx", &editX, 76.0f}, {"Z", "##sz", &editZ, 146.0f},
                              {"Rot °", "##sr", &editRotation, 216.0f}};
                for (const auto& f : fields) {
                    label(dl, ImVec2(x + ps(f.dx), y + ps(24.0f)), 9, false, 0xAA8866, f.name);
                    field(f.id, nullptr, f.text, ImVec2(x + ps(f.dx), y + ps(36.0f)), ps(64.0f));
                }
            }
            if (texturedButton("##apply", ImVec2(x + Q - ps(214.0f), y + ps(48.0f)), ImVec2(ps(100.0f), ps(22.0f)), "Übernehmen", 9, true, true,
                               rgbColor(0x1A1208)))
                applyEdits();
            if (framedButton("##clear", ImVec2(x + Q - ps(108.0f), y + ps(48.0f)), ImVec2(ps(100.0f), ps(22.0f)), "Aufheben", 9, true)) {
                selectedObject = -1;
                // -2 matches neither an index nor the -1 of "nothing selected", so selecting the
                // same object again reloads its texts.
                editedObject = -2;
            }
            y += ps(82.0f);
        } else {
            editedObject = -2;
        }

        {
            FieldStyle style(true);
            field("##decof", "Modell suchen…", &decoFilter, ImVec2(x, y), Q);
        }
        y += ps(24.0f);
        label(dl, ImVec2(x, y), 9, false, 0xAA8866, "Ordner: assets/modele/objekte — neue .glb/.fbx erscheinen automatisch.");
        y += ps(14.0f);

        ImGui::SetCursorScreenPos(ImVec2(x, y));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.07f, 0.03f, 0.01f, 1.0f));
        ImGui::BeginChild("##decogrid", ImVec2(Q, std::max(B - ps(6.0f) - y, ps(48.0f))), false);
        {
            ImDrawList* cl = ImGui::GetWindowDrawList();
            const float u = ps(74.0f);
            // At least one column, because the count is a divisor below. In the narrowest right
            // column Q is 64 at scale 1, and 64 / 74 would truncate to 0.
            const int columns = std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / u));
            const ImVec2 base(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
            const float clipTop = ImGui::GetWindowPos().y, clipBottom = clipTop + ImGui::GetWindowSize().y;
            int shown = 0;
            int i = 0;
            for (const json& e : catalogue) {
                // Two counters run here: entry is the catalogue index that selectedDeco stores,
                // and shown is the grid position among the entries that pass the filter. Mixing
                // them up would select the wrong model as soon as a filter is active.
                const int entry = i++;
                if (!containsNoCase(pageJsonString(e, "name"), decoFilter) && !containsNoCase(pageJsonString(e, "file"), decoFilter)) continue;
                const ImVec2 p(base.x + static_cast<float>(shown % columns) * u, base.y + static_cast<float>(shown / columns) * u);
                ++shown;
                if (p.y + u <= clipTop || p.y >= clipBottom) continue;  // out of view: no picture asked for
                const ImVec2 size(u - ps(4.0f), u - ps(4.0f)), q(p.x + size.x, p.y + size.y);
                ImGui::PushID(entry);
                bool hovered = false;
                const bool clicked = invisibleButtonAt("##dc", p, size, &hovered, true);
                ImGui::PopID();
                if (clicked) {
                    // A click on the chosen tile releases it. Choosing another one also takes over
                    // its catalogue scale, while a scale of 0 leaves the text as the user had it.
                    if (selectedDeco == entry) {
                        selectedDeco = -1;
                    } else {
                        selectedDeco = entry;
                        const double scale = pageJsonDouble(e, "scale");
                        if (scale != 0.0) placeScaleText = formatTwoDecimals(scale);
                    }
                    // Either way the selected object is dropped and the placing angle starts from
                    // 0, so a new choice does not inherit the rotation of the last one.
                    selectedObject = -1;
                    placeRotation = 0.0;
                }
                const bool selected = selectedDeco == entry;
                cl->AddRectFilled(p, q, rgbColor(selected ? 0x3A2000 : hovered ? 0x4A250A : 0x2A1505));
                drawImageContain(cl, assetPath(pageJsonString(e, "icon")), ImVec2(p.x + ps(16.0f), p.y + ps(4.0f)),
                                 ImVec2(q.x - ps(16.0f), q.y - ps(16.0f)), 0.5f);
                if (selected) strokeRect(cl, p, q, rgbColor(0x00FF00), 0.0f, 0, ps(2.0f));
                else strokeRect(cl, p, q, rgbColor(0x5E3B15), 0.0f, 0, ps(1.0f));
                FontScope font(8, false);
                drawTextCentered(cl, ImVec2(p.x, q.y - ps(14.0f)), q, rgbColor(0xC8B89A), tileLabel(pageJsonString(e, "name")));
            }
            // Rounds up over all matching tiles, including those out of view: 9 tiles in 8 columns
            // need 2 rows. With no match, one row of height remains.
            const int rows = (shown + columns - 1) / columns;
            ImGui::SetCursorPos(ImVec2(0.0f, 0.0f));
            ImGui::Dummy(ImVec2(1.0f, static_cast<float>(std::max(rows, 1)) * u));
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
}
