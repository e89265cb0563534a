// Placeholders for the 3D scene, the model cache and the character viewer
// until they exist.
//
// loadGl reports success: there is no 3D code yet whose entry points could be
// missing (the App loads the OpenGL functions it draws with itself), and a
// warning about 3D views that cannot fail would only mislead a player reading
// the log. The real loaders replace these with glad's verdict.
//
// Models report failed from the start, so every screen takes its path for a
// model that cannot be had: nothing is drawn, and a preload counts it as done.
#include "gfx/CharModel.h"
#include "gfx/Model.h"
#include "gfx/Scene.h"

#include <cmath>
#include <unordered_map>
#include <utility>

namespace gfx {

bool Model::ready() { return false; }

namespace {
std::unordered_map<std::string, std::shared_ptr<Model>>& modelCache() {
    static std::unordered_map<std::string, std::shared_ptr<Model>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<Model> getModel(const std::string& path) {
    std::shared_ptr<Model>& slot = modelCache()[path];
    if (!slot) {
        slot = std::make_shared<Model>(path);
        slot->impl().failed = true;
    }
    return slot;
}

struct Scene::Impl {
    SceneSetup setup;
    ImVec2 viewportMin{0.0f, 0.0f};
    ImVec2 viewportMax{0.0f, 0.0f};
};

Scene::Scene() : impl_(std::make_unique<Impl>()) {}
Scene::~Scene() = default;

bool loadGl() { return true; }
void shutdown() { modelCache().clear(); }

void beginScene(Scene& scene, const SceneSetup& setup, ImVec2 viewportMin, ImVec2 viewportMax) {
    Scene::Impl& s = scene.impl();
    s.setup = setup;
    s.viewportMin = viewportMin;
    s.viewportMax = viewportMax;
}

void drawModel(Scene&, const std::shared_ptr<Model>& model, const glm::mat4&, const std::vector<AnimLayer>&, glm::vec4,
               glm::vec3) {
    if (!model || !model->ready()) return;
}

void endScene(Scene&, ImDrawList*) {}

glm::vec3 hexToLinear(int rgb, float intensity) {
    auto channel = [](int byte) {
        const float c = static_cast<float>(byte & 0xFF) / 255.0f;
        return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return glm::vec3(channel(rgb >> 16), channel(rgb >> 8), channel(rgb)) * intensity;
}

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
