// The glTF reader.
//
// [SECTION] checked arithmetic and JSON field readers
// [SECTION] the container: GLB chunks or JSON text
// [SECTION] the document's arrays
// [SECTION] references, ranges and the node tree
// [SECTION] buffers
// [SECTION] element readers
// [SECTION] URIs and files
#include "gfx/Gltf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>

namespace gfx::gltf {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// [SECTION] checked arithmetic and JSON field readers

// a * b + c without wrapping.
bool mulAdd(size_t a, size_t b, size_t c, size_t& out) {
    // The builtins return true on overflow, so the result is true only when both steps fit. out is
    // meaningful only then.
    size_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

// The pointer is borrowed from the parsed tree and is valid only as long as that tree.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts whole numbers from 0 to the largest int, also when written as floats such as 3.0.
// Negative values are refused, so a file cannot write -1 itself and that value stays free to mean
// absent. On failure out is left alone.
bool toIndex(const json& value, int& out) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (value.is_number_integer()) return false;  // negative
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Written as a negated range test so that a NaN would fail as well. The floor comparison
        // turns away fractions such as 2.5.
        if (!(d >= 0.0 && d <= static_cast<double>(std::numeric_limits<int>::max())) || d != std::floor(d)) return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// Byte counts and offsets; anything past 2^48 cannot lie in a bounded file.
bool toSize(const json& value, size_t& out) {
    // This is 2^48, which a double holds exactly, so whole values up to it convert to size_t
    // without loss.
    constexpr double limit = 281474976710656.0;
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (static_cast<double>(u) > limit) return false;
        out = static_cast<size_t>(u);
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!(d >= 0.0 && d <= limit) || d != std::floor(d)) return false;
        out = static_cast<size_t>(d);
        return true;
    }
    return false;
}

// Field readers: an absent optional field leaves out as it is; a present one
// of the wrong type or range makes the document unreadable.
struct Fields {
    const json& value;  // the object whose members are read
    // A reference, shared with the Fields built for nested objects. A failure deep inside an
    // extension thus reaches the readArray call that owns the flag.
    bool& ok;

    // A member written as JSON null counts as present, so the typed readers below reject it
    // instead of treating it as absent.
    const json* get(const char* key, bool required) {
        const json* field = member(value, key);
        if (!field && required) ok = false;
        return field;
    }
    void index(const char* key, int& out, bool required = false) {
        if (const json* v = get(key, required); v && !toIndex(*v, out)) ok = false;
    }
    void size(const char* key, size_t& out, bool required = false) {
        if (const json* v = get(key, required); v && !toSize(*v, out)) ok = false;
    }
    void number(const char* key, float& out) {
        if (const json* v = get(key, false)) {
            if (v->is_number())
                out = static_cast<float>(v->get<double>());
            else
                ok = false;
        }
    }
    void flag(const char* key, bool& out) {
        if (const json* v = get(key, false)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                ok = false;
        }
    }
    void text(const char* key, std::string& out, bool required = false) {
        if (const json* v = get(key, required)) {
            if (v->is_string())
                out = v->get<std::string>();
            else
                ok = false;
        }
    }
    // True only when exactly n numbers were read; the node reader keeps this result as its "has"
    // flags. On a bad element the earlier ones are already in out, but ok is false and the
    // document is dropped.
    bool floats(const char* key, float* out, size_t n) {
        const json* v = get(key, false);
        if (!v) return false;
        if (!v->is_array() || v->size() != n) {
            ok = false;
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!(*v)[i].is_number()) {
                ok = false;
                return false;
            }
            out[i] = static_cast<float>((*v)[i].get<double>());
        }
        return true;
    }
    // Appends to out and stops at the first entry that is not an index. Whether the indices point
    // at something is checked later, by checkReferences.
    void indices(const char* key, std::vector<int>& out, bool required = false) {
        const json* v = get(key, required);
        if (!v) return;
        if (!v->is_array()) {
            ok = false;
            return;
        }
        out.reserve(v->size());
        for (const json& item : *v) {
            int i = 0;
            if (!toIndex(item, i)) {
                ok = false;
                return;
            }
            out.push_back(i);
        }
    }
    // A nested object; null when absent or not an object (the latter also fails).
    const json* object(const char* key, bool required = false) {
        const json* v = get(key, required);
        if (v && !v->is_object()) {
            ok = false;
            return nullptr;
        }
        return v;
    }
    // An extension's object, or null.
    const json* extension(const char* name) {
        // A missing extensions object or a missing name just gives null. An entry that is not an
        // object also clears ok.
        const json* extensions = object("extensions");
        if (!extensions) return nullptr;
        return Fields{*extensions, ok}.object(name);
    }
};

