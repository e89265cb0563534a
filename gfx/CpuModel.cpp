// glTF/GLB import into a CpuModel.
#include "gfx/CpuModel.h"

#include "config/Log.h"
#include "gfx/Animation.h"
#include "gfx/GltfImport.h"

#include <glm/gtc/type_ptr.hpp>

namespace gfx {

namespace {

using gltf::ImportLimits;

// Decodes each document image once, on its first use; a failure is
// remembered, since the same bytes would only fail again.
class ImageTable {
public:
    // Document, folder strings and image list are held by reference and must outlive the table.
    // Slots run parallel to doc.images, so textures that share a source share one decoded image.
    ImageTable(const gltf::Document& doc, const std::string& baseDir, const std::string& root, std::vector<Image>& images)
        : doc_(doc), baseDir_(baseDir), root_(root), images_(images), slots_(doc.images.size(), kUntried) {}

    // The model's image index for a texture, or -1.
    int32_t forTexture(int texture) {
        if (texture < 0) return -1;
        const gltf::Texture& t = doc_.textures[static_cast<size_t>(texture)];
        // The WebP source wins when a texture offers both.
        const int source = t.webpSource >= 0 ? t.webpSource : t.source;
        if (source < 0) return -1;
        int32_t& slot = slots_[static_cast<size_t>(source)];
        if (slot == kUntried) {
            // Marked failed before the attempt, so a decoding error or an image over the limit
            // needs no further handling.
            slot = kFailed;
            Image image;
            // The subtraction cannot wrap, because decodedBytes_ grows only by sizes that passed
            // this test. With 70 of 100 bytes used, an image of 40 is refused while a later one of
            // 20 still fits.
            if (loadImageSource(doc_, doc_.images[static_cast<size_t>(source)], baseDir_, root_, image) &&
                image.pixels.size() <= ImportLimits::maxImageBytes - decodedBytes_) {
                decodedBytes_ += image.pixels.size();
                // Taken before the push, when the size equals the new image's index.
                slot = static_cast<int32_t>(images_.size());
                images_.push_back(std::move(image));
            }
        }
        // Both negative marks leave as -1; callers never see the difference between untried and
        // failed.
        return slot >= 0 ? slot : -1;
    }

private:
    static constexpr int32_t kUntried = -1;
    static constexpr int32_t kFailed = -2;
    const gltf::Document& doc_;
    const std::string& baseDir_;
    const std::string& root_;
    std::vector<Image>& images_;
    std::vector<int32_t> slots_;
    // Pixel bytes accepted so far; the table lives for one import, so the limit applies per model.
    size_t decodedBytes_ = 0;
};

// Parts the document leaves out keep the defaults of Node.
Node nodeFrom(const gltf::Node& n) {
    Node node;
    node.parent = n.parent;
    if (n.hasTranslation) node.translation = glm::make_vec3(n.translation);
    // glTF stores x, y, z, w, while glm's constructor wants w first.
    if (n.hasRotation) node.rotation = glm::quat(n.rotation[3], n.rotation[0], n.rotation[1], n.rotation[2]);
    if (n.hasScale) node.scale = glm::make_vec3(n.scale);
    if (n.hasMatrix) {
        node.hasMatrix = true;
        node.matrix = glm::make_mat4(n.matrix);
    }
    return node;
}

void applyMaterial(const gltf::Material& m, ImageTable& images, Primitive& p) {
    // Without this block, base colour and base texture stay at the primitive's defaults; the
    // emissive and alpha settings below apply regardless.
    if (m.hasMetallicRoughness) {
        p.baseColor = glm::make_vec4(m.baseColor);
        p.baseTexture = images.forTexture(m.baseColorTexture);
    }
    p.emissiveFactor = glm::make_vec3(m.emissive);
    if (m.hasEmissiveStrength) p.emissiveFactor *= m.emissiveStrength;
    p.emissiveTexture = images.forTexture(m.emissiveTexture);
    // Blended materials count as masked too, with the low cutoff 0.05 in place of one of their
    // own.
    p.alphaMask = m.alphaMode != gltf::kOpaque;
    p.alphaCutoff = m.alphaMode == gltf::kMask ? m.alphaCutoff : 0.05f;
}

// Starts inverted, so the first point sets both corners; with no points max stays below min, which
// import uses to detect empty bounds.
struct Bounds {
    glm::vec3 min{1e30f};
    glm::vec3 max{-1e30f};
    void add(const glm::vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

// Rest-pose bounds of the vertices from first on: skinned ones through their
// joints' rest skin matrices, the others through their node's world matrix.
void addBounds(const std::vector<float>& vertices, size_t first, bool skinned, const glm::mat4& world,
               const std::vector<glm::mat4>& restSkin, Bounds& bounds) {
    // first counts vertices, not floats, so only the primitive just appended is visited.
    for (size_t v = first; v < vertices.size() / kVertexFloats; ++v) {
        const float* f = &vertices[v * kVertexFloats];
        const glm::vec4 position(f[0], f[1], f[2], 1.0f);
        if (!skinned) {
            bounds.add(glm::vec3(world * position));
            continue;
        }
        // A skinned vertex with practically no weight would collapse to the origin in the sum
        // below, so its position is taken as it stands.
        if (f[12] + f[13] + f[14] + f[15] <= 0.0001f) {
            bounds.add(glm::vec3(position));
            continue;
        }
        // Blends the joints as skinning does: weights 0.75 and 0.25 put the point a quarter of the
        // way from the first joint's result to the second's.
        glm::vec4 p(0.0f);
        for (int k = 0; k < 4; ++k) {
            const size_t joint = static_cast<size_t>(f[8 + k]);  // 0..99 after reading
            // Joint numbers beyond the skin's list add nothing, which keeps the lookup in range.
            if (joint < restSkin.size()) p += f[12 + k] * (restSkin[joint] * position);
        }
        bounds.add(glm::vec3(p));
    }
}

void import(gltf::Document& doc, const std::string& path, const std::string& baseDir, const std::string& root, CpuModel& out) {
    // Nodes are copied in document order, so node indices in primitives, joints and parents carry
    // over unchanged.
    out.nodes.reserve(doc.nodes.size());
    out.nodeNames.reserve(doc.nodes.size());
    for (const gltf::Node& n : doc.nodes) {
        out.nodes.push_back(nodeFrom(n));
        out.nodeNames.push_back(n.name);
    }
    out.nodeOrder = gltf::nodeOrder(doc);

    // Only the first skin is taken; the skinned test further down matches it by accepting skin 0
    // alone.
    if (!doc.skins.empty()) {
        const gltf::Skin& skin = doc.skins.front();
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            out.skinJoints.push_back(skin.joints[j]);
            out.inverseBindMatrices.push_back(gltf::inverseBindMatrix(doc, skin, j));
        }
    }

    const std::vector<glm::mat4> world = worldMatrices(out.nodes, out.nodeOrder);
    // A joint's rest matrix first takes a vertex into the joint's space with the inverse bind,
    // then out again with the joint's world matrix. It needs the world matrices computed just
    // above.
    std::vector<glm::mat4> restSkin(out.skinJoints.size());
    for (size_t j = 0; j < restSkin.size(); ++j)
        restSkin[j] = world[static_cast<size_t>(out.skinJoints[j])] * out.inverseBindMatrices[j];

    Bounds bounds;
    ImageTable images(doc, baseDir, root, out.images);
    // Walks nodes rather than meshes, so a mesh used by two nodes is appended twice, once for each
    // node's placement.
    for (size_t n = 0; n < doc.nodes.size(); ++n) {
        const gltf::Node& node = doc.nodes[n];
        if (node.mesh < 0) continue;
        for (const gltf::Primitive& primitive : doc.meshes[static_cast<size_t>(node.mesh)].primitives) {
            // Mode 4 is glTF's triangle list; strips, fans, lines and points are left out.
            if (primitive.mode != 4) continue;
            const gltf::PrimitiveAttributes attributes = gltf::attributesOf(primitive);
            if (attributes.position < 0) continue;
            // A mesh bound to another skin, or lacking joints or weights, is treated as rigid and
            // follows its node.
            const bool skinned = node.skin == 0 && attributes.joints >= 0 && attributes.weights >= 0;
            // Both starts are read before appending, because the counts come from the growth: 300
            // indices before and 336 after give firstIndex 300 and indexCount 36.
            const size_t firstVertex = out.vertices.size() / kVertexFloats;
            const size_t firstIndex = out.indices.size();
            if (!gltf::appendPrimitive(doc, attributes, primitive.indices, skinned, out.vertices, out.indices)) continue;
            addBounds(out.vertices, firstVertex, skinned, world[n], restSkin, bounds);

            Primitive p;
            p.firstIndex = static_cast<uint32_t>(firstIndex);
            p.indexCount = static_cast<uint32_t>(out.indices.size() - firstIndex);
            p.node = static_cast<int32_t>(n);
            p.skinned = skinned;
            if (primitive.material >= 0) applyMaterial(doc.materials[static_cast<size_t>(primitive.material)], images, p);
            out.primitives.push_back(p);
        }
    }
    // Testing one axis is enough, as add updates all three together. With no vertices the model
    // keeps its default bounds.
    if (bounds.max.x >= bounds.min.x) {
        out.boundsMin = bounds.min;
        out.boundsMax = bounds.max;
    }

    if (!doc.animations.empty()) {
        const gltf::Animation& animation = doc.animations.front();
        // One allowance for the whole animation, handed to every readChannel call, rather than a
        // fresh one per channel.
        size_t budget = ImportLimits::maxAnimationFloats;
        for (const gltf::Channel& c : animation.channels) {
            Channel channel;
            if (!gltf::readChannel(doc, animation, c, channel, budget)) continue;
            // The longest channel sets the length: ends at 1.5 and 2.0 give 2.0. It has to be read
            // before the move below empties the channel, and back() needs at least one key.
            out.animationLength = std::max(out.animationLength, channel.times.back());
            out.channels.push_back(std::move(channel));
        }
    }

    // A file holding only animation counts as usable, though it draws nothing.
    out.okFlag = !out.primitives.empty() || !out.channels.empty();
    if (!out.okFlag) logWarn("3D-Modell ohne Inhalt: " + path);
}

}  // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    return gltf::readFile(path, out, gltf::Limits::maxFileBytes);
}

void loadCpuModelBytes(std::vector<uint8_t> bytes, const std::string& path, const std::string& baseDir,
                       const std::string& assetRoot, CpuModel& out) {
    // Cleared first, so each early return leaves an empty model rather than the caller's old one.
    out = CpuModel{};
    gltf::Document doc;
    switch (gltf::open(std::move(bytes), baseDir, assetRoot, doc)) {
    case gltf::OpenResult::Unreadable: logWarn("3D-Modell nicht lesbar: " + path); return;
    case gltf::OpenResult::BuffersMissing: logWarn("3D-Modell-Buffer fehlen: " + path); return;
    case gltf::OpenResult::Ok: break;
    }
    DracoStore store;
    // Runs before import, which reads the geometry. A failure here rejects the whole model, not
    // just the compressed primitives.
    if (!decodeDraco(doc, store)) {
        logWarn("3D-Modell (Draco) nicht dekodierbar: " + path);
        return;
    }
    import(doc, path, baseDir, assetRoot, out);
}

void loadCpuModel(const std::string& path, CpuModel& out, const std::string& assetRoot) {
    out = CpuModel{};
    // The normalised form opens the file and yields the folder for external buffers and images;
    // warnings keep the path as the caller gave it.
    const std::string file = gltf::normalisedPath(path);
    std::vector<uint8_t> bytes;
    if (!readFileBytes(file, bytes)) {
        logWarn("3D-Modell nicht lesbar: " + path);
        return;
    }
    loadCpuModelBytes(std::move(bytes), path, gltf::folderOf(file), assetRoot, out);
}

}  // namespace gfx
