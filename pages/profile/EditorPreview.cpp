// The arena editor's map: hover, wheel and right-button input, the 3D preview,
// keys, the map button, icon overlays and the placing, selecting and deleting clicks.
#include "pages/profile/ArenaEditorPage.h"

#include "gfx/Model.h"
#include "pages/profile/EditorJson.h"
#include "ui/Draw.h"
#include "ui/LetterKeys.h"
#include "ui/UiKit.h"

#include <imgui_internal.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

using editor::pageJsonArray;
using editor::pageJsonDouble;
using editor::pageJsonString;
using nlohmann::json;

namespace {

// Turns mouse and keyboard input into view changes and object edits, and draws the floor with its
// objects. The JSON in objects is the source; placed() mirrors it as plain numbers, and
// chooseDrawn picks from that mirror the indices in drawnObjects. drawPreview draws those whose
// model is ready, and editingInput then draws icons for the others, so it relies on drawPreview
// having run on the same objects. Any change to objects must be reported through objectsChanged or
// one of the placed functions, or drawing and picking work on old numbers. Models are fetched by
// file on first need and polled until ready.
constexpr double kPi = 3.14159265358979323846;

float sc(float v) { return v * contentScale(); }

// The finite test also rejects NaN. A value such as 1e39 is a fine double but fails here, since it
// is beyond a float's maximum of about 3.4e38.
bool floatHolds(double v) { return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()); }

glm::vec4 toVec4(const ImVec4& v) { return glm::vec4(v.x, v.y, v.z, v.w); }

}  // namespace

// The view is a snapshot of pan and zoom at the time of the call. A later change to panX, panZ or
// zoom does not reach a MapView already made.
MapView ArenaEditorPage::mapView(ImVec2 origin, float width, float pageH) const {
    return MapView::make(origin, width, pageH, panX, panZ, zoom);
}

// Updates hover, zoom and pan from the current input state. editingInput relies on the dragMoved
// left here to tell a right click from a drag, so this has to run first in a frame.
void ArenaEditorPage::mapMouse(ImVec2 origin, float width, float pageH, float panelH) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;
    // Hovering ends where the panel begins, and is off while a text field has the keyboard or a
    // dialog is open. The lower bounds are inclusive and the upper ones exclusive.
    mapHovered = loaded && !locked && !confirmReset && !confirmDelete && !io.WantTextInput && m.x >= origin.x &&
                 m.x < origin.x + width && m.y >= origin.y && m.y < origin.y + pageH - panelH;
    // The two factors are reciprocals (1 / 1.12 = 0.892857), so one step in and one step out
    // return to the same zoom unless a limit was hit.
    if (mapHovered && io.MouseWheel != 0.0f)
        zoom = std::clamp(io.MouseWheel > 0.0f ? zoom * 1.12f : zoom * 0.89285713f, kMinZoom, kMaxZoom);
    if (mapHovered && io.MouseClicked[1]) {
        dragging = true;
        dragMoved = false;
        dragStartMouse = m;
        dragStartPan = ImVec2(panX, panZ);
    }
    // Only the press has to happen over the map; a drag under way continues when the pointer
    // leaves it.
    if (dragging && io.MouseDown[1]) {
        const float dx = m.x - dragStartMouse.x, dy = m.y - dragStartMouse.y;
        // The pointer must travel more than 4 pixels: (3, 3) gives 18 and counts as a drag, (4, 0)
        // gives exactly 16 and does not. Once set, the flag stays set until the next press, even
        // if the pointer returns to its start.
        if (dx * dx + dy * dy > 16.0f) dragMoved = true;
        if (dragMoved) {
            const MapView v = mapView(origin, width, pageH);
            // The pan is worked out from the start of the drag, not added up per frame, so
            // rounding and clamping do not accumulate. Pixels become ground units by the visible
            // extent: with halfWidth 20 and a width of 800, 40 pixels are 2 units.
            panX = std::clamp(dragStartPan.x - 2.0f * v.halfWidth * dx / v.width, -kPanLimit, kPanLimit);
            panZ = std::clamp(dragStartPan.y + 2.0f * v.halfDepth * dy / v.height, -kPanLimit, kPanLimit);
        }
    }
    // dragMoved is left alone here, because editingInput still needs it in the frame of the
    // release.
    if (!io.MouseDown[1]) dragging = false;
}