// Calls read for each object of a top-level or nested array; false when the
// member is not an array of objects.
template <class T, class Read>
bool readArray(const json& parent, const char* key, std::vector<T>& out, Read read, bool required = false) {
    const json* array = member(parent, key);
    if (!array) return !required;
    if (!array->is_array()) return false;
    // Sized once up front, so out[i] is not moved while read fills it. The length is bounded
    // because jsonWithinLimits has already counted the text's values.
    out.resize(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
        const json& item = (*array)[i];
        if (!item.is_object()) return false;
        // Each element starts with a fresh flag, and the first one that fails ends the whole
        // array.
        bool ok = true;
        read(Fields{item, ok}, out[i]);
        if (!ok) return false;
    }
    return true;
}

// [SECTION] the container: GLB chunks or JSON text

uint32_t readU32(const uint8_t* p) {
    // Copied with memcpy because p need not be aligned to 4 bytes. The caller makes sure that 4
    // bytes are there.
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;  // GLB is little-endian, as is every machine this runs on
}

// readU32 takes the low byte first, so 0x67, the letter g, is the first byte of the file.
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

// Finds the JSON chunk and an optional binary chunk, and records them as offsets into the file.
// The smallest size, 20, is the 12-byte file header plus the 8-byte header of the first chunk.
// Each subtraction below relies on an earlier test to keep it from wrapping.
bool splitGlb(const std::vector<uint8_t>& file, size_t& jsonOffset, size_t& jsonLength, Document& doc) {
    if (file.size() < 20) return false;
    if (readU32(&file[4]) != 2) return false;
    const size_t length = readU32(&file[8]);
    // The declared length may be smaller than the file, in which case the bytes after it are
    // ignored.
    if (length > file.size() || length < 20) return false;
    const size_t chunk0 = readU32(&file[12]);
    if (readU32(&file[16]) != kChunkJson || chunk0 > length - 20) return false;
    jsonOffset = 20;
    jsonLength = chunk0;
    const size_t next = 20 + chunk0;
    // With length 100 and a JSON chunk of 60, next is 80 and 20 bytes remain: 8 for the second
    // header and at most 12 of data. Fewer than 8 remaining bytes are ignored. A second chunk of
    // another type is skipped, and no further chunk is looked at.
    if (length - next >= 8) {
        const size_t chunk1 = readU32(&file[next]);
        if (chunk1 > length - next - 8) return false;  // a chunk past the end
        if (readU32(&file[next + 4]) == kChunkBin) {
            doc.hasBin = true;
            doc.binOffset = next + 8;
            doc.binLength = chunk1;
        }
    }
    return true;
}

// Depth and value count of a JSON text, before any of it is built in memory.
bool jsonWithinLimits(const uint8_t* text, size_t length) {
    size_t depth = 0;
    // Starts at 1 for the root; each opening bracket, comma and colon adds one. The text
    // {"a":[1,2]} gives 1 + 2 + 1 + 1 = 5. Object keys count too, so the result is never below the
    // number of values the parser would build.
    size_t values = 1;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{':
        case '[':
            if (++depth > Limits::maxJsonDepth) return false;
            ++values;
            break;
        case '}':
        case ']':
            // Stray closing brackets must not wrap the unsigned depth. The text itself is rejected
            // later by the parser.
            if (depth > 0) --depth;
            break;
        case ',':
        case ':': ++values; break;
        default: break;
        }
        if (values > Limits::maxJsonValues) return false;
    }
    return true;
}

// [SECTION] the document's arrays

