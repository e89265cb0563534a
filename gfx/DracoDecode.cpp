// Draco-compressed primitives decoded into arrays the readers take in place
// of the accessors' bytes.
#include "gfx/CpuModel.h"
#include "gfx/GltfImport.h"

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <draco/mesh/mesh.h>

#include <algorithm>
#include <cstring>

namespace gfx {

// Adds a view over the stored bytes and a new accessor that reads it, then writes the new index
// back through accessor. The accessor it replaces stays in doc unchanged, because other primitives
// may still point at it. The views borrow their bytes from this store, so the store has to outlive
// every read of doc.
void DracoStore::adopt(gltf::Document& doc, int& accessor, std::vector<uint8_t> data, int componentType, size_t stride,
                       size_t count) {
    // Each array sits in its own heap block. When arrays grows, only the pointers move, and the
    // data addresses already handed to earlier views stay valid.
    arrays.push_back(std::make_unique<std::vector<uint8_t>>(std::move(data)));
    const std::vector<uint8_t>& kept = *arrays.back();
    gltf::BufferView view;
    view.length = kept.size();
    view.data = kept.data();
    view.stride = stride;
    doc.views.push_back(view);

    // Taken as a copy, since the push_back further down may move doc.accessors. An index of -1, as
    // in a primitive without indices, starts from a default accessor instead.
    gltf::Accessor replaced;
    if (accessor >= 0) replaced = doc.accessors[static_cast<size_t>(accessor)];
    replaced.view = static_cast<int>(doc.views.size() - 1);
    replaced.offset = 0;
    replaced.componentType = componentType;
    replaced.normalized = false;
    replaced.sparse = false;
    replaced.count = count;
    // Float data keeps the shape of the accessor it replaces, so a VEC3 stays at 3 components.
    // Index data becomes a flat list of scalars whatever was declared before.
    if (replaced.components == 0 || componentType != gltf::kFloat) {
        replaced.components = 1;
        replaced.matrix = false;
    }
    doc.accessors.push_back(replaced);
    accessor = static_cast<int>(doc.accessors.size() - 1);
}

namespace {

// Every point's value as `components` floats: what both sides have, the rest zero.
std::vector<uint8_t> pointValues(const draco::PointAttribute& attribute, size_t points, int components) {
    // With 4 components wanted and 3 in the stream, shared is 3 and the fourth float of each point
    // keeps its initial zero.
    const int shared = std::min<int>(components, attribute.num_components());
    std::vector<float> values(points * static_cast<size_t>(components), 0.0f);
    // Sixteen floats are enough because the largest accessor type, MAT4, has 16 components.
    float element[16];
    // A damaged stream could map fewer points than the mesh has.
    const size_t mapped = attribute.is_mapping_identity() ? points : std::min(points, attribute.indices_map_size());
    for (size_t p = 0; p < mapped; ++p) {
        const draco::AttributeValueIndex index = attribute.mapped_index(draco::PointIndex(static_cast<uint32_t>(p)));
        // A point whose value index lies outside the attribute is skipped and keeps its zeros.
        if (index.value() >= attribute.size() || shared <= 0) continue;
        std::fill(element, element + 16, 0.0f);
        if (!attribute.ConvertValue<float>(index, static_cast<int8_t>(shared), element)) continue;
        std::copy(element, element + shared, &values[p * static_cast<size_t>(components)]);
    }
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Decodes the mesh, repoints the attributes the stream supplies, then replaces the indices. It
// needs the view's data pointer, so loadBuffers has to run first. A false return can leave some
// attributes already repointed.
bool decodePrimitive(gltf::Document& doc, gltf::Primitive& primitive, DracoStore& store) {
    if (primitive.dracoView < 0) return false;
    // adopt appends to doc.views and may move them, so this reference must not be used once the
    // first attribute is adopted.
    const gltf::BufferView& view = doc.views[static_cast<size_t>(primitive.dracoView)];
    if (!view.data || view.length == 0) return false;
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(view.data), view.length);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok() || !decoded.value()) return false;
    const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
    const size_t points = mesh->num_points();
    const size_t faces = mesh->num_faces();
    // Checked before the arrays are sized by these counts. The face limit is divided by 3 because
    // each face yields three indices.
    if (points > gltf::ImportLimits::maxVertices || faces > gltf::ImportLimits::maxIndices / 3) return false;

    // Here the accessor field of a mapping holds the stream's unique attribute id, not an index
    // into doc.accessors. The names link it to the primitive's own attribute.
    for (const gltf::Attribute& mapping : primitive.dracoAttributes) {
        const draco::PointAttribute* attribute = mesh->GetAttributeByUniqueId(static_cast<uint32_t>(mapping.accessor));
        if (!attribute) continue;
        for (gltf::Attribute& own : primitive.attributes) {
            if (own.name != mapping.name) continue;
            const int components = doc.accessors[static_cast<size_t>(own.accessor)].components;
            store.adopt(doc, own.accessor, pointValues(*attribute, points, components), gltf::kFloat,
                        static_cast<size_t>(components) * sizeof(float), points);
        }
    }
    // An attribute the stream did not fill and the file gives no bytes for
    // would be all zeros, sized by a count nothing backs.
    for (const gltf::Attribute& own : primitive.attributes)
        if (!gltf::hasVertexData(doc.accessors[static_cast<size_t>(own.accessor)])) return false;

    // Draco reorders the points, so the triangles are always its faces.
    std::vector<uint32_t> corners(faces * 3);
    // Face f fills corners 3f to 3f + 2, so face 2 lands at 6, 7 and 8.
    for (size_t f = 0; f < faces; ++f) {
        const draco::Mesh::Face& face = mesh->face(draco::FaceIndex(static_cast<uint32_t>(f)));
        for (size_t c = 0; c < 3; ++c) corners[f * 3 + c] = face[c].value();
    }
    std::vector<uint8_t> bytes(corners.size() * sizeof(uint32_t));
    if (!bytes.empty()) std::memcpy(bytes.data(), corners.data(), bytes.size());
    store.adopt(doc, primitive.indices, std::move(bytes), gltf::kUnsignedInt, sizeof(uint32_t), faces * 3);
    return true;
}

}  // namespace

// Stops at the first primitive that fails. Those before it are already converted by then, so doc
// is of no use as a model after false.
bool decodeDraco(gltf::Document& doc, DracoStore& store) {
    for (gltf::Mesh& mesh : doc.meshes)
        for (gltf::Primitive& primitive : mesh.primitives)
            if (primitive.draco && !decodePrimitive(doc, primitive, store)) return false;
    return true;
}

}  // namespace gfx
