#pragma once
// Small rules of the arena's ground that movement, collision and holes share,
// free of the screen so that tests and benchmarks reach them directly.

#include "arena/core/ArenaTypes.h"
#include "arena/world/WorldTypes.h"
#include "gfx/Model.h"

#include <memory>
#include <string>

// The collision radius of a round obstacle (a crate) of that model at that
// scale: 1.19 while the model is not loaded.
float decorRadius(const std::shared_ptr<gfx::Model>& model, float scale);

// How a decor path shapes its capsule; searched anywhere in the path, any case.
enum class DecorShape { Plain, Wall, Bush, Tree };
DecorShape decorShapeOf(const std::string& path);

// The capsule of a decor object from its model's bounds in model space.
DecorCapsule buildDecorCapsule(const DecorObject& object, const std::string& path, glm::vec3 boundsMin,
                               glm::vec3 boundsMax);
// Whether the world point (x, z) lies in the capsule.
bool capsuleContains(const DecorCapsule& capsule, float x, float z);

// A hole's radius on the ground and the slot name of a hole at (hx, hz).
float holeRadius(const DecorObject& hole);
std::string holeSlot(float hx, float hz, const FightRect& rect);

// The probe offsets a footprint or the overlay is tested at around a point.
inline constexpr float kProbeOffsets[5][2] = {{0.0f, 0.0f}, {0.14f, 0.0f}, {-0.14f, 0.0f}, {0.0f, 0.14f}, {0.0f, -0.14f}};
