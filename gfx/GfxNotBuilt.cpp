// Placeholders for the 3D scene and the character viewer until they exist.
//
// loadGl reports success: there is no 3D code yet whose entry points could be
// missing (the App loads the OpenGL functions it draws with itself), and a
// warning about 3D views that cannot fail would only mislead a player reading
// the log. The real loaders replace these with glad's verdict.
#include "gfx/CharModel.h"
#include "gfx/Scene.h"

namespace gfx {

bool loadGl() { return true; }
void shutdown() {}

}  // namespace gfx

namespace charmodel {

bool loadGl() { return true; }

// The viewer remembers its path and scale only; it loads nothing.
struct Viewer::Impl {
    std::string path;
    float scale[3] = {1.0f, 1.0f, 1.0f};
};

Viewer::Viewer() : impl_(std::make_unique<Impl>()) {}
Viewer::~Viewer() = default;

void Viewer::setModel(const std::string& path, float scaleX, float scaleY, float scaleZ) {
    impl_->scale[0] = scaleX;
    impl_->scale[1] = scaleY;
    impl_->scale[2] = scaleZ;
    if (path != impl_->path) impl_->path = path;
}

bool Viewer::ready() { return false; }

void Viewer::draw(ImDrawList*, ImVec2, ImVec2) {}

}  // namespace charmodel
