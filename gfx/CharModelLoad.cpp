// The character viewer's model loader.
#include "gfx/CharModelLoad.h"

#include "config/Log.h"
#include "gfx/GltfImport.h"
#include "services/TextureCache.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <exception>

namespace charmodel {

namespace {

namespace gltf = gfx::gltf;

// Turns a glTF model into a CpuModel that holds nodes, joints, vertices, draw items, decoded
// images and animation channels. buildCpuModel reads the file and hands the bytes to
// buildCpuModelBytes, which opens the document and lets build fill the model. build gets its
// images through ImageTable, which relies on loadImage and decodeImage. Failures are logged and
// end in a model without ok set by this code, not in an exception from parsing; ok is set once at
// least one draw item exists.
Node nodeFrom(const gltf::Node& n) {
    Node node;
    node.parent = n.parent;
    if (n.hasTranslation) std::copy(n.translation, n.translation + 3, node.translation.begin());
    if (n.hasRotation) std::copy(n.rotation, n.rotation + 4, node.rotation.begin());
    if (n.hasScale) std::copy(n.scale, n.scale + 3, node.scale.begin());
    if (n.hasMatrix) {
        node.hasMatrix = true;
        std::copy(n.matrix, n.matrix + 16, node.matrix.begin());
    }
    return node;
}

// Document image -> model image, decoded on first use; failures are remembered.
class ImageTable {
public:
    // Keeps references to all four arguments, so they must outlive the table. There is one slot
    // per document image, shared by the textures that use it.
    ImageTable(const gltf::Document& doc, const std::string& baseDir, const std::string& root, std::vector<Image>& images)
        : doc_(doc), baseDir_(baseDir), root_(root), images_(images), slots_(doc.images.size(), -1) {}

    int forTexture(int texture) {
        if (texture < 0) return -1;
        const gltf::Texture& t = doc_.textures[static_cast<size_t>(texture)];
        // A texture may name both a WebP image and a fallback; the WebP one wins.
        const int source = t.webpSource >= 0 ? t.webpSource : t.source;
        if (source < 0) return -1;
        int& slot = slots_[static_cast<size_t>(source)];
        if (slot == -1) {
            // Marked as failed before the attempt, so any way of failing leaves -2 behind and the
            // image is not decoded again for the next material.
            slot = -2;
            Image image;
            // Subtracting from the limit cannot wrap, since decodedBytes_ grows only by amounts
            // that fit. An image over the remaining budget counts as failed, while a smaller one
            // later may still be accepted.
            if (loadImage(doc_, doc_.images[static_cast<size_t>(source)], baseDir_, root_, image) &&
                image.pixels.size() <= gltf::ImportLimits::maxImageBytes - decodedBytes_) {
                decodedBytes_ += image.pixels.size();
                slot = static_cast<int>(images_.size());
                images_.push_back(std::move(image));
            }
        }
        return slot >= 0 ? slot : -1;
    }

private:
    const gltf::Document& doc_;
    const std::string& baseDir_;
    const std::string& root_;
    std::vector<Image>& images_;
    std::vector<int> slots_;  // -1 untried, -2 failed
    size_t decodedBytes_ = 0;
};

void build(const gltf::Document& doc, const std::string& baseDir, const std::string& root, CpuModel& out) {
    out.nodes.reserve(doc.nodes.size());
    for (const gltf::Node& n : doc.nodes) out.nodes.push_back(nodeFrom(n));
    out.nodeOrder = gltf::nodeOrder(doc);

    // Only the first skin is read. joints and inverseBinds grow together, so index j means the
    // same joint in both.
    if (!doc.skins.empty()) {
        const gltf::Skin& skin = doc.skins.front();
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            out.joints.push_back(skin.joints[j]);
            out.inverseBinds.push_back(gltf::inverseBindMatrix(doc, skin, j));
        }
    }

    ImageTable images(doc, baseDir, root, out.images);
    for (size_t n = 0; n < doc.nodes.size(); ++n) {
        const gltf::Node& node = doc.nodes[n];
        if (node.mesh < 0) continue;
        // A mesh that several nodes carry is appended once for each of them.
        for (const gltf::Primitive& primitive : doc.meshes[static_cast<size_t>(node.mesh)].primitives) {
            // Mode 4 is a plain triangle list in glTF; strips, fans, lines, points and
            // Draco-compressed data are passed over.
            if (primitive.mode != 4 || primitive.draco) continue;
            const gltf::PrimitiveAttributes attributes = gltf::attributesOf(primitive);
            if (attributes.position < 0) continue;
            // Needs skin 0, because no other skin's joints are loaded; a mesh bound to another
            // skin is treated as rigid and follows its node.
            const bool skinned = node.skin == 0 && attributes.joints >= 0 && attributes.weights >= 0;
            // Must be taken before appendPrimitive extends the shared index list: 300 indices
            // before and 336 after give firstIndex 300 and indexCount 36.
            const size_t firstIndex = out.indices.size();
            if (!gltf::appendPrimitive(doc, attributes, primitive.indices, skinned, out.vertices, out.indices)) continue;

            DrawItem item;
            item.firstIndex = static_cast<int>(firstIndex);
            item.indexCount = static_cast<int>(out.indices.size() - firstIndex);
            item.node = static_cast<int>(n);
            item.skinned = skinned;
            if (primitive.material >= 0) {
                const gltf::Material& m = doc.materials[static_cast<size_t>(primitive.material)];
                if (m.hasMetallicRoughness) {
                    std::copy(m.baseColor, m.baseColor + 4, item.colour.begin());
                    item.image = images.forTexture(m.baseColorTexture);
                }
                if (m.alphaMode == gltf::kMask) {
                    item.mask = true;
                    item.cutoff = m.alphaCutoff;
                } else if (m.alphaMode == gltf::kBlend) {
                    // Blended materials are also drawn as cut-outs, with a low threshold that
                    // drops only nearly transparent pixels.
                    item.mask = true;
                    item.cutoff = 0.05f;
                }
            }
            out.draws.push_back(item);
        }
    }

