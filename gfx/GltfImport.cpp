/*
 * Turns glTF bytes into the flat arrays the model loaders use: a Document is filled first, then
 * vertices, triangles, animation channels, bind matrices and node order are read from it. Accessor
 * references are followed without a range check because parsing has already refused bad ones, so
 * these functions need a Document that open accepted. Vertices and indices accumulate across calls
 * in the caller's vectors, and the animation budget is carried from channel to channel in the same
 * way.
 */
#include "gfx/GltfImport.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace gfx::gltf {

namespace {

// NaN counts as 0, so a joint index always converts to an integer safely.
float clampJoint(float joint) {
    // The negated test also catches NaN, for which every comparison is false; joint <= 0.0f would
    // let it through to std::min.
    if (!(joint > 0.0f)) return 0.0f;
    return std::min(joint, 99.0f);
}

}  // namespace

OpenResult open(std::vector<uint8_t> bytes, const std::string& baseDir, const std::string& assetRoot, Document& doc) {
    if (!parse(std::move(bytes), doc)) return OpenResult::Unreadable;
    // Must follow parse, which lists the buffers and views whose data pointers are set here.
    if (!loadBuffers(doc, baseDir, assetRoot)) return OpenResult::BuffersMissing;
    return OpenResult::Ok;
}

std::string normalisedPath(const std::string& path) {
    // Building from char8_t makes the path read the bytes as UTF-8; plain char would mean the
    // native narrow encoding, which on Windows is often a code page.
    const std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    const std::u8string back = p.u8string();
    return std::string(reinterpret_cast<const char*>(back.data()), back.size());
}

std::vector<int> nodeOrder(const Document& doc) {
    // Both result and queue: children are appended while the index loop below walks it, so a
    // parent precedes its children. Roots 0 and 3, with children 1, 2 and 4 respectively, give 0,
    // 3, 1, 2, 4.
    std::vector<int> order;
    order.reserve(doc.nodes.size());
    for (size_t n = 0; n < doc.nodes.size(); ++n)
        if (doc.nodes[n].parent == -1) order.push_back(static_cast<int>(n));
    // The parser refused second parents and cycles, so each node is listed once.
    for (size_t at = 0; at < order.size(); ++at)
        for (int child : doc.nodes[order[at]].children) order.push_back(child);
    return order;
}

PrimitiveAttributes attributesOf(const Primitive& primitive) {
    PrimitiveAttributes a;
    a.position = primitive.attribute("POSITION");
    a.normal = primitive.attribute("NORMAL");
    a.texcoord = primitive.attribute("TEXCOORD_0");
    a.joints = primitive.attribute("JOINTS_0");
    a.weights = primitive.attribute("WEIGHTS_0");
    return a;
}

bool appendPrimitive(const Document& doc, const PrimitiveAttributes& attributes, int indexAccessor, bool skinned,
                     std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    if (attributes.position < 0) return false;
    const Accessor& position = doc.accessors[attributes.position];
    const size_t count = position.count;
    const size_t base = vertices.size() / kVertexFloats;
    // Subtracting keeps a huge count from overflowing the sum; base stays within the limit because
    // earlier appends passed this same test.
    if (count > ImportLimits::maxVertices - base) return false;

    const size_t firstIndex = indices.size();
    const size_t indexCount = indexAccessor >= 0 ? doc.accessors[indexAccessor].count : count;
    if (indexCount > ImportLimits::maxIndices - firstIndex) return false;
    indices.resize(firstIndex + indexCount);
    for (size_t i = 0; i < indexCount; ++i) {
        const uint32_t index = indexAccessor >= 0 ? readIndex(doc, doc.accessors[indexAccessor], i) : static_cast<uint32_t>(i);
        // Checked against this primitive's own count before base is added: with base 100 and count
        // 4, index 3 becomes 103 and index 4 is refused. The vertices have not grown yet, so
        // undoing the indices restores both vectors.
        if (index >= count) {
            indices.resize(firstIndex);
            return false;
        }
        indices[firstIndex + i] = static_cast<uint32_t>(base) + index;
    }

    auto accessor = [&](int index) { return index >= 0 ? &doc.accessors[index] : nullptr; };
    const Accessor* normal = accessor(attributes.normal);
    const Accessor* texcoord = accessor(attributes.texcoord);
    const Accessor* joints = skinned ? accessor(attributes.joints) : nullptr;
    const Accessor* weights = skinned ? accessor(attributes.weights) : nullptr;

    vertices.resize((base + count) * kVertexFloats, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        float* v = &vertices[(base + i) * kVertexFloats];
        v[4] = 1.0f;  // normal (0, 1, 0) unless the file gives one
        readFloats(doc, position, i, v, 3);
        if (normal) readFloats(doc, *normal, i, v + 3, 3);
        if (texcoord) readFloats(doc, *texcoord, i, v + 6, 2);
        // Joints and weights are read only as a pair; with either missing, floats 8 to 15 stay
        // zero.
        if (joints && weights) {
            readFloats(doc, *joints, i, v + 8, 4);
            for (int k = 8; k < 12; ++k) v[k] = clampJoint(v[k]);
            readFloats(doc, *weights, i, v + 12, 4);
        }
    }
    return true;
}

bool readChannel(const Document& doc, const Animation& animation, const gltf::Channel& channel, gfx::Channel& out,
                 size_t& budget) {
    if (channel.node < 0 || channel.path == kOtherPath) return false;
    const Sampler& sampler = animation.samplers[channel.sampler];
    const Accessor& input = doc.accessors[sampler.input];
    const Accessor& output = doc.accessors[sampler.output];

    out = gfx::Channel{};
    out.node = channel.node;
    out.path = channel.path;
    out.interpolation = sampler.interpolation;
    out.components = channel.path == kRotation ? 4 : 3;
    const size_t perKey = sampler.interpolation == kCubicSpline ? 3 : 1;
    // Surplus times or values are ignored. A cubic spline rotation with 5 times and 12 output
    // elements keeps 12 / 3 = 4 keys, hence 4 * 3 * 4 = 48 values and a cost of 52 floats.
    const size_t keys = std::min(input.count, output.count / perKey);
    if (keys == 0) return false;
    const size_t valueCount = keys * perKey * static_cast<size_t>(out.components);
    if (keys + valueCount > budget) return false;

    out.times.assign(keys, 0.0f);
    for (size_t k = 0; k < keys; ++k) {
        readFloats(doc, input, k, &out.times[k], 1);
        // Equal neighbouring times pass. Failing here leaves out partly filled but budget
        // untouched, so the caller must discard out.
        if (!std::isfinite(out.times[k]) || (k > 0 && out.times[k] < out.times[k - 1])) return false;
    }
    out.values.assign(valueCount, 0.0f);
    for (size_t e = 0; e < keys * perKey; ++e)
        readFloats(doc, output, e, &out.values[e * static_cast<size_t>(out.components)], out.components);
    budget -= keys + valueCount;
    return true;
}

glm::mat4 inverseBindMatrix(const Document& doc, const Skin& skin, size_t j) {
    glm::mat4 m(1.0f);
    if (skin.inverseBindMatrices >= 0) readFloats(doc, doc.accessors[skin.inverseBindMatrices], j, glm::value_ptr(m), 16);
    return m;
}

}  // namespace gfx::gltf
