#pragma once
// The camp's character viewer: one animated gladiator model drawn inside a
// rectangle of the user interface. Under OpenGL it loads the model itself on
// a worker and draws it with a small program of its own through a draw-list
// callback; under Vulkan it takes the model from the model cache and draws it
// with a 3D scene of its own. Main thread only.

#include <imgui.h>

#include <memory>
#include <string>

namespace charmodel {

// Loads the viewer's OpenGL entry points; the App calls it once after making
// its OpenGL context current and warns when it returns false. Until it
// succeeds the viewer is never ready under OpenGL.
bool loadGl();
bool glReady();

// Compiles one shader (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER); 0 on failure,
// with "3D-Shader-Fehler: " and the compiler's text logged (once per text).
unsigned int compileShader(unsigned int type, const char* source);

// Builds the viewer's program once; true when it exists.
bool buildProgram();
// Frees the program while its context is current; the next context builds it afresh.
void shutdownGl();

class Viewer {
public:
    Viewer();
    // Drops its load without waiting (dropLoad), then frees the viewer's
    // OpenGL objects.
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Called every frame with the model's local path under the asset root
    // (what assets::request takes) and its scale. A path other than the
    // current one switches models without waiting: a load still queued is
    // cancelled, one already running ends on its worker and is thrown away.
    // An empty path shows nothing.
    void setModel(const std::string& path, float scaleX, float scaleY, float scaleZ);
    // Advances loading; whether draw would draw. The owner shows a still
    // picture while it is false (loading, missing or broken).
    bool ready();
    // Draws the model into min..max of the draw list, in the list's order.
    // The viewer must live until the frame's draw data has been rendered.
    void draw(ImDrawList* drawList, ImVec2 min, ImVec2 max);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace charmodel
