#pragma once
// What both renderers decide alike about a model primitive: whether it is
// skinned, where it stands, and the joint matrices of an instance.

#include "gfx/Model.h"
#include "gfx/Scene.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <vector>

namespace gfx {

// A primitive marked skinned on a model without joints is drawn unskinned, placed by its node.
inline bool skinnedPrimitive(const Model::Impl& m, const Primitive& p) { return p.skinned && !m.skinJoints.empty(); }

inline glm::mat4 primitiveMatrix(const ModelDraw& draw, const Primitive& p, bool skinned) {
    if (skinned || p.node < 0 || static_cast<size_t>(p.node) >= draw.nodeMatrices.size()) return draw.transform;
    return draw.transform * draw.nodeMatrices[static_cast<size_t>(p.node)];
}

// A skin's matrices (joint node's world times its inverse bind) into the
// first slots of out, identity in every slot after them, so that no draw sees
// another's joints.
void fillJointMatrices(const std::vector<int>& joints, const std::vector<glm::mat4>& nodeMatrices,
                       const std::vector<glm::mat4>& inverseBinds, glm::mat4* out, size_t slots);

}  // namespace gfx