// Copies the bounds once, when the model becomes ready; until then each call returns without
// effect and can be repeated.
void ArenaEditorPage::refreshModel(CachedModel& c) {
    if (c.ready || !c.model || !c.model->ready()) return;
    c.ready = true;
    c.bottom = c.model->boundsMin().y;
    // The distance from the model's origin to the farthest corner its bounds could have, which
    // holds for any rotation. Bounds of (-1, 0, -2) to (1, 2, 2) give the length of (1, 2, 2),
    // which is 3.
    c.radius = glm::length(glm::max(glm::abs(c.model->boundsMin()), glm::abs(c.model->boundsMax())));
}

// Fetches the model on the first request for a file and checks readiness on every request. The
// reference points into modelCache and is dead after forgetModels.
ArenaEditorPage::CachedModel& ArenaEditorPage::modelEntry(const std::string& file) {
    auto it = modelCache.find(file);
    if (it == modelCache.end()) {
        CachedModel c;
        c.path = decoModelPath(file);
        c.model = gfx::getModel(assetPath(c.path));
        it = modelCache.emplace(file, std::move(c)).first;
    }
    refreshModel(it->second);
    return it->second;
}

const ArenaEditorPage::CachedModel& ArenaEditorPage::cachedModel(const std::string& file) { return modelEntry(file); }

bool ArenaEditorPage::modelReady(const std::string& file) { return cachedModel(file).ready; }

float ArenaEditorPage::cachedYOffset(const std::string& file, float scale) {
    auto it = catalogueYOffsets.find(file);
    if (it == catalogueYOffsets.end()) {
        // The catalogue alone: no model given, so 0 means "from the model".
        it = catalogueYOffsets.emplace(file, decoYOffset(pageJsonArray(snapshot, "deco"), file, scale, nullptr)).first;
    }
    // A catalogue offset wins over the model. Otherwise the lowest point is lifted onto the floor:
    // a bottom of -0.5 at scale 5 gives 2.5. Until the model is ready the height is 0, and that 0
    // is not cached as final.
    if (it->second != 0.0f) return it->second;
    const CachedModel& c = cachedModel(file);
    return c.ready ? -scale * c.bottom : 0.0f;
}

void ArenaEditorPage::forgetModels() {
    modelCache.clear();
    catalogueYOffsets.clear();
    // The PlacedFile records still point at the entries just destroyed. The new generation number
    // marks them as outdated, so lookedUp fetches them again before they are used.
    ++modelGeneration;
}

// ---- The placed objects as numbers

ArenaEditorPage::Placed ArenaEditorPage::readPlaced(const json& o) {
    Placed p;
    p.file = placedFileSlot(pageJsonString(o, "file"));
    p.x = pageJsonDouble(o, "x");
    p.z = pageJsonDouble(o, "z");
    p.scale = scaleOrDefault(pageJsonDouble(o, "scale"));
    p.rotation = pageJsonDouble(o, "rotation");
    // Drawn as floats: a number beyond a float's range would put inf and NaN into the model matrix and the draw list.
    p.drawable = floatHolds(p.x) && floatHolds(p.z) && floatHolds(p.scale) && floatHolds(p.rotation);
    return p;
}

// Gives each distinct file one slot, so objects sharing a file share its lookups. The slot is the
// size of placedFiles before the insertion, which holds only while the index and the list grow and
// are cleared together. For a known file emplace changes nothing and the old slot is returned.
int ArenaEditorPage::placedFileSlot(const std::string& file) {
    const auto [it, added] = placedFileIndex.emplace(file, static_cast<int>(placedFiles.size()));
    if (added) {
        PlacedFile f;
        f.file = file;
        placedFiles.push_back(std::move(f));
    }
    return it->second;
}

// For changes too broad for the single-object functions below. It only sets a flag, so several
// calls in a row still cost one rebuild.
void ArenaEditorPage::objectsChanged() { placedStale = true; }