    if (!doc.animations.empty()) {
        const gltf::Animation& animation = doc.animations.front();
        size_t budget = gltf::ImportLimits::maxAnimationFloats;
        for (const gltf::Channel& c : animation.channels) {
            Channel channel;
            if (!gltf::readChannel(doc, animation, c, channel, budget)) continue;
            // The animation lasts until its latest last key: channels ending at 1.2 and 2.0 give
            // 2.0. back() needs at least one key, so this counts on readChannel rejecting empty
            // channels.
            out.animationLength = std::max(out.animationLength, channel.times.back());
            out.channels.push_back(std::move(channel));
        }
    }
}

}  // namespace

bool decodeImage(const uint8_t* bytes, size_t size, Image& out) {
    // The WebP test below reads bytes 0 to 3 and 8 to 11, so shorter input must be turned away
    // first.
    if (!bytes || size < 12) return false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const bool webp = std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
    const bool decoded = webp ? decodeWebpBytes(bytes, size, width, height, rgba) : ::decodeImageBytes(bytes, size, width, height, rgba);
    // A 64 x 64 image must come with exactly 16384 bytes. out is written only after this check, so
    // a failed decode leaves it unchanged.
    if (!decoded || width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(rgba);
    return true;
}

bool loadImage(const gltf::Document& doc, const gltf::Image& image, const std::string& baseDir, const std::string& assetRoot,
               Image& out) {
    // An image stored inside the document takes precedence over its uri.
    if (image.view >= 0) {
        const gltf::BufferView& view = doc.views[static_cast<size_t>(image.view)];
        return view.data && decodeImage(view.data, view.length, out);
    }
    if (image.uri.empty() || image.uri.rfind("data:", 0) == 0) return false;  // embedded images are not decoded
    const std::string path = gltf::resolveUri(image.uri, baseDir, assetRoot);
    std::vector<uint8_t> bytes;
    // The order matters: an empty path from resolveUri means there is nothing to read, and
    // decoding runs only on bytes that were read. The size limit applies to the file as stored,
    // not to the decoded pixels.
    return !path.empty() && gltf::readFile(path, bytes, gltf::Limits::maxFileBytes) && decodeImage(bytes.data(), bytes.size(), out);
}

// Takes the bytes by value so they can be moved into the document; path serves only the log
// messages.
CpuModel buildCpuModelBytes(std::vector<uint8_t> bytes, const std::string& path, const std::string& baseDir,
                            const std::string& assetRoot) {
    CpuModel out;
    try {
        gltf::Document doc;
        switch (gltf::open(std::move(bytes), baseDir, assetRoot, doc)) {
        case gltf::OpenResult::Unreadable: logWarn("3D-Modell nicht lesbar: " + path); return out;
        case gltf::OpenResult::BuffersMissing: logWarn("3D-Modell-Buffer fehlen: " + path); return out;
        case gltf::OpenResult::Ok: break;
        }
        build(doc, baseDir, assetRoot, out);
    } catch (const std::exception& e) {
        // The viewer only learns that the model failed; the reason goes to the log.
        logError("3D-Modell Fehler (" + path + "): " + e.what());
        // out may be half filled when an exception arrives, so a fresh model is returned in its
        // place.
        return CpuModel{};
    }
    // A document that opens well but yields no draw item still counts as unusable.
    out.ok = !out.draws.empty();
    if (!out.ok) logWarn("3D-Modell ohne Dreiecke: " + path);
    return out;
}

CpuModel buildCpuModel(const std::string& path, const std::string& assetRoot) {
    const std::string file = gltf::normalisedPath(path);
    std::vector<uint8_t> bytes;
    if (!gltf::readFile(file, bytes, gltf::Limits::maxFileBytes)) {
        logWarn("3D-Modell nicht lesbar: " + path);
        return CpuModel{};
    }
    // The folder comes from the normalised path, so relative buffer and image names resolve
    // against the file that was read.
    return buildCpuModelBytes(std::move(bytes), path, gltf::folderOf(file), assetRoot);
}

}  // namespace charmodel
