#pragma once
// What the 3D layer can show, on one screen: a lit, shadowed scene (a
// textured floor, a cube and a gladiator throwing shadows, the skinned strip
// bending, a torch light, the six effect quads, built-in, WebP, PNG and SVG
// textures), a second scene with shadows off and blob shadows instead, and two
// character viewers, one of them for a model that does not exist (its still
// picture stays). The blob scene also shows the strip the stand-in holds back
// for a few seconds, when the files come from it. Drawn by the demo program and
// by its test.

#include "gfx/CharModel.h"
#include "gfx/Scene.h"

#include <imgui.h>

#include <memory>
#include <string>

namespace demo {

class SceneDemo {
public:
    // publicRoot: the asset root holding the build's scene fixtures.
    explicit SceneDemo(std::string publicRoot);

    // One frame on the draw list, filling size; time drives every animation.
    void draw(ImDrawList* dl, ImVec2 size, double time);
    // Every model and texture has arrived (the missing model has failed).
    bool settled();

    // The lit scene's sun throws a shadow map (OpenGL only; Vulkan draws none).
    bool shadows = true;
    // The DLSS mode key the lit scene is upscaled with, as the arena does it
    // ("off": drawn through the draw-list callback).
    std::string dlssMode = "off";
    // The lit scene went through the upscaler in the last frame.
    bool litUpscaled = false;
    gfx::Scene lit;
    gfx::Scene blobs;
    charmodel::Viewer viewer;
    charmodel::Viewer missingViewer;
    // Where the two viewers and the blob scene were drawn in the last frame.
    ImVec2 viewerMin, viewerMax, missingMin, missingMax, blobMin, blobMax;

private:
    std::string file(const char* rel) const { return root_ + "/" + rel; }
    void drawLitScene(ImDrawList* dl, ImVec2 min, ImVec2 max, float t);
    void drawBlobScene(ImDrawList* dl, ImVec2 min, ImVec2 max, float t);
    void drawViewer(ImDrawList* dl, charmodel::Viewer& v, const std::string& model, ImVec2 min, ImVec2 max,
                    const char* label);

    std::string root_;
    std::shared_ptr<gfx::Model> cube_, strip_, gladiator_, slowStrip_;
};

}  // namespace demo