// Returns the mirror, rebuilding it first if needed. The size test catches an unreported insertion
// or removal, but an edit in place leaves the size equal and has to be reported. A rebuild
// renumbers the file slots, so slots and PlacedFile references taken earlier must not be used
// after it.
const std::vector<ArenaEditorPage::Placed>& ArenaEditorPage::placed() {
    if (placedStale || placedObjects.size() != objects.size()) {
        placedObjects.clear();
        placedFiles.clear();
        placedFileIndex.clear();
        placedObjects.reserve(objects.size());
        for (const json& o : objects) placedObjects.push_back(readPlaced(o));
        placedStale = false;
    }
    return placedObjects;
}

// Call it right after the push_back on objects. The sizes must then differ by exactly one; in any
// other state the mirror is marked stale and rebuilt later.
void ArenaEditorPage::placedAppended() {
    if (!placedStale && placedObjects.size() + 1 == objects.size()) placedObjects.push_back(readPlaced(objects.back()));
    else placedStale = true;
}

// Call it after the erase on objects, with the index the object had before. With 5 mirrored and 4
// remaining objects the entry is removed directly. The file's slot stays, even if no object uses
// it any more.
void ArenaEditorPage::placedErased(size_t index) {
    if (!placedStale && placedObjects.size() == objects.size() + 1 && index < placedObjects.size())
        placedObjects.erase(placedObjects.begin() + static_cast<std::ptrdiff_t>(index));
    else placedStale = true;
}

void ArenaEditorPage::placedEdited(size_t index) {
    if (!placedStale && placedObjects.size() == objects.size() && index < placedObjects.size())
        placedObjects[index] = readPlaced(objects[index]);
    else placedStale = true;
}

// Works on the mirror and returns -1 when nothing lies closer than 4 units. It does not test
// drawable, so an object with an unusable scale can still be selected or deleted by its position.
int ArenaEditorPage::pickPlaced(double x, double z) {
    int best = -1;
    double bestDistance = 4.0;
    const std::vector<Placed>& list = placed();
    for (size_t i = 0; i < list.size(); ++i) {
        const double d = std::hypot(list[i].x - x, list[i].z - z);
        // Strictly nearer, so the lower index keeps a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Fills a file's record on first use and again after each forgetModels. This must come before
// polledReady, which follows the model pointer set here.
ArenaEditorPage::PlacedFile& ArenaEditorPage::lookedUp(int slot) {
    PlacedFile& f = placedFiles[static_cast<size_t>(slot)];
    if (f.lookedUpIn != modelGeneration) {
        const json& catalogue = pageJsonArray(snapshot, "deco");
        f.model = &modelEntry(f.file);
        f.catalogueY = decoYOffset(catalogue, f.file, 1.0f, nullptr);
        f.icon = assetPath(decoIcon(catalogue, f.file));
        f.lookedUpIn = modelGeneration;
        // modelEntry has just checked readiness, so the frame counts as polled already.
        f.polledInFrame = ImGui::GetFrameCount();
    }
    return f;
}

// Asks an unfinished model at most once per frame, however many objects use the file.
bool ArenaEditorPage::polledReady(PlacedFile& f) {
    if (f.model->ready) return true;
    const int frame = ImGui::GetFrameCount();
    if (f.polledInFrame != frame) {
        f.polledInFrame = frame;
        refreshModel(*f.model);
    }
    return f.model->ready;
}

void ArenaEditorPage::chooseDrawn(const MapView& view) {
    drawnObjects.clear();
    const std::vector<Placed>& list = placed();
    // A model not there yet shows as its icon, and may turn out about as large as the object's scale.
    const double iconReach = sc(18.0f) * zoom * std::max(2.0 * view.halfWidth / view.width, 2.0 * view.halfDepth / view.height);
    const double left = view.centerX - view.halfWidth, right = view.centerX + view.halfWidth;
    const double top = view.centerZ - view.halfDepth, bottom = view.centerZ + view.halfDepth;
    for (size_t i = 0; i < list.size(); ++i) {
        const Placed& p = list[i];
        if (!p.drawable) continue;
        PlacedFile& f = placedFiles[static_cast<size_t>(p.file)];
        // The generation is compared first, because after forgetModels the model pointer must not
        // be followed.
        const bool known = f.lookedUpIn == modelGeneration && f.model->ready;
        // Seen at 45 degrees, a height reaches as far across the floor as it stands high.
        const double reach = known ? std::fabs(p.scale) * f.model->radius + std::fabs(f.catalogueY)
                                   : std::max(iconReach, std::fabs(p.scale));
        // Drops an object only when its whole reach lies outside the view. With the right edge at
        // 20, an object at x = 23 stays with a reach of 4 and goes with a reach of 2.
        if (p.x + reach < left || p.x - reach > right || p.z + reach < top || p.z - reach > bottom) continue;
        // Lookups start only for objects in view, so models needed solely elsewhere are not
        // requested yet.
        if (!known) polledReady(lookedUp(p.file));
        drawnObjects.push_back(static_cast<int>(i));
    }
    if (drawnObjects.size() <= kMostDrawnObjects) return;
    // Decimated evenly, so a crowd thins out rather than being cut off; the selection always shows.
    const size_t stride = (drawnObjects.size() + kMostDrawnObjects - 1) / kMostDrawnObjects;
    size_t kept = 0;
    for (size_t k = 0; k < drawnObjects.size(); ++k)
        if (k % stride == 0 || drawnObjects[k] == selectedObject) drawnObjects[kept++] = drawnObjects[k];
    drawnObjects.resize(kept);
}

// The model must be ready, since its bottom and mesh are used unchecked. The matrix applies scale,
// then rotation, then translation to a point, which is why the lift is computed from the scaled
// bottom.
void ArenaEditorPage::drawPlaced(const Placed& p, PlacedFile& f, const ImVec4& tint) {
    const float s = static_cast<float>(p.scale);
    const float height = f.catalogueY != 0.0f ? f.catalogueY : -s * f.model->bottom;
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(p.x), height, static_cast<float>(p.z)));
    m = glm::rotate(m, static_cast<float>(p.rotation), glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::scale(m, glm::vec3(s));
    gfx::drawModel(scene, f.model->model, m, {}, toVec4(tint), glm::vec3(0.0f));
}

// Draws by file name for something that is not in objects, such as the model under the pointer.
// Returns false without drawing while the model is not ready; editingInput shows an icon at the
// pointer in that case.
bool ArenaEditorPage::drawDecoObject(const std::string& file, double x, double z, double scale, double rotation, const ImVec4& tint) {
    const CachedModel& c = cachedModel(file);
    if (!c.ready) return false;
    const float s = static_cast<float>(scale);
    const float height = cachedYOffset(file, s);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(x), height, static_cast<float>(z)));
    m = glm::rotate(m, static_cast<float>(rotation), glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::scale(m, glm::vec3(s));
    gfx::drawModel(scene, c.model, m, {}, toVec4(tint), glm::vec3(0.0f));
    return true;
}