int componentsOf(const std::string& type, bool& matrix) {
    // The flag tells MAT2 from VEC4, which both have 4 components. An unknown type returns 0,
    // which readDocument refuses.
    matrix = false;
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    matrix = true;
    if (type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Zero marks a component type the readers do not know, and it makes readDocument refuse the
// accessor.
size_t componentSize(int type) {
    switch (type) {
    case kByte:
    case kUnsignedByte: return 1;
    case kShort:
    case kUnsignedShort: return 2;
    case kUnsignedInt:
    case kFloat: return 4;
    default: return 0;
    }
}

// An object of name -> index pairs, in the object's order.
bool readAttributes(const json* object, std::vector<Attribute>& out) {
    // Null is accepted here because Fields::object has already cleared ok if the object was
    // required.
    if (!object) return true;
    if (!object->is_object()) return false;
    for (auto it = object->begin(); it != object->end(); ++it) {
        Attribute attribute;
        attribute.name = it.key();
        // For a Draco extension this number is the attribute id inside the stream, so it is not
        // checked against doc.accessors.
        if (!toIndex(it.value(), attribute.accessor)) return false;
        out.push_back(std::move(attribute));
    }
    return true;
}

void readTextureRef(Fields& f, const char* key, int& out) {
    // The texture reference may be absent, leaving out as it is, but when present it must carry an
    // index. Its other members are ignored.
    if (const json* info = f.object(key)) Fields{*info, f.ok}.index("index", out, true);
}

// Copies the JSON into plain structs and checks types and required members only. Whether indices
// and byte ranges make sense is left to the checks parse runs afterwards. The ok && chain skips
// the remaining arrays after the first failure.
bool readDocument(const json& root, Document& doc) {
    if (!root.is_object()) return false;
    bool ok = readArray(root, "buffers", doc.buffers, [](Fields f, Buffer& b) {
        f.text("uri", b.uri);
        f.size("byteLength", b.byteLength, true);
    });
    ok = ok && readArray(root, "bufferViews", doc.views, [](Fields f, BufferView& v) {
        f.index("buffer", v.buffer, true);
        f.size("byteOffset", v.offset);
        f.size("byteLength", v.length, true);
        f.size("byteStride", v.stride);
    });
    ok = ok && readArray(root, "accessors", doc.accessors, [](Fields f, Accessor& a) {
        f.index("bufferView", a.view);
        f.size("byteOffset", a.offset);
        f.index("componentType", a.componentType, true);
        f.flag("normalized", a.normalized);
        f.size("count", a.count, true);
        std::string type;
        f.text("type", type, true);
        a.components = componentsOf(type, a.matrix);
        // From here on an accessor has 1 to 16 components of 1, 2 or 4 bytes, so elementSize is
        // never zero. A missing type arrives as an empty string and fails here as well.
        if (a.components == 0 || componentSize(a.componentType) == 0) f.ok = false;
        // Only the presence of sparse data is noted. readFloats and readIndex return 0 for such
        // accessors.
        a.sparse = f.get("sparse", false) != nullptr;
    });
    ok = ok && readArray(root, "images", doc.images, [](Fields f, Image& image) {
        f.text("uri", image.uri);
        f.index("bufferView", image.view);
    });
    ok = ok && readArray(root, "textures", doc.textures, [](Fields f, Texture& t) {
        f.index("source", t.source);
        // Kept apart from the plain source, so the user of the document can choose between the
        // WebP image and the ordinary one.
        if (const json* webp = f.extension("EXT_texture_webp")) Fields{*webp, f.ok}.index("source", t.webpSource);
    });
    ok = ok && readArray(root, "materials", doc.materials, [](Fields f, Material& m) {
        if (const json* pbr = f.object("pbrMetallicRoughness")) {
            m.hasMetallicRoughness = true;
            Fields p{*pbr, f.ok};
            p.floats("baseColorFactor", m.baseColor, 4);
            readTextureRef(p, "baseColorTexture", m.baseColorTexture);
        }
        f.floats("emissiveFactor", m.emissive, 3);
        readTextureRef(f, "emissiveTexture", m.emissiveTexture);
        std::string mode = "OPAQUE";
        f.text("alphaMode", mode);
        // An unknown mode is treated as opaque instead of failing the document.
        m.alphaMode = mode == "MASK" ? kMask : mode == "BLEND" ? kBlend : kOpaque;
        f.number("alphaCutoff", m.alphaCutoff);
        if (const json* strength = f.extension("KHR_materials_emissive_strength")) {
            m.hasEmissiveStrength = true;
            Fields{*strength, f.ok}.number("emissiveStrength", m.emissiveStrength);
        }
    });
    ok = ok && readArray(root, "meshes", doc.meshes, [](Fields f, Mesh& mesh) {
        // The nested array gives each primitive its own flag; the combined result is passed on to
        // the mesh's flag below.
        const bool read = readArray(f.value, "primitives", mesh.primitives, [](Fields p, Primitive& primitive) {
            if (!readAttributes(p.object("attributes", true), primitive.attributes)) p.ok = false;
            p.index("indices", primitive.indices);
            p.index("material", primitive.material);
            p.index("mode", primitive.mode);
            if (const json* draco = p.extension("KHR_draco_mesh_compression")) {
                primitive.draco = true;
                Fields d{*draco, p.ok};
                // A missing view is not refused here. decodePrimitive returns false for it when
                // the primitive is decoded.
                d.index("bufferView", primitive.dracoView);
                if (!readAttributes(d.object("attributes"), primitive.dracoAttributes)) p.ok = false;
            }
        }, true);
        if (!read) f.ok = false;
    });
    ok = ok && readArray(root, "nodes", doc.nodes, [](Fields f, Node& node) {
        f.text("name", node.name);
        f.indices("children", node.children);
        f.index("mesh", node.mesh);
        f.index("skin", node.skin);
        // The flags record what the file really contained, which cannot be told from the values
        // alone: a written translation of 0, 0, 0 looks like a default.
        node.hasTranslation = f.floats("translation", node.translation, 3);
        node.hasRotation = f.floats("rotation", node.rotation, 4);
        node.hasScale = f.floats("scale", node.scale, 3);
        node.hasMatrix = f.floats("matrix", node.matrix, 16);
    });
    ok = ok && readArray(root, "skins", doc.skins, [](Fields f, Skin& skin) {
        f.indices("joints", skin.joints, true);
        f.index("inverseBindMatrices", skin.inverseBindMatrices);
    });
    ok = ok && readArray(root, "animations", doc.animations, [](Fields f, Animation& animation) {
        const bool samplers = readArray(f.value, "samplers", animation.samplers, [](Fields s, Sampler& sampler) {
            s.index("input", sampler.input, true);
            s.index("output", sampler.output, true);
            std::string interpolation = "LINEAR";
            s.text("interpolation", interpolation);
            // Interpolation names other than STEP and CUBICSPLINE are read as linear.
            sampler.interpolation = interpolation == "STEP" ? kStep : interpolation == "CUBICSPLINE" ? kCubicSpline : kLinear;
        }, true);
        const bool channels = readArray(f.value, "channels", animation.channels, [](Fields c, Channel& channel) {
            c.index("sampler", channel.sampler, true);
            if (const json* target = c.object("target", true)) {
                Fields t{*target, c.ok};
                t.index("node", channel.node);
                std::string path;
                t.text("path", path, true);
                // Channels with another target, such as morph weights, are kept and marked, so
                // they do not make the whole file unreadable.
                channel.path = path == "translation" ? kTranslation
                               : path == "rotation"  ? kRotation
                               : path == "scale"     ? kScale
                                                     : kOtherPath;
            }
        }, true);
        if (!samplers || !channels) f.ok = false;
    });
    return ok;
}

// [SECTION] references, ranges and the node tree

bool inRange(int index, size_t size, bool optional = true) {
    // The value -1 stands for an absent reference and passes only where the reference is optional.
    // The sign test comes before the cast, which would turn other negative values into huge ones.
    if (index == -1) return optional;
    return index >= 0 && static_cast<size_t>(index) < size;
}

// Proves that each view lies inside its buffer's declared length and each accessor inside its
// view. loadBuffers later makes sure that the declared bytes exist. Together these let the element
// readers do pointer arithmetic with no bounds test beyond i < count.
bool checkViewsAndAccessors(Document& doc) {
    for (const BufferView& view : doc.views) {
        if (!inRange(view.buffer, doc.buffers.size(), false)) return false;
        size_t end = 0;
        if (__builtin_add_overflow(view.offset, view.length, &end) || end > doc.buffers[view.buffer].byteLength) return false;
    }
    for (const Accessor& accessor : doc.accessors) {
        if (!inRange(accessor.view, doc.views.size())) return false;
        if (accessor.view < 0) {
            // No bytes back this count, so a tiny file could otherwise ask for a huge number of
            // zero elements.
            if (accessor.count > Limits::maxUnbackedCount) return false;
            continue;
        }
        const BufferView& view = doc.views[accessor.view];
        const size_t element = elementSize(accessor);
        // A stride of 0 means tightly packed. Any other stride must at least cover one element, or
        // neighbouring elements would overlap.
        if (view.stride != 0 && view.stride < element) return false;
        // Must come before the range test, where count - 1 would wrap for an empty accessor.
        if (accessor.count == 0) continue;
        const size_t stride = view.stride != 0 ? view.stride : element;
        size_t end = 0;
        // The last element needs no padding after it. With count 4, stride 16 and element size 12
        // the data end at 3 * 16 + 12 = 60; an accessor offset of 8 makes that 68, which the
        // view's length must reach.
        if (!mulAdd(accessor.count - 1, stride, element, end) || __builtin_add_overflow(end, accessor.offset, &end) ||
            end > view.length)
            return false;
    }
    return true;
}

}  // namespace

// Stands outside the unnamed namespace because the Draco decoder uses it too, to find attributes
// that still have no bytes after decoding.
bool hasVertexData(const Accessor& accessor) { return accessor.view >= 0; }

namespace {

// Checks the remaining indices between the document's arrays once, so that later code can use them
// as subscripts after testing only for -1.
bool checkReferences(const Document& doc) {
    const size_t accessors = doc.accessors.size();
    for (const Image& image : doc.images)
        if (!inRange(image.view, doc.views.size())) return false;
    for (const Texture& texture : doc.textures)
        if (!inRange(texture.source, doc.images.size()) || !inRange(texture.webpSource, doc.images.size())) return false;
    for (const Material& material : doc.materials)
        if (!inRange(material.baseColorTexture, doc.textures.size()) || !inRange(material.emissiveTexture, doc.textures.size()))
            return false;
    for (const Mesh& mesh : doc.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            for (const Attribute& attribute : primitive.attributes) {
                if (!inRange(attribute.accessor, accessors, false)) return false;
                // A Draco primitive's attributes get their views when it is decoded.
                if (!primitive.draco && !hasVertexData(doc.accessors[attribute.accessor])) return false;
            }
            // All three are optional: a primitive may lack indices, a material or Draco data.
            if (!inRange(primitive.indices, accessors) || !inRange(primitive.material, doc.materials.size()) ||
                !inRange(primitive.dracoView, doc.views.size()))
                return false;
        }
    }
    for (const Node& node : doc.nodes) {
        if (!inRange(node.mesh, doc.meshes.size()) || !inRange(node.skin, doc.skins.size())) return false;
        for (int child : node.children)
            if (!inRange(child, doc.nodes.size(), false)) return false;
    }
    for (const Skin& skin : doc.skins) {
        if (!inRange(skin.inverseBindMatrices, accessors)) return false;
        for (int joint : skin.joints)
            if (!inRange(joint, doc.nodes.size(), false)) return false;
    }
    for (const Animation& animation : doc.animations) {
        for (const Sampler& sampler : animation.samplers)
            if (!inRange(sampler.input, accessors, false) || !inRange(sampler.output, accessors, false)) return false;
        // A channel's node may be absent, but its sampler may not; the sampler index counts within
        // the same animation.
        for (const Channel& channel : animation.channels)
            if (!inRange(channel.sampler, animation.samplers.size(), false) || !inRange(channel.node, doc.nodes.size()))
                return false;
    }
    return true;
}

// Parents from the children lists: one parent per node at most, and every
// node reachable from a root (a cycle has none).
bool linkParents(Document& doc) {
    // Relies on checkReferences having verified the child indices. A node listed as a child twice,
    // even by the same parent, is refused at its second listing.
    for (size_t n = 0; n < doc.nodes.size(); ++n) {
        for (int child : doc.nodes[n].children) {
            if (doc.nodes[child].parent != -1) return false;
            doc.nodes[child].parent = static_cast<int>(n);
        }
    }
    // Walks the tree breadth first from the roots. Each node has at most one parent, so it enters
    // the queue at most once. If 1 is the child of 2 and 2 the child of 1, neither is a root, both
    // are missing from the queue, and the sizes differ.
    std::vector<int> queue;
    queue.reserve(doc.nodes.size());
    for (size_t n = 0; n < doc.nodes.size(); ++n)
        if (doc.nodes[n].parent == -1) queue.push_back(static_cast<int>(n));
    // Uses an index because the loop appends to the queue it is walking.
    for (size_t at = 0; at < queue.size(); ++at)
        for (int child : doc.nodes[queue[at]].children) queue.push_back(child);
    return queue.size() == doc.nodes.size();
}

// [SECTION] buffers

int base64Value(uint8_t c) {
    // Only the standard alphabet is known. Spaces, line breaks and the URL variant's - and _ give
    // -1 and fail the decode.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // An upper bound: 7 characters reserve 6 bytes and yield 5.
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const int v = base64Value(static_cast<uint8_t>(ch));
        if (v < 0) return false;
        // Each character adds 6 bits, and a byte is taken out as soon as 8 are waiting. Older bits
        // simply leave at the top of the unsigned word. For "TWE=" the three characters give 18
        // bits, hence the 2 bytes "Ma", and the 2 bits left over are dropped.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>((bits >> count) & 0xFF));
        }
    }
    return true;
}

