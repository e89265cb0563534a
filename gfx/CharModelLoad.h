#pragma once
// The character viewer's own model loader: one glTF or GLB file into a
// self-contained record (vertex and index arrays, draw items, base-colour
// images, the node tree, the first skin and the first animation) ready to be
// uploaded. Simpler than the scene's import: base colour only, no Draco
// (compressed primitives are skipped) and no SVG images. Runs on a worker
// thread and touches no renderer.

#include "gfx/CpuModel.h"
#include "gfx/Image.h"

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::gltf {
struct Document;
struct Image;
}  // namespace gfx::gltf

namespace charmodel {

struct DrawItem {
    int firstIndex = 0;
    int indexCount = 0;
    int node = -1;  // the node that carries the mesh
    bool skinned = false;
    int image = -1;  // index into the model's images
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool mask = false;
    float cutoff = 0.5f;
};

struct Node {
    int parent = -1;
    std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    bool hasMatrix = false;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column by column
};

// Node, path, interpolation, components, times and values, as in the scene's models.
using Channel = gfx::Channel;
using Image = gfx::Image;

struct CpuModel {
    bool ok = false;  // at least one draw item
    std::vector<float> vertices;  // gfx::kVertexFloats per vertex
    std::vector<uint32_t> indices;
    std::vector<DrawItem> draws;
    std::vector<Image> images;
    std::vector<Node> nodes;
    std::vector<int32_t> nodeOrder;  // parents before children
    std::vector<int32_t> joints;
    std::vector<glm::mat4> inverseBinds;
    std::vector<Channel> channels;
    float animationLength = 0.0f;

    CpuModel() = default;
    CpuModel(CpuModel&&) = default;
    CpuModel& operator=(CpuModel&&) = default;
    CpuModel(const CpuModel&) = delete;
    CpuModel& operator=(const CpuModel&) = delete;
};

// Loads the glTF or GLB file at path (UTF-8). Never throws: a bad file gives
// a model with ok false and a warning in the log. External buffers and images
// must lie inside assetRoot (the model's own folder when empty).
CpuModel buildCpuModel(const std::string& path, const std::string& assetRoot = "");

// The same from bytes already in memory; path only names the file in warnings.
CpuModel buildCpuModelBytes(std::vector<uint8_t> bytes, const std::string& path, const std::string& baseDir,
                            const std::string& assetRoot);

// One image of the document: its buffer view's bytes, or a file under baseDir
// (inside assetRoot); embedded data URIs are not decoded.
bool loadImage(const gfx::gltf::Document& doc, const gfx::gltf::Image& image, const std::string& baseDir,
               const std::string& assetRoot, Image& out);

// WebP or the raster formats stb_image reads, to RGBA8; no SVG.
bool decodeImage(const uint8_t* bytes, size_t size, Image& out);

}  // namespace charmodel
