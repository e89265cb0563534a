#pragma once
// A 3D model of the scene: a handle owning one Model::Impl, shared through
// std::shared_ptr by the model cache and the scenes that draw it. The Impl
// holds the CPU model's data after upload (nodes, skin, channels, bounds), the
// GPU objects of the active renderer, and the channel maps the posing code
// caches per animation clip.
//
// Loading (the cache, polling, the asynchronous parse and the GPU upload) and
// the GPU objects' release live with the scene (ModelCache.cpp); this file
// holds the record and what reads it, so the CPU side builds without a GPU.

#include "gfx/CpuModel.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gfx {

namespace vks {
struct Mesh;
struct Tex;
}  // namespace vks

class Model;
class JobTicket;

// One animation layer of a drawn model.
struct AnimLayer {
    const Model* clip = nullptr;  // whose animation plays; its nodes are matched by name; null skips the layer
    float time = 0.0f;            // seconds; the caller wraps or clamps it
    float weight = 1.0f;          // 0 or less skips the layer
    bool inPlace = false;         // ignore channels that move a root node
};

class Model {
public:
    struct Impl {
        std::string path;  // as asked for: the cache key
        bool failed = false;
        std::future<CpuModel> load;
        bool loadPending = false;
        std::shared_ptr<JobTicket> loadTicket;  // cancels the parse while it is queued
        bool ready = false;
        unsigned int vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;  // OpenGL names
        std::vector<unsigned int> glTextures;  // one per image of the file
        vks::Mesh* vkMesh = nullptr;
        std::vector<vks::Tex*> vkTextures;  // one per image of the file
        std::vector<Primitive> primitives;
        std::vector<Node> nodes;  // rest pose
        std::vector<std::string> nodeNames;
        std::map<std::string, int> nodeIndexByName;  // first node of each non-empty name
        std::vector<int> nodeOrder;  // parents before children
        std::vector<int> skinJoints;
        std::vector<glm::mat4> inverseBindMatrices;
        std::vector<Channel> channels;
        float animationLength = 0.0f;
        glm::vec3 boundsMin{0.0f};
        glm::vec3 boundsMax{0.0f};
        // What posing keeps for each clip played on this model, per channel of
        // the clip: built on first use, so a pose does no name lookups.
        struct ClipBinding {
            std::vector<int> map;            // the node the channel drives, or -1
            std::vector<uint8_t> movesRoot;  // the channel's node in the clip has a root-node name
            // The key found after the time last sampled, where the search starts
            // next time (times move on by a frame); 0 for none yet, kUnsortedKeys
            // for times out of order, which are always searched whole.
            std::vector<uint32_t> keyHint;
        };
        static constexpr uint32_t kUnsortedKeys = 0xffffffffu;
        std::unordered_map<const Impl*, ClipBinding> clipBindings;
        // Set by the upload: frees the GPU objects above when the model goes.
        void (*releaseGpu)(Impl&) = nullptr;

        explicit Impl(std::string modelPath) : path(std::move(modelPath)) {}
        // Drops a pending load without waiting (dropLoad), then frees the GPU
        // objects.
        ~Impl();

        // Advances loading one step without ever blocking (main thread).
        void poll();

        // The cached channel map for a clip (built on first use); empty for null.
        const std::vector<int>& channelMap(const Impl* clip);
        // The clip's cached binding (built on first use); null for a null clip.
        ClipBinding* clipBinding(const Impl* clip);
    };

    explicit Model(std::string path);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

    // Polls the loading first; true once the model can be drawn.
    bool ready();
    // The file was missing or unreadable; a failed model never becomes ready.
    bool failed() const { return impl_->failed; }
    // Seconds; 0 while not ready or without animation.
    float animationLength() const;
    bool hasAnimations() const { return !impl_->channels.empty(); }
    // Rest-pose bounding box in model space; zero while not ready.
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;
    // Node names by node index; empty while not ready.
    std::vector<std::string> nodeNames() const;
    // The path the model was asked for.
    const std::string& path() const { return impl_->path; }

    // World matrix (model space) of one node posed by layers. False, with out
    // untouched, while the model is not ready (nothing is polled) or for a
    // node outside 0 .. node count - 1.
    bool nodeMatrix(const std::vector<AnimLayer>& layers, int node, glm::mat4& out);

private:
    std::unique_ptr<Impl> impl_;
};

// The model of a local path under the asset root (what assets::request takes),
// created on first request and polled on every one; never null. The path is
// the key as given: "a/b.glb" and "a\\b.glb" are two models.
std::shared_ptr<Model> getModel(const std::string& path);

// Moves a parsed model's CPU data into impl (primitives, nodes, names, order,
// skin, channels, length, bounds) and builds the name map. The GPU upload is
// the caller's, and so is setting ready.
void adoptCpuModel(Model::Impl& impl, CpuModel&& model);

}  // namespace gfx
