#pragma once
// A 3D model of the process-wide model cache, shared by every screen that
// shows it. Screens poll ready() every frame and draw once it is true.
//
// Placeholder until the model cache exists: the interface is final, every
// model reports failed, so screens take their path for a model that fails.

#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace gfx {

class Model {
public:
    struct Impl;

    explicit Model(std::string path);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Polls the loading first; true once the model can be drawn.
    bool ready();
    // The file was missing or unreadable; a failed model never becomes ready.
    bool failed() const;
    bool hasAnimations() const;
    // End time in seconds of the longest animation channel; 0 without animation.
    float animationLength() const;
    // Rest-pose bounding box in model units; zero while not ready.
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;
    // The path the model was created with.
    const std::string& path() const;

private:
    std::unique_ptr<Impl> impl_;
};

// The model of a local file path, created on first request; never null.
std::shared_ptr<Model> getModel(const std::string& path);

}  // namespace gfx
