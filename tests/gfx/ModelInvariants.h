/*
 * Tests a finished CPU model for inner consistency, looking only at the model and not at the file
 * behind it. Two overloads of checkModel, one for each model type, run the shared helpers for
 * geometry, node tree, images and animation channels, and add range checks for their own draw
 * lists and skins. The first message that is not empty is passed straight up, so later rules go
 * untested once one has failed.
 */
#pragma once
// What every imported model holds, whatever file it came from: the checks the
// random-input test and the fuzzer apply. Each gives "" or the first broken rule.

#include "gfx/CharModelLoad.h"
#include "gfx/CpuModel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

// The length must be exactly the largest last key time among the channels, or 0 when there are
// none.
inline std::string checkChannels(const std::vector<gfx::Channel>& channels, size_t nodes, float length) {
    float longest = 0.0f;
    for (const gfx::Channel& c : channels) {
        if (c.node < 0 || static_cast<size_t>(c.node) >= nodes) return "channel node out of range";
        if (c.path < 0 || c.path > 2) return "channel path";
        if (c.components != (c.path == gfx::kPathRotation ? 4 : 3)) return "channel components";
        if (c.times.empty()) return "channel without keys";
        // Cubic channels store three entries per key (in-tangent, value, out-tangent), so two keys
        // of a cubic rotation need 2 * 3 * 4 = 24 floats and those of a linear one 8.
        const size_t perKey = c.interpolation == gfx::kInterpolationCubic ? 3 : 1;
        if (c.values.size() != c.times.size() * perKey * static_cast<size_t>(c.components)) return "channel values";
        // A time differs from itself only when it is NaN, which the order test alone would let
        // through. Equal neighbours are allowed.
        for (size_t k = 0; k < c.times.size(); ++k)
            if (!(c.times[k] == c.times[k]) || (k > 0 && c.times[k] < c.times[k - 1])) return "channel times";
        longest = std::max(longest, c.times.back());
    }
    return longest == length ? "" : "animation length";
}

// An order of full size without repeats holds each node once. As a parent must already be placed,
// a cycle cannot pass either. With parents {-1, 0, 0} the order {0, 2, 1} is fine, while {1, 0, 2}
// fails at its first entry because node 0 has no place yet. A negative parent marks a root.
inline std::string checkTree(const std::vector<int>& parents, const std::vector<int>& order) {
    if (order.size() != parents.size()) return "node order size";
    std::vector<int> placed(parents.size(), -1);
    for (size_t at = 0; at < order.size(); ++at) {
        const int n = order[at];
        if (n < 0 || static_cast<size_t>(n) >= parents.size() || placed[static_cast<size_t>(n)] >= 0) return "node order entry";
        const int parent = parents[static_cast<size_t>(n)];
        if (parent >= 0 && (static_cast<size_t>(parent) >= parents.size() || placed[static_cast<size_t>(parent)] < 0))
            return "parent after child";
        placed[static_cast<size_t>(n)] = static_cast<int>(at);
    }
    return "";
}

// Four values per pixel. The sides are widened before they are multiplied, so a large picture
// cannot overflow int.
inline std::string checkImages(const std::vector<gfx::Image>& images) {
    for (const gfx::Image& image : images)
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            return "image size";
    return "";
}

inline std::string checkGeometry(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
    if (vertices.size() % gfx::kVertexFloats != 0) return "vertex array";
    const size_t count = vertices.size() / gfx::kVertexFloats;
    for (uint32_t index : indices)
        if (index >= count) return "index beyond the vertices";
    for (size_t v = 0; v < count; ++v)
        for (size_t k = 8; k < 12; ++k) {
            // Joint numbers are kept as floats 8 to 11 of a vertex. The negated range test also
            // rejects NaN, which two plain comparisons against the limits would miss.
            const float joint = vertices[v * gfx::kVertexFloats + k];
            if (!(joint >= 0.0f && joint <= 99.0f)) return "joint index";
        }
    return "";
}

inline std::string checkModel(const gfx::CpuModel& m) {
    if (std::string e = checkGeometry(m.vertices, m.indices); !e.empty()) return e;
    for (const gfx::Primitive& p : m.primitives) {
        // The sum is formed in size_t, so on a 64-bit build two large 32-bit values cannot wrap
        // around into the valid range.
        if (static_cast<size_t>(p.firstIndex) + p.indexCount > m.indices.size()) return "primitive range";
        if (p.node < 0 || static_cast<size_t>(p.node) >= m.nodes.size()) return "primitive node";
        // -1 stands for no texture.
        for (int32_t t : {p.baseTexture, p.emissiveTexture})
            if (t < -1 || t >= static_cast<int32_t>(m.images.size())) return "texture index";
    }
    if (m.nodeNames.size() != m.nodes.size()) return "node names";
    std::vector<int> parents;
    for (const gfx::Node& n : m.nodes) parents.push_back(n.parent);
    if (std::string e = checkTree(parents, m.nodeOrder); !e.empty()) return e;
    if (m.inverseBindMatrices.size() != m.skinJoints.size()) return "inverse bind matrices";
    for (int j : m.skinJoints)
        if (j < 0 || static_cast<size_t>(j) >= m.nodes.size()) return "skin joint";
    if (std::string e = checkImages(m.images); !e.empty()) return e;
    if (std::string e = checkChannels(m.channels, m.nodes.size(), m.animationLength); !e.empty()) return e;
    // Channels without a single primitive are enough here, so a model that only carries animation
    // still counts as loaded.
    if (m.okFlag != (!m.primitives.empty() || !m.channels.empty())) return "okFlag";
    return "";
}

inline std::string checkModel(const charmodel::CpuModel& m) {
    if (std::string e = checkGeometry(m.vertices, m.indices); !e.empty()) return e;
    for (const charmodel::DrawItem& d : m.draws) {
        // Negative values are caught before the casts: a first index of -1 with a count of 1 would
        // otherwise wrap to 0 and pass.
        if (d.firstIndex < 0 || d.indexCount < 0 ||
            static_cast<size_t>(d.firstIndex) + static_cast<size_t>(d.indexCount) > m.indices.size())
            return "draw range";
        if (d.node < 0 || static_cast<size_t>(d.node) >= m.nodes.size()) return "draw node";
        if (d.image < -1 || d.image >= static_cast<int>(m.images.size())) return "draw image";
    }
    std::vector<int> parents;
    for (const charmodel::Node& n : m.nodes) parents.push_back(n.parent);
    if (std::string e = checkTree(parents, m.nodeOrder); !e.empty()) return e;
    if (m.inverseBinds.size() != m.joints.size()) return "inverse binds";
    for (int j : m.joints)
        if (j < 0 || static_cast<size_t>(j) >= m.nodes.size()) return "skin joint";
    if (std::string e = checkImages(m.images); !e.empty()) return e;
    if (std::string e = checkChannels(m.channels, m.nodes.size(), m.animationLength); !e.empty()) return e;
    // Unlike the scene's model, one with channels but no draws must not be ok.
    if (m.ok != !m.draws.empty()) return "ok";
    return "";
}

}  // namespace testing_support
