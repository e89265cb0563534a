#pragma once
// Posing: animation layers sampled and blended into node transforms, then
// one world matrix per node. A layer's clip is usually another model than
// the mesh (characters keep each clip in a file of its own); its channels
// find the mesh's nodes by name.

#include "gfx/Model.h"

#include <glm/glm.hpp>

#include <string_view>
#include <vector>

namespace gfx {

// World matrices of the mesh's nodes posed by the layers (the rest pose when
// no layer contributes). Layers whose clip is null, not ready or without
// channels, or whose weight is not above 0, are skipped; each later layer
// mixes in by weight / (weight + weights so far).
void computePose(Model::Impl& mesh, std::vector<glm::mat4>& out, const std::vector<AnimLayer>& layers);

// Applies the clip's channels at time to pose (the mesh's nodes).
void sampleAnimation(Model::Impl& mesh, const Model::Impl& clip, float time, std::vector<Node>& pose, bool inPlace);

// Names of nodes that carry a whole character (armatures, rig roots, scene
// roots): the text after the last "/", compared in lower case.
bool isRootNodeName(std::string_view name);

// The channel's value at time, clamped to its first and last keys; rotations
// by the shorter arc, cubic splines played as linear. A 3-component value has w 0.
glm::vec4 sampleChannel(const Channel& channel, float time);
// Key k's value (the middle element of a cubic-spline key); zeros outside the channel.
glm::vec4 channelKey(const Channel& channel, size_t key);

// Spherical interpolation of quaternions (x, y, z, w) by s along the shorter
// arc; nearly equal ones mix linearly without renormalising.
glm::vec4 slerpKeys(glm::vec4 a, glm::vec4 b, float s);

// World matrices, one per node, walked in order (parents first); nodes the
// order misses stay identity.
std::vector<glm::mat4> worldMatrices(const std::vector<Node>& nodes, const std::vector<int>& order);
void worldMatrices(const std::vector<Node>& nodes, const std::vector<int>& order, std::vector<glm::mat4>& out);

// The node's matrix, or translate * rotate * scale.
glm::mat4 localMatrix(const Node& node);

}  // namespace gfx
