#pragma once
// What the scene's model import and the character viewer's loader share:
// opening a file as a glTF document, vertices and triangles of a primitive,
// the node order and the animation channels, with the bounds every import
// keeps to.

#include "gfx/CpuModel.h"
#include "gfx/Gltf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::gltf {

struct ImportLimits {
    static constexpr size_t maxVertices = 1u << 23;           // of one model (64 bytes each)
    static constexpr size_t maxIndices = 1u << 25;
    static constexpr size_t maxImageBytes = 512u << 20;       // decoded pixels of one model
    static constexpr size_t maxAnimationFloats = 1u << 24;    // key times and values of one model
};

enum class OpenResult { Ok, Unreadable, BuffersMissing };

// Parses bytes and loads the buffers; baseDir is the model's folder.
OpenResult open(std::vector<uint8_t> bytes, const std::string& baseDir, const std::string& assetRoot, Document& doc);

// The path as the file system gives it back (UTF-8 in, UTF-8 out).
std::string normalisedPath(const std::string& path);

// Every root in file order, then breadth first the children of each listed
// node in their file order.
std::vector<int> nodeOrder(const Document& doc);

struct PrimitiveAttributes {
    int position = -1, normal = -1, texcoord = -1, joints = -1, weights = -1;
};
PrimitiveAttributes attributesOf(const Primitive& primitive);

// Appends the primitive's vertices (kVertexFloats each) and its triangles,
// offset by the vertices already there. With skinned, joints (clamped to
// 0..99) and weights are read, else they stay zero. Appends nothing and gives
// false when an index lies beyond the primitive's vertices or the model would
// pass ImportLimits.
bool appendPrimitive(const Document& doc, const PrimitiveAttributes& attributes, int indexAccessor, bool skinned,
                     std::vector<float>& vertices, std::vector<uint32_t>& indices);

// One channel of an animation. Keeps the keys that have values (three
// elements each for cubic spline) when their times are finite and never
// decrease; false (channel dropped) otherwise, for a target that is no node
// or no translation, rotation or scale, or when budget (floats still allowed)
// is used up. budget shrinks by what the channel keeps.
bool readChannel(const Document& doc, const Animation& animation, const gltf::Channel& channel, gfx::Channel& out,
                 size_t& budget);

// Inverse bind matrix j of a skin: element j of its accessor when j lies below
// the accessor's count, else identity.
glm::mat4 inverseBindMatrix(const Document& doc, const Skin& skin, size_t j);

}  // namespace gfx::gltf
