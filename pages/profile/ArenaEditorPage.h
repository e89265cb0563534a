#pragma once
// The editor of the player's own arena; while it is the current page it fills
// the whole stage. It loads the player's access and stored arena, keeps the
// layout in memory while the player edits it on a 3D map, and saves (which
// publishes) or deletes the published arena.
//
// Files: ArenaEditorPage.cpp (requests, replies, save body), EditorMap.cpp
// (view, catalogue functions, picking), EditorPreview.cpp (map input and the 3D
// preview), EditorChrome.cpp (header, message line, premium box, pan buttons,
// dialogs, button kinds, field styles), EditorPanel.cpp (side panel).

#include "frontend/Requests.h"
#include "gfx/Scene.h"
#include "pages/profile/EditorMap.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class App;

class ArenaEditorPage {
public:
    using OpenPageFn = std::function<void(const std::string& target)>;

    ArenaEditorPage(App& application, OpenPageFn openPage);
    ~ArenaEditorPage();
    ArenaEditorPage(const ArenaEditorPage&) = delete;
    ArenaEditorPage& operator=(const ArenaEditorPage&) = delete;

    void open();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);
    // The navigation target set during draw, moved out; empty when none.
    std::string takePendingTarget();

    // ---- Requests and replies (ArenaEditorPage.cpp)
    void load();
    void loadArena();
    void save();
    void deletePublished();
    void onResponse();
    void parseAccess(const nlohmann::json& reply);
    void parseArena(const nlohmann::json& reply);
    // The body save posts.
    std::string saveBody() const;
    // SPEICHERN is offered: an arena reply of this opening was applied and no request is out.
    bool canSave() const;

    // ---- Map input and preview (EditorPreview.cpp)
    MapView mapView(ImVec2 origin, float width, float pageH) const;
    void mapMouse(ImVec2 origin, float width, float pageH, float panelH);
    void drawPreview(const MapView& view);
    bool drawDecoObject(const std::string& file, double x, double z, double scale, double rotation, const ImVec4& tint);
    void editingInput(const MapView& view, float mapTop, float pageH, float panelH);
    // Places the brush's object at a ground point, or shows the limit message.
    void placeAt(float x, float z);
    void eraseObject(int index);
    bool modelReady(const std::string& file);
    // Model, path and height per catalogue file, kept until the snapshot changes.
    struct CachedModel {
        std::string path;
        std::shared_ptr<gfx::Model> model;
        bool ready = false;
        float bottom = 0.0f;  // the model's lowest point, once ready
        float radius = 0.0f;  // how far the model reaches from its origin, once ready
    };
    const CachedModel& cachedModel(const std::string& file);
    float cachedYOffset(const std::string& file, float scale);
    void forgetModels();

    // ---- The placed objects as the map draws them (EditorPreview.cpp)
    // `objects` read once into numbers and kept in step by the page's own
    // edits, so a frame does not read every object's JSON. Whoever changes
    // `objects` in another way calls objectsChanged().
    struct Placed {
        int file = 0;  // into placedFiles
        double x = 0.0, z = 0.0, scale = 5.0, rotation = 0.0;  // as read; a scale of 0 stands for 5
        bool drawable = true;  // a float holds each number
    };
    struct PlacedFile {
        std::string file;
        // Looked up once per catalogue (modelGeneration); the cache's entries stay where they are until it is cleared.
        CachedModel* model = nullptr;
        int lookedUpIn = -1;
        int polledInFrame = -1;
        float catalogueY = 0.0f;  // the catalogue's yOffset; 0: from the model
        std::string icon;         // asset path of the catalogue's icon
    };
    void objectsChanged();
    const std::vector<Placed>& placed();
    // Index of the placed object nearest to (x, z) within 4 units, as pickNearestObject.
    int pickPlaced(double x, double z);
    // The most objects one frame draws: past it, every n-th of those in view.
    static constexpr size_t kMostDrawnObjects = 1000;

    // ---- Header, message line, premium box, pan buttons, dialogs (EditorChrome.cpp)
    float drawHeader(ImVec2 origin, float width);  // returns the y below the message line
    void drawLoading(ImVec2 origin, float y);
    void drawPremiumBox(ImVec2 origin, float width, float y);
    void drawPanButtons();
    void drawDialogs();

    // ---- Side panel (EditorPanel.cpp)
    void drawPanel(ImVec2 origin, float width, float top);
    void applyEdits();

    App& app;
    OpenPageFn navigate;
    std::string pendingTarget;
    nlohmann::json snapshot;
    nlohmann::json objects = nlohmann::json::array();
    RequestSlot request;
    int requestKind = 0;
    bool loaded = false;
    bool locked = false;
    bool isAdmin = false;
    int objectLimit = 32;
    int publishedArenaId = 0;
    std::string premiumUntil;
    std::string message;
    bool messageOk = false;
    std::string arenaName = "Meine Arena";
    std::string joinPassword;
    std::string placeScaleText = "5";
    std::string floorTexture = "assets/texture-pack-2-ground/textures/grass.png";
    std::string weatherEffect;
    std::string windDir = "right";
    std::string textureFilter;
    std::string decoFilter;
    int selectedDeco = -1;
    int selectedObject = -1;
    int editedObject = -2;
    double placeRotation = 0.0;
    std::string editX, editZ, editScale, editRotation;
    bool previewMode = false;
    bool confirmReset = false;
    bool confirmDelete = false;
    float panX = 0.0f, panZ = 0.0f;
    float zoom = 1.0f;
    bool dragging = false;
    bool dragMoved = false;
    ImVec2 dragStartMouse{0.0f, 0.0f};
    ImVec2 dragStartPan{0.0f, 0.0f};
    gfx::Scene scene;
    // An arena reply was applied since the last open: until then a save would
    // publish an empty layout over the stored arena.
    bool arenaApplied = false;
    // This frame's map hover (set by mapMouse).
    bool mapHovered = false;
    std::unordered_map<std::string, CachedModel> modelCache;
    std::unordered_map<std::string, float> catalogueYOffsets;
    int modelGeneration = 0;  // counts the clearings of modelCache
    // The stored layout could not be read: a save would publish an empty arena
    // over it, so SPEICHERN waits until the player starts afresh with RESET,
    // and the message line says so while it shows nothing else.
    bool layoutUnreadable = false;
    static constexpr const char* kUnreadableLayoutText = "Gespeicherte Objekte nicht lesbar: erst RESET, dann SPEICHERN.";

private:
    CachedModel& modelEntry(const std::string& file);
    static void refreshModel(CachedModel& c);
    Placed readPlaced(const nlohmann::json& object);
    int placedFileSlot(const std::string& file);
    PlacedFile& lookedUp(int slot);
    bool polledReady(PlacedFile& f);
    void placedAppended();
    void placedErased(size_t index);
    void placedEdited(size_t index);
    // The objects this frame draws (indices, in order): in view, at most kMostDrawnObjects.
    void chooseDrawn(const MapView& view);
    void drawPlaced(const Placed& p, PlacedFile& f, const ImVec4& tint);

    std::vector<Placed> placedObjects;
    std::vector<PlacedFile> placedFiles;
    std::unordered_map<std::string, int> placedFileIndex;
    bool placedStale = true;
    std::vector<int> drawnObjects;
};