// The payload of a "data:...;base64," URI.
bool decodeDataUri(const std::string& uri, std::vector<uint8_t>& out) {
    const size_t comma = uri.find(',');
    if (comma == std::string::npos) return false;
    const std::string_view head(uri.data(), comma);
    // The text before the comma must end in ";base64", in lower case. Data URIs in percent-encoded
    // form are refused.
    if (head.size() < 7 || head.substr(head.size() - 7) != ";base64") return false;
    return decodeBase64(std::string_view(uri).substr(comma + 1), out);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

fs::path fromUtf8(const std::string& path) {
    // Going through char8_t makes the path class read the bytes as UTF-8. A plain char string
    // would be read in the system's own encoding on Windows.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

}  // namespace

// Returns the accessor index for a name such as "POSITION", or -1 when the primitive lacks it.
int Primitive::attribute(const char* name) const {
    for (const Attribute& a : attributes)
        if (a.name == name) return a.accessor;
    return -1;
}

// Size of one tightly packed element in bytes. Matrix columns are padded to a multiple of 4: a
// MAT3 of bytes has 3-byte columns rounded up to 4, so 12 bytes and not 9. A VEC3 of bytes gets no
// such padding and stays at 3.
size_t elementSize(const Accessor& accessor) {
    const size_t component = componentSize(accessor.componentType);
    if (!accessor.matrix) return component * static_cast<size_t>(accessor.components);
    const size_t rows = accessor.components == 4 ? 2 : accessor.components == 9 ? 3 : 4;
    const size_t column = (rows * component + 3) / 4 * 4;
    return column * rows;
}

// Reads and checks the structure only; the data pointers are set later by loadBuffers. The
// document keeps the file's bytes because the binary chunk of a GLB is used in place. After false,
// doc may be partly filled.
bool parse(std::vector<uint8_t> file, Document& doc) {
    doc = Document{};
    doc.file = std::move(file);
    size_t jsonOffset = 0;
    size_t jsonLength = doc.file.size();
    // Without the magic number the whole file is taken as JSON text.
    if (doc.file.size() >= 4 && readU32(doc.file.data()) == kGlbMagic) {
        doc.glb = true;
        if (!splitGlb(doc.file, jsonOffset, jsonLength, doc)) return false;
    }
    const uint8_t* text = doc.file.data() + jsonOffset;
    // Padding NULs end the text, as some exporters write them.
    jsonLength = static_cast<size_t>(std::find(text, text + jsonLength, uint8_t{0}) - text);
    // Has to run before json::parse, which would otherwise build a tree of any depth and size the
    // text asks for.
    if (!jsonWithinLimits(text, jsonLength)) return false;
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value,
    // tested next.
    const json root = json::parse(text, text + jsonLength, nullptr, false);
    if (root.is_discarded()) return false;
    // The order matters: checkReferences looks into accessors by index, and linkParents uses the
    // child indices as subscripts without testing them.
    return readDocument(root, doc) && checkViewsAndAccessors(doc) && checkReferences(doc) && linkParents(doc);
}

// Gives each buffer its bytes and then each view its pointer. loaded sums up the external and
// embedded data so that all of it together stays within maxBufferBytes; the binary chunk is
// already part of the file and is not counted.
bool loadBuffers(Document& doc, const std::string& baseDir, const std::string& root) {
    size_t loaded = 0;
    for (size_t i = 0; i < doc.buffers.size(); ++i) {
        Buffer& buffer = doc.buffers[i];
        size_t available = 0;
        if (buffer.uri.empty()) {
            // Only the first buffer may refer to the binary chunk. Any other buffer without a URI
            // gets no data and passes only if its length is 0.
            if (doc.glb && i == 0 && doc.hasBin) {
                buffer.data = doc.file.data() + doc.binOffset;
                available = doc.binLength;
            }
        } else {
            // Held by pointer so that buffer.data stays valid when doc.owned grows.
            auto bytes = std::make_unique<std::vector<uint8_t>>();
            if (startsWith(buffer.uri, "data:")) {
                // Estimates the decoded size before decoding. The URI's prefix is counted too, so
                // the estimate is never below the real size, and loaded cannot pass the limit and
                // make the subtraction wrap.
                if (buffer.uri.size() / 4 * 3 > Limits::maxBufferBytes - loaded) return false;
                if (!decodeDataUri(buffer.uri, *bytes)) return false;
            } else {
                const std::string path = resolveUri(buffer.uri, baseDir, root);
                if (path.empty() || !readFile(path, *bytes, std::min(Limits::maxFileBytes, Limits::maxBufferBytes - loaded)))
                    return false;
            }
            loaded += bytes->size();
            available = bytes->size();
            buffer.data = bytes->data();
            doc.owned.push_back(std::move(bytes));
        }
        // Extra bytes are fine, such as padding at the end of a chunk. Too few are not, because
        // the view checks trusted the declared length.
        if (available < buffer.byteLength) return false;
        if (buffer.byteLength > 0 && !buffer.data) return false;
    }
    // Done after the loop because a view may name any buffer. The pointers borrow from doc.file or
    // doc.owned, so those must not change while views are in use.
    for (BufferView& view : doc.views) {
        const Buffer& buffer = doc.buffers[view.buffer];
        view.data = buffer.data ? buffer.data + view.offset : nullptr;
    }
    return true;
}

// [SECTION] element readers

namespace {

// Multi-byte values are copied with memcpy because a view's data need not be aligned. For
// normalised types the full integer range maps to 0..1, or to -1..1 when signed.
float componentAsFloat(const uint8_t* p, int type, bool normalized) {
    switch (type) {
    case kFloat: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case kUnsignedByte: return normalized ? static_cast<float>(p[0]) / 255.0f : static_cast<float>(p[0]);
    case kByte: {
        const auto v = static_cast<int8_t>(p[0]);
        // The signed range has one more negative value: -128 / 127 is about -1.008, so it is
        // clamped to -1.
        return normalized ? std::max(static_cast<float>(v) / 127.0f, -1.0f) : static_cast<float>(v);
    }
    case kUnsignedShort: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
    }
    case kShort: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
    }
    case kUnsignedInt: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        // The normalised flag has no effect here. Values above 2^24 may be rounded by the cast,
        // which is why indices are read with readIndex instead.
        return static_cast<float>(v);
    }
    default: return 0.0f;
    }
}

}  // namespace

