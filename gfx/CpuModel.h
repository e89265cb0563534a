#pragma once
// glTF/GLB files (Draco-compressed meshes too) turned into CPU-side models:
// one interleaved vertex array and one index array for the whole file, the
// drawable primitives with their materials, decoded images, the node tree,
// the first skin, the first animation's channels and the rest-pose bounds.
// Runs on worker threads and touches no GPU state.

#include "gfx/Image.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

namespace gltf {
struct Document;
struct Image;
}  // namespace gltf

// Floats per vertex: position 3, normal 3, texture coordinate 2, joints 4, weights 4.
inline constexpr size_t kVertexFloats = 16;

struct Primitive {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    int32_t node = -1;
    bool skinned = false;
    int32_t baseTexture = -1;  // index into the model's images
    int32_t emissiveTexture = -1;
    glm::vec3 emissiveFactor{0.0f};
    glm::vec4 baseColor{1.0f};
    bool alphaMask = false;
    float alphaCutoff = 0.5f;
};

struct Node {
    int32_t parent = -1;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // glm stores x, y, z, w; this is the identity
    glm::vec3 scale{1.0f};
    bool hasMatrix = false;
    glm::mat4 matrix{1.0f};  // used instead of translation, rotation and scale when hasMatrix
};

enum ChannelPath : int32_t { kPathTranslation = 0, kPathRotation = 1, kPathScale = 2 };
enum ChannelInterpolation : int32_t { kInterpolationLinear = 0, kInterpolationStep = 1, kInterpolationCubic = 2 };

struct Channel {
    int32_t node = -1;
    int32_t path = kPathTranslation;
    int32_t interpolation = kInterpolationLinear;
    int32_t components = 3;  // 4 for rotation
    std::vector<float> times;
    // components floats per key; a cubic-spline key holds in-tangent, value and out-tangent.
    std::vector<float> values;
};

struct CpuModel {
    bool okFlag = false;  // at least one primitive or one channel
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<Primitive> primitives;
    std::vector<Image> images;
    std::vector<Node> nodes;
    std::vector<std::string> nodeNames;
    std::vector<int> nodeOrder;  // parents before children
    std::vector<int> skinJoints;
    std::vector<glm::mat4> inverseBindMatrices;
    std::vector<Channel> channels;
    float animationLength = 0.0f;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};

    CpuModel() = default;
    CpuModel(CpuModel&&) = default;
    CpuModel& operator=(CpuModel&&) = default;
    CpuModel(const CpuModel&) = delete;
    CpuModel& operator=(const CpuModel&) = delete;
};

// Fills out (cleared first) from the glTF or GLB file at path (UTF-8). Never
// throws for bad data it detects: it logs a warning and leaves okFlag false.
// External buffers and images must lie inside assetRoot (the model's own
// folder when empty).
void loadCpuModel(const std::string& path, CpuModel& out, const std::string& assetRoot = "");

// The same from bytes already in memory; path only names the file in warnings.
void loadCpuModelBytes(std::vector<uint8_t> bytes, const std::string& path, const std::string& baseDir,
                       const std::string& assetRoot, CpuModel& out);

// All bytes of a file (UTF-8 path) up to the model size limit; true when at least one was read.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);

// Decoded arrays that stand in for Draco-compressed accessors during one import.
struct DracoStore {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> arrays;

    // Keeps data and points accessor (an index into doc's accessors, replaced
    // by a new one) at a packed, not normalised, dense view of it.
    void adopt(gltf::Document& doc, int& accessor, std::vector<uint8_t> data, int componentType, size_t stride,
               size_t count);
};

// Decodes every Draco-compressed primitive of doc in place: its attributes and
// its triangles then read like any other data. False when an extension has no
// buffer view or its data do not decode.
bool decodeDraco(gltf::Document& doc, DracoStore& store);

// Decodes an image of the document from its buffer view or from a file beside
// the model (inside assetRoot); embedded data URIs are not decoded.
bool loadImageSource(const gltf::Document& doc, const gltf::Image& image, const std::string& baseDirectory,
                     const std::string& assetRoot, Image& out);

// WebP, the common raster formats (PNG, JPEG, GIF, BMP, ...) or SVG text, to
// RGBA. Sizes are bounded as in the 2D texture cache.
bool decodeImageBytes(const uint8_t* bytes, size_t size, Image& out);

}  // namespace gfx
