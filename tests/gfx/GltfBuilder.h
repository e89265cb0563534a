#pragma once
// Small glTF documents for tests and the build's model fixtures: a JSON
// document and its binary buffer, written out as GLB or as JSON with the
// buffer in a data URI or a file of its own.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// glTF component types.
enum : int { kGlByte = 5120, kGlUByte = 5121, kGlShort = 5122, kGlUShort = 5123, kGlUInt = 5125, kGlFloat = 5126 };

class GltfBuilder {
public:
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
    std::vector<uint8_t> bin;

    // Appends an item to a top-level array (made when missing) and gives its index.
    int add(const char* array, nlohmann::json item);

    // Bytes appended to the buffer (4-aligned) as a buffer view.
    int view(const void* data, size_t bytes, size_t stride = 0);
    int accessor(int view, int componentType, size_t count, const char* type, bool normalized = false, size_t offset = 0);

    // A view and an accessor over the values, count = values / components of type.
    int floats(const std::vector<float>& values, const char* type);
    int u8(const std::vector<uint8_t>& values, const char* type, bool normalized = false);
    int u16(const std::vector<uint16_t>& values, const char* type, bool normalized = false);
    int u32(const std::vector<uint32_t>& values, const char* type);
    int i8(const std::vector<int8_t>& values, const char* type, bool normalized = false);
    int i16(const std::vector<int16_t>& values, const char* type, bool normalized = false);

    // A triangle primitive's JSON with POSITION (and the optional index accessor).
    static nlohmann::json triangles(int position, int indices = -1);

    // The whole file: GLB with the buffer as its BIN chunk.
    std::vector<uint8_t> glb() const;
    // JSON with the buffer as a base64 data URI.
    std::string gltfWithDataUri() const;
    // JSON naming the buffer's file (the caller writes bin there).
    std::string gltfWithBufferFile(const std::string& uri) const;

private:
    nlohmann::json withBuffer(const nlohmann::json& buffer) const;
};

// A GLB file from a JSON document and a BIN chunk (none when empty).
std::vector<uint8_t> makeGlb(const nlohmann::json& doc, const std::vector<uint8_t>& bin);
// Splits a GLB file; false when it is not one.
bool splitGlb(const std::vector<uint8_t>& file, nlohmann::json& doc, std::vector<uint8_t>& bin);

// A PNG of the given size whose pixel (x, y) is (x * 16, y * 16, 200, 255).
std::vector<uint8_t> patternPng(int width, int height);
std::string base64(const std::vector<uint8_t>& bytes);

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool writeBytes(const std::string& path, const std::string& bytes);
std::vector<uint8_t> readBytes(const std::string& path);

// The skinned strip: a thin strip up y from 0 to 2 (ten vertices, eight
// triangles) under Armature -> Bone0 -> Bone1 (at y 1); Bone1 turns 45 degrees
// about +Z from t 0 to t 1. Vertices below y 1 follow Bone0, those above
// Bone1, the two at y 1 both by half.
GltfBuilder skinnedStrip();

// The malformed fixtures, by file name.
struct NamedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<NamedFile> malformedFixtures();

// The skinned strip's Draco copy with its extension's bufferView removed.
std::vector<uint8_t> withoutDracoViews(const std::vector<uint8_t>& glbFile);

// A model of about `triangles` triangles in a grid, normals and texture
// coordinates, textured by an image file named imageUri when it is not empty.
GltfBuilder gridModel(int triangles, const std::string& imageUri);

}  // namespace testing_support
