#pragma once
// The camp's character viewer: one animated gladiator model drawn inside a
// rectangle of the user interface.
//
// Placeholder until the character viewer exists: Viewer keeps what its owner
// passes and is never ready, so the camp shows its still picture instead.

#include <imgui.h>

#include <memory>
#include <string>

namespace charmodel {

// Loads the viewer's OpenGL entry points; the App calls it once after making
// its OpenGL context current and warns when it returns false.
bool loadGl();

class Viewer {
public:
    Viewer();
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Called every frame; a path other than the current one switches models
    // (an empty path shows nothing).
    void setModel(const std::string& path, float scaleX, float scaleY, float scaleZ);
    // Whether draw would draw; the owner shows a still picture while false.
    bool ready();
    // Draws the model into min..max of the draw list, in the list's order.
    void draw(ImDrawList* drawList, ImVec2 min, ImVec2 max);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace charmodel