void ArenaEditorPage::drawPreview(const MapView& view) {
    gfx::SceneSetup setup;
    // The visible height in world units: 40 at zoom 1 and 20 at zoom 2. The lower bound keeps the
    // divisor away from 0.
    const float h = 40.0f / std::max(zoom, kMinZoom);
    const float a = view.width / view.height;
    setup.projection = glm::ortho(-a * h / 2.0f, a * h / 2.0f, -h / 2.0f, h / 2.0f, 1.0f, 1000.0f);
    // As far back as it is high, the camera looks down at 45 degrees, which is the angle
    // chooseDrawn assumes for tall objects.
    setup.view = glm::lookAt(glm::vec3(panX, 50.0f, panZ + 50.0f), glm::vec3(panX, 0.0f, panZ), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.ambient = gfx::hexToLinear(0xFFF8F0, 0.72f);
    setup.hemiSky = gfx::hexToLinear(0xFFF4E6, 0.32f);
    setup.hemiGround = gfx::hexToLinear(0x6B5038, 0.32f);
    setup.lights.push_back({glm::normalize(glm::vec3(55.0f, 95.0f, 40.0f)), gfx::hexToLinear(0xFFF6EA, 1.2f)});
    setup.lights.push_back({glm::normalize(glm::vec3(-55.0f, 70.0f, -45.0f)), gfx::hexToLinear(0xFFEED8, 0.38f)});
    setup.exposure = 1.05f;
    setup.aces = true;
    gfx::beginScene(scene, setup, view.origin, ImVec2(view.origin.x + view.width, view.origin.y + view.height));

    glm::mat4 floor = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    // Applied before the rotation, so it stretches the quad in its own plane to 150 by 150 before
    // it is laid flat.
    floor = glm::scale(floor, glm::vec3(2.0f * kFloorHalf, 2.0f * kFloorHalf, 1.0f));
    if (!floorTexture.empty()) {
        // Ground textures repeat 10 times each way, one tile per 15 units; others are stretched
        // once over the floor.
        const glm::vec2 repeat = isGroundTexture(floorTexture) ? glm::vec2(10.0f) : glm::vec2(1.0f);
        gfx::drawQuad(scene, assetPath(floorTexture), floor, repeat, glm::vec4(1.0f), false, false);
    } else {
        gfx::drawQuad(scene, "", floor, glm::vec2(1.0f), glm::vec4(gfx::hexToLinear(0x3D5C28, 1.0f), 1.0f), false, false);
    }

    chooseDrawn(view);
    const std::vector<Placed>& list = placed();
    for (const int i : drawnObjects) {
        const Placed& p = list[static_cast<size_t>(i)];
        PlacedFile& f = lookedUp(p.file);
        if (!polledReady(f)) continue;
        drawPlaced(p, f, i == selectedObject ? ImVec4(0.65f, 1.0f, 0.65f, 1.0f) : ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }

    const json& catalogue = pageJsonArray(snapshot, "deco");
    if (!previewMode && mapHovered && selectedDeco >= 0 && selectedDeco < static_cast<int>(catalogue.size())) {
        const ImVec2 g = view.groundAt(ImGui::GetIO().MousePos);
        // The position is clamped to the floor but not rounded, so the preview glides while
        // placeAt snaps to whole units: a preview at 12.4 is placed at 12.
        drawDecoObject(pageJsonString(catalogue[static_cast<size_t>(selectedDeco)], "file"), std::clamp(g.x, -kFloorHalf, kFloorHalf),
                       std::clamp(g.y, -kFloorHalf, kFloorHalf), placeScale(placeScaleText), placeRotation,
                       ImVec4(0.7f, 1.0f, 0.75f, 1.0f));
    }
    gfx::endScene(scene, ImGui::GetWindowDrawList());
}

void ArenaEditorPage::placeAt(float x, float z) {
    const json& catalogue = pageJsonArray(snapshot, "deco");
    if (selectedDeco < 0 || selectedDeco >= static_cast<int>(catalogue.size())) return;
    // Tested before adding, so with a limit of 50 the 50th object is accepted and the next
    // refused. A refusal keeps the chosen model and its rotation.
    if (static_cast<int>(objects.size()) >= objectLimit) {
        messageOk = false;
        message = "Maximal " + std::to_string(objectLimit) + " Objekte.";
        return;
    }
    // Rounding comes before clamping: 75.6 becomes 76 and then 75, and -2.5 becomes -3.
    objects.push_back(json{{"file", pageJsonString(catalogue[static_cast<size_t>(selectedDeco)], "file")},
                           {"x", std::clamp(roundHalfAway(x), -75.0, 75.0)},
                           {"z", std::clamp(roundHalfAway(z), -75.0, 75.0)},
                           {"scale", placeScale(placeScaleText)},
                           {"rotation", placeRotation}});
    placedAppended();
    // One choice places one object; the next needs a new pick in the panel.
    selectedDeco = -1;
    placeRotation = 0.0;
    message.clear();
}

// Ignores an index out of range, including the -1 from pickPlaced. Later objects move down by one,
// so a selection behind the gap moves too: with 5 selected, erasing 2 leaves 4 selected, which is
// the same object.
void ArenaEditorPage::eraseObject(int index) {
    if (index < 0 || index >= static_cast<int>(objects.size())) return;
    objects.erase(static_cast<size_t>(index));
    placedErased(static_cast<size_t>(index));
    if (index == selectedObject) selectedObject = -1;
    else if (index < selectedObject) --selectedObject;
}

void ArenaEditorPage::editingInput(const MapView& view, float mapTop, float pageH, float panelH) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool dialog = confirmReset || confirmDelete;
    const json& catalogue = pageJsonArray(snapshot, "deco");
    const bool brush = selectedDeco >= 0 && selectedDeco < static_cast<int>(catalogue.size());

    if (!previewMode && !io.WantTextInput && !dialog) {
        if (selectedDeco >= 0) {
            // Each press turns the next object by 45 degrees, and only while a model is chosen.
            if (letterKeyPressed('Q')) placeRotation += kPi / 4.0;
            if (letterKeyPressed('E')) placeRotation -= kPi / 4.0;
        }
        const float step = io.KeyShift ? 30.0f : 10.0f;
        // The true asks for key repeat, so holding an arrow keeps panning. The view passed in is
        // not updated, and the step shows once a new one is made.
        auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); };
        if (pressed(ImGuiKey_LeftArrow)) panX = std::clamp(panX - step, -kPanLimit, kPanLimit);
        if (pressed(ImGuiKey_RightArrow)) panX = std::clamp(panX + step, -kPanLimit, kPanLimit);
        if (pressed(ImGuiKey_UpArrow)) panZ = std::clamp(panZ - step, -kPanLimit, kPanLimit);
        if (pressed(ImGuiKey_DownArrow)) panZ = std::clamp(panZ + step, -kPanLimit, kPanLimit);
    }

    const ImVec2 origin = view.origin;
    const ImVec2 mapMin(origin.x, mapTop);
    const ImVec2 mapSize(view.width, std::max(origin.y + pageH - mapTop - panelH, sc(120.0f)));
    bool mapButtonHovered = false;
    // The click is kept and acted on at the end, after the icon loop, because placing or erasing
    // changes objects while drawnObjects still holds the old indices.
    const bool clicked = invisibleButtonAt("##map", mapMin, mapSize, &mapButtonHovered, true);
    // The wheel zooms the map: the window behind must not scroll with it.
    ImGui::SetItemUsingMouseWheel();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 mapMax(mapMin.x + mapSize.x, mapMin.y + mapSize.y);
    dl->PushClipRect(mapMin, mapMax, true);
    const std::vector<Placed>& list = placed();
    const float half = sc(18.0f) * zoom;
    for (const int i : drawnObjects) {
        const Placed& o = list[static_cast<size_t>(i)];
        PlacedFile& f = lookedUp(o.file);
        // drawPreview has drawn the ready ones as models, so only the others get an icon here.
        if (polledReady(f)) continue;
        const ImVec2 p = view.screenAt(static_cast<float>(o.x), static_cast<float>(o.z));
        // Written so that a position that is not finite fails too.
        if (!(p.x + half >= mapMin.x && p.x - half <= mapMax.x && p.y + half >= mapMin.y && p.y - half <= mapMax.y)) continue;
        const ImVec2 iconMin(p.x - half, p.y - half), iconMax(p.x + half, p.y + half);
        drawImageContain(dl, f.icon, iconMin, iconMax, 0.5f);
        const float r = static_cast<float>(o.rotation);
        dl->AddLine(p, ImVec2(p.x + sc(16.0f) * std::cos(r), p.y + sc(16.0f) * std::sin(r)), rgbColor(0xFFD700), sc(2.0f));
        if (i == selectedObject) strokeRect(dl, iconMin, iconMax, rgbColor(0x00FF00), 0.0f, 0, sc(2.0f));
    }
    if (!previewMode && mapButtonHovered && brush) {
        const json& entry = catalogue[static_cast<size_t>(selectedDeco)];
        if (!modelReady(pageJsonString(entry, "file"))) {
            const ImVec2 m = io.MousePos;
            const float h = sc(18.0f);
            drawImageContain(dl, assetPath(pageJsonString(entry, "icon")), ImVec2(m.x - h, m.y - h), ImVec2(m.x + h, m.y + h), 0.5f);
            const float r = static_cast<float>(placeRotation);
            dl->AddLine(m, ImVec2(m.x + sc(16.0f) * std::cos(r), m.y + sc(16.0f) * std::sin(r)), rgbColor(0x00FF00), sc(2.0f));
        }
    }
    dl->PopClipRect();

    if (previewMode || dialog) return;
    // A right button released without a drag deletes the nearest object; after a drag it has only
    // moved the view.
    if (io.MouseReleased[1] && mapButtonHovered && !dragMoved) {
        const ImVec2 g = view.groundAt(io.MousePos);
        eraseObject(pickPlaced(g.x, g.y));
    } else if (clicked) {
        const ImVec2 g = view.groundAt(io.MousePos);
        // Without a chosen model a click selects, and a click on empty ground yields -1 and so
        // clears the selection.
        if (!brush) selectedObject = pickPlaced(g.x, g.y);
        else placeAt(g.x, g.y);
    }
}