// Writes up to n floats of element i and returns how many it wrote. Asking for 4 from a VEC3
// returns 3 and leaves out[3] alone, so the caller's default remains. A return of 0 means that
// nothing could be read.
int readFloats(const Document& doc, const Accessor& accessor, size_t i, float* out, int n) {
    if (accessor.sparse || i >= accessor.count || n <= 0) return 0;
    const int m = std::min(n, accessor.components);
    // An accessor without a view reads as zeros, and these count as read.
    if (accessor.view < 0) {
        std::fill(out, out + m, 0.0f);
        return m;
    }
    const BufferView& view = doc.views[accessor.view];
    if (!view.data) return 0;
    const size_t component = componentSize(accessor.componentType);
    const size_t element = elementSize(accessor);
    const uint8_t* p = view.data + accessor.offset + i * (view.stride != 0 ? view.stride : element);
    if (!accessor.matrix) {
        // Components inside one float element are contiguous, so one copy does.
        if (accessor.componentType == kFloat) {
            std::memcpy(out, p, static_cast<size_t>(m) * 4);
            return m;
        }
        for (int c = 0; c < m; ++c) out[c] = componentAsFloat(p + static_cast<size_t>(c) * component, accessor.componentType, accessor.normalized);
        return m;
    }
    const size_t rows = accessor.components == 4 ? 2 : accessor.components == 9 ? 3 : 4;
    const size_t column = (rows * component + 3) / 4 * 4;
    for (int c = 0; c < m; ++c) {
        // Component c lies in column c / rows at row c % rows. In a MAT3 of bytes, component 4 is
        // column 1, row 1, at byte 1 * 4 + 1 = 5.
        const size_t at = static_cast<size_t>(c) / rows * column + static_cast<size_t>(c) % rows * component;
        out[c] = componentAsFloat(p + at, accessor.componentType, accessor.normalized);
    }
    return m;
}

