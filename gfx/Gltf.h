#pragma once
// A glTF 2.0 reader: the JSON form or the single-file GLB form, told apart by
// content, with buffers from the GLB's BIN chunk, base64 "data:" URIs or files
// beside the model. It keeps what the model loaders take from a document and
// checks every reference, range and stride before anything is read, so the
// readers below never step outside their data.
//
// Files come from the server: every size, count and nesting depth is bounded
// (Limits), and nothing is sized from a count that was not checked against
// the bytes behind it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx::gltf {

struct Limits {
    static constexpr size_t maxFileBytes = 256u << 20;        // the model and each file it names
    static constexpr size_t maxBufferBytes = 256u << 20;      // all buffers of one model together
    static constexpr size_t maxJsonDepth = 64;
    static constexpr size_t maxJsonValues = 2'000'000;        // containers and scalars of the JSON text
    static constexpr size_t maxUnbackedCount = 1u << 24;      // elements of an accessor without a buffer view
};

enum ComponentType : int {
    kByte = 5120,
    kUnsignedByte = 5121,
    kShort = 5122,
    kUnsignedShort = 5123,
    kUnsignedInt = 5125,
    kFloat = 5126,
};

struct Buffer {
    std::string uri;         // empty: the GLB's BIN chunk
    size_t byteLength = 0;   // as declared
    const uint8_t* data = nullptr;  // set by loadBuffers; at least byteLength bytes
};

struct BufferView {
    int buffer = -1;
    size_t offset = 0;
    size_t length = 0;
    size_t stride = 0;  // 0: elements packed
    const uint8_t* data = nullptr;  // set by loadBuffers (or by a decoder that made the bytes)
};

struct Accessor {
    int view = -1;  // -1: every element reads as zeros
    size_t offset = 0;
    int componentType = 0;
    int components = 0;  // 1 scalar, 2-4 vectors, 4/9/16 matrices
    bool matrix = false;
    bool normalized = false;
    bool sparse = false;  // sparse storage is not applied: reads give nothing
    size_t count = 0;
};

struct Image {
    int view = -1;
    std::string uri;
};

struct Texture {
    int source = -1;      // image index or -1
    int webpSource = -1;  // EXT_texture_webp's image or -1
};

enum AlphaMode : int { kOpaque = 0, kMask = 1, kBlend = 2 };

struct Material {
    bool hasMetallicRoughness = false;
    float baseColor[4] = {1, 1, 1, 1};
    int baseColorTexture = -1;  // texture index
    float emissive[3] = {0, 0, 0};
    bool hasEmissiveStrength = false;
    float emissiveStrength = 1.0f;
    int emissiveTexture = -1;
    int alphaMode = kOpaque;
    float alphaCutoff = 0.5f;
};

struct Attribute {
    std::string name;  // "POSITION", "TEXCOORD_0", ...
    int accessor = -1;
};

struct Primitive {
    int mode = 4;  // 4: triangles
    std::vector<Attribute> attributes;
    int indices = -1;
    int material = -1;
    // KHR_draco_mesh_compression
    bool draco = false;
    int dracoView = -1;  // -1 when the extension names none
    std::vector<Attribute> dracoAttributes;  // accessor holds the Draco unique id

    int attribute(const char* name) const;  // accessor index or -1
};

struct Mesh {
    std::vector<Primitive> primitives;
};

struct Node {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    int mesh = -1;
    int skin = -1;
    bool hasTranslation = false, hasRotation = false, hasScale = false, hasMatrix = false;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float scale[3] = {1, 1, 1};
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column by column
};

struct Skin {
    std::vector<int> joints;
    int inverseBindMatrices = -1;
};

enum Path : int { kTranslation = 0, kRotation = 1, kScale = 2, kOtherPath = 3 };
enum Interpolation : int { kLinear = 0, kStep = 1, kCubicSpline = 2 };

struct Sampler {
    int input = -1;
    int output = -1;
    int interpolation = kLinear;
};

struct Channel {
    int sampler = -1;
    int node = -1;  // -1 when the target names none
    int path = kOtherPath;
};

struct Animation {
    std::vector<Sampler> samplers;
    std::vector<Channel> channels;
};

struct Document {
    std::vector<uint8_t> file;  // the whole file; a GLB's BIN chunk lies inside it
    bool glb = false;
    size_t binOffset = 0;
    size_t binLength = 0;
    bool hasBin = false;

    std::vector<Buffer> buffers;
    std::vector<BufferView> views;
    std::vector<Accessor> accessors;
    std::vector<Image> images;
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Node> nodes;
    std::vector<Skin> skins;
    std::vector<Animation> animations;

    // Bytes read from files and data URIs, and arrays decoders made; the
    // buffers and views point into them.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> owned;
};

// Parses a whole file (GLB when it starts with "glTF", else JSON) into doc,
// which keeps the bytes. False for anything that is not a well-formed,
// self-consistent glTF 2.0 document: bad JSON or chunks, a reference out of
// range, a view outside its buffer's declared length, an accessor outside its
// view, a stride below the element size, a node with two parents, a cycle.
bool parse(std::vector<uint8_t> file, Document& doc);

// Gives every buffer its bytes: the BIN chunk, a base64 data URI, or a file
// under baseDir that stays inside root. False when a buffer has no source or
// fewer bytes than it declares, or the buffers exceed Limits::maxBufferBytes.
bool loadBuffers(Document& doc, const std::string& baseDir, const std::string& root);

// Whether a vertex attribute's accessor has bytes to read: a view. Without
// one every element reads as zero (sparse storage is not applied), which no
// vertex attribute is meant to be, while its count alone, backed by nothing,
// would size the vertex array: a file with such an attribute is unreadable.
bool hasVertexData(const Accessor& accessor);

// Element size in bytes of an accessor (matrix columns padded to 4 bytes).
size_t elementSize(const Accessor& accessor);

// Reads up to n components of element i as floats (normalised integers scaled
// to [0, 1] or [-1, 1]). Writes min(n, components) values and returns how
// many; 0 (out untouched) for a sparse accessor, an element at or past count,
// or a view without bytes. An accessor without a view reads as zeros.
int readFloats(const Document& doc, const Accessor& accessor, size_t i, float* out, int n);

// Element i of an index accessor: unsigned 8, 16 or 32 bit; 0 for any other
// component type, a sparse accessor, a view without bytes or i out of range.
uint32_t readIndex(const Document& doc, const Accessor& accessor, size_t i);

// %XX sequences decoded; anything else kept as it is.
std::string decodeUri(const std::string& uri);

// The file a relative URI names: percent-decoded, joined to baseDir, and only
// when it carries no scheme, NUL or backslash and stays inside root. Empty
// otherwise.
std::string resolveUri(const std::string& uri, const std::string& baseDir, const std::string& root);

// Reads a whole file of at most maxBytes bytes. False when it cannot be read,
// is empty or is larger.
bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);

// The folder of a file path (the path without its last component and the
// separators before it; "." for a bare file name).
std::string folderOf(const std::string& path);

}  // namespace gfx::gltf