// Keeps 32-bit indices exact by not going through float. Unreadable input gives 0, which looks
// just like a real index 0, so callers have to check the accessor beforehand if they need to tell
// the two apart.
uint32_t readIndex(const Document& doc, const Accessor& accessor, size_t i) {
    if (accessor.sparse || i >= accessor.count || accessor.view < 0) return 0;
    const BufferView& view = doc.views[accessor.view];
    if (!view.data) return 0;
    const size_t element = elementSize(accessor);
    const uint8_t* p = view.data + accessor.offset + i * (view.stride != 0 ? view.stride : element);
    switch (accessor.componentType) {
    case kUnsignedByte: return p[0];
    case kUnsignedShort: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case kUnsignedInt: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Signed and float component types do not serve as indices and read as 0.
    default: return 0;
    }
}

// [SECTION] URIs and files

std::string decodeUri(const std::string& uri) {
    // Value of one hexadecimal digit in either case, or -1 for any other character.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        // Needs two characters after the percent sign. "%20" becomes a space, while "50%" or "%zz"
        // is kept as written. The output is not decoded again, so "%2541" gives "%41".
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hex(uri[i + 1]);
            const int lo = hex(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(uri[i]);
    }
    return out;
}

// Returns the absolute path for a relative URI, or an empty string when it is refused or would
// leave root.
std::string resolveUri(const std::string& uri, const std::string& baseDir, const std::string& root) {
    if (uri.empty()) return {};
    // Decoding comes first so that the tests below see the characters really used: "%2e%2e" is
    // then handled as "..".
    const std::string decoded = decodeUri(uri);
    // A colon would be a scheme (or, on Windows, a drive); a backslash a second separator.
    if (decoded.find_first_of(std::string_view(":\\\0", 3)) != std::string::npos) return {};
    std::error_code ec;
    // relative_path drops a leading slash; joined as it is, "/a.bin" would replace baseDir
    // altogether. lexically_normal then folds "..": from /m/x, "../t/a.png" becomes /m/t/a.png,
    // which is accepted for root /m but not for root /m/x.
    const fs::path joined = fs::absolute(fromUtf8(baseDir) / fromUtf8(decoded).relative_path(), ec).lexically_normal();
    if (ec) return {};
    fs::path top = fs::absolute(fromUtf8(root.empty() ? baseDir : root), ec).lexically_normal();
    if (ec) return {};
    // A trailing slash leaves an empty last component, which would match nothing in joined.
    if (!top.has_filename()) top = top.parent_path();  // "a/b/" -> "a/b"
    // Compares whole path components, so /m/xy does not count as lying in /m/x. If joined ends
    // together with top, the URI names the root folder itself, and that is refused too.
    const auto [inTop, inJoined] = std::mismatch(top.begin(), top.end(), joined.begin(), joined.end());
    if (inTop != top.end() || inJoined == joined.end()) return {};
    const std::u8string text = joined.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Fills out only on full success; in the other cases it is left empty. An empty file counts as a
// failure.
bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes) {
    out.clear();
    const fs::path file = fromUtf8(path);
    std::error_code ec;
    // The error code overload does not throw. Folders and devices are turned away before being
    // opened.
    if (!fs::is_regular_file(file, ec)) return false;
    // Opened at the end, so that tellg gives the size before anything is allocated.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Also catches the -1 that tellg returns on failure, before the cast to unsigned.
    if (size <= 0 || static_cast<uint64_t>(size) > maxBytes) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    // Fewer bytes than measured, for example because the file shrank meanwhile, would leave a
    // zero-filled tail, so the result is thrown away.
    if (in.gcount() != size) {
        out.clear();
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    // For "dir/m.glb" this gives "dir", for a bare "m.glb" an empty path. The size test further
    // down keeps the root "/" from being stripped to nothing.
    const std::u8string parent = fromUtf8(path).parent_path().u8string();
    std::string folder(reinterpret_cast<const char*>(parent.data()), parent.size());
    // Without a folder the file lies in the working directory, not at the file-system root.
    if (folder.empty()) return ".";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace gfx::gltf
