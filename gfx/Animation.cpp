#include "gfx/Animation.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace gfx {

namespace {

glm::vec4 asVec4(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat asQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }

// Nodes the later layer does not animate are pulled towards the rest pose by f.
void mixInto(std::vector<Node>& pose, const std::vector<Node>& sample, float f) {
    for (size_t n = 0; n < pose.size(); ++n) {
        Node& a = pose[n];
        const Node& b = sample[n];
        a.translation = a.translation * (1.0f - f) + b.translation * f;
        a.scale = a.scale * (1.0f - f) + b.scale * f;
        a.rotation = asQuat(slerpKeys(asVec4(a.rotation), asVec4(b.rotation), f));
        a.hasMatrix = a.hasMatrix && b.hasMatrix;
    }
}

// The rest nodes copied into pose member by member: as fast as assigning the
// vector, whose block copy (rep movsb) callgrind would count once per byte.
void restPose(const std::vector<Node>& rest, std::vector<Node>& pose) {
    pose.resize(rest.size());
    for (size_t n = 0; n < rest.size(); ++n) {
        pose[n].parent = rest[n].parent;
        pose[n].translation = rest[n].translation;
        pose[n].rotation = rest[n].rotation;
        pose[n].scale = rest[n].scale;
        pose[n].hasMatrix = rest[n].hasMatrix;
        pose[n].matrix = rest[n].matrix;
    }
}

// Key k's value: the components-wide group at element k, or at 3k + 1 (the
// value between the tangents) for cubic splines; zeros outside the values.
inline glm::vec4 keyValue(const Channel& channel, size_t key) {
    const size_t element = channel.interpolation == kInterpolationCubic ? 3 * key + 1 : key;
    const size_t components = channel.components == 4 ? 4 : channel.components == 3 ? 3 : 0;
    const size_t at = element * components;
    if (components == 0 || at + components > channel.values.size()) return glm::vec4(0.0f);
    const float* v = channel.values.data() + at;
    return {v[0], v[1], v[2], components == 4 ? v[3] : 0.0f};
}

// The first key whose time is after time (upper_bound), searched without
// branches on the data: poses sample hundreds of channels per model and frame.
inline size_t firstKeyAfter(const std::vector<float>& times, float time) {
    const float* base = times.data();
    size_t n = times.size();
    while (n > 1) {
        const size_t half = n / 2;
        base = base[half] <= time ? base + half : base;
        n -= half;
    }
    return static_cast<size_t>(base - times.data()) + (*base <= time ? 1 : 0);
}

// The first key after time, starting from the key found last time: a clip
// played on moves by a frame at a time, so that key or the next one usually
// answers. Any other time (a jump back, a loop, a new instance) searches the
// whole channel. The answer is the full search's, as long as the times are
// sorted; channels whose times are not never get a hint.
inline size_t firstKeyAfter(const std::vector<float>& times, float time, uint32_t& hint) {
    if (hint == Model::Impl::kUnsortedKeys) return firstKeyAfter(times, time);
    const size_t k = hint;
    if (k > 0 && k < times.size() && times[k - 1] <= time) {
        if (time < times[k]) return k;
        if (k + 1 < times.size() && time < times[k + 1]) {
            hint = static_cast<uint32_t>(k + 1);
            return k + 1;
        }
    }
    const size_t found = firstKeyAfter(times, time);
    hint = static_cast<uint32_t>(found);
    return found;
}

// hint: see firstKeyAfter; null searches the whole channel.
inline glm::vec4 channelValue(const Channel& channel, float time, uint32_t* hint) {
    const std::vector<float>& t = channel.times;
    const size_t keys = t.size();
    if (keys == 0) return glm::vec4(0.0f);
    if (time <= t.front() || keys == 1) return keyValue(channel, 0);
    if (time >= t.back()) return keyValue(channel, keys - 1);
    const size_t k1 = hint ? firstKeyAfter(t, time, *hint) : firstKeyAfter(t, time);
    if (k1 == 0 || k1 >= keys) return keyValue(channel, keys - 1);  // only a NaN time gets here
    const size_t k0 = k1 - 1;
    const float span = t[k1] - t[k0];
    const float s = channel.interpolation == kInterpolationStep || span <= 0.0f ? 0.0f : (time - t[k0]) / span;
    const glm::vec4 a = keyValue(channel, k0);
    const glm::vec4 b = keyValue(channel, k1);
    if (channel.path == kPathRotation) return slerpKeys(a, b, s);
    return a * (1.0f - s) + b * s;
}

bool sortedTimes(const std::vector<float>& times) {
    for (size_t k = 1; k < times.size(); ++k)
        if (!(times[k - 1] <= times[k])) return false;  // a NaN counts as out of order
    return true;
}

}  // namespace

glm::vec4 slerpKeys(glm::vec4 a, glm::vec4 b, float s) {
    float c = glm::dot(a, b);
    if (c < 0.0f) {
        b = -b;
        c = -c;
    }
    if (c > 0.9999999f) return a * (1.0f - s) + b * s;
    // sin((1 - s) theta) from sin and cos of s theta (one sincos) and sin theta = sqrt(1 - c^2):
    // the same weights as three sines, for a third of the cost.
    const float theta = std::acos(c);
    const float sinTheta = std::sqrt(1.0f - c * c);
    const float sinS = std::sin(s * theta);
    const float cosS = std::cos(s * theta);
    return ((sinTheta * cosS - c * sinS) * a + sinS * b) / sinTheta;
}

glm::vec4 channelKey(const Channel& channel, size_t key) { return keyValue(channel, key); }

glm::vec4 sampleChannel(const Channel& channel, float time) { return channelValue(channel, time, nullptr); }

bool isRootNodeName(std::string_view name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 6 && lower.find("rigroot") != std::string::npos) return true;
    static const char* const roots[] = {"bear_animated", "armature", "armature.001", "root", "scene", "rl_boneroot", "rootnode_0"};
    return std::find(std::begin(roots), std::end(roots), lower) != std::end(roots);
}

Model::Impl::ClipBinding* Model::Impl::clipBinding(const Impl* clip) {
    if (!clip) return nullptr;
    auto found = clipBindings.find(clip);
    // A binding made before the clip had its channels is made again.
    if (found != clipBindings.end() && found->second.map.size() == clip->channels.size()) return &found->second;
    ClipBinding binding;
    const size_t count = clip->channels.size();
    binding.map.assign(count, -1);
    binding.movesRoot.assign(count, 0);
    binding.keyHint.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const Channel& channel = clip->channels[i];
        if (!sortedTimes(channel.times)) binding.keyHint[i] = kUnsortedKeys;
        const int node = channel.node;
        const bool named = node >= 0 && static_cast<size_t>(node) < clip->nodeNames.size();
        if (named) binding.movesRoot[i] = isRootNodeName(clip->nodeNames[static_cast<size_t>(node)]) ? 1 : 0;
        if (clip == this) {
            binding.map[i] = node;
            continue;
        }
        if (!named) continue;
        const auto byName = nodeIndexByName.find(clip->nodeNames[static_cast<size_t>(node)]);
        if (byName != nodeIndexByName.end()) binding.map[i] = byName->second;
    }
    return &clipBindings.insert_or_assign(clip, std::move(binding)).first->second;
}

const std::vector<int>& Model::Impl::channelMap(const Impl* clip) {
    static const std::vector<int> none;
    const ClipBinding* binding = clipBinding(clip);
    return binding ? binding->map : none;
}

void sampleAnimation(Model::Impl& mesh, const Model::Impl& clip, float time, std::vector<Node>& pose, bool inPlace) {
    Model::Impl::ClipBinding* binding = mesh.clipBinding(&clip);
    if (!binding) return;
    const size_t channels = std::min(clip.channels.size(), binding->map.size());
    for (size_t i = 0; i < channels; ++i) {
        const int n = binding->map[i];
        if (n < 0 || static_cast<size_t>(n) >= pose.size()) continue;
        if (inPlace && binding->movesRoot[i]) continue;
        const Channel& channel = clip.channels[i];
        const glm::vec4 v = channelValue(channel, time, &binding->keyHint[i]);
        Node& node = pose[static_cast<size_t>(n)];
        node.hasMatrix = false;
        switch (channel.path) {
        case kPathTranslation: node.translation = glm::vec3(v); break;
        case kPathRotation: {
            const float length = glm::length(v);
            node.rotation = length > 0.0f ? asQuat(v / length) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        }
        case kPathScale: node.scale = glm::vec3(v); break;
        default: break;
        }
    }
}

void computePose(Model::Impl& mesh, std::vector<glm::mat4>& out, const std::vector<AnimLayer>& layers) {
    // Kept between poses (every drawn model is posed every frame), so a pose
    // allocates nothing once they have grown to the largest skeleton.
    thread_local std::vector<Node> pose;
    thread_local std::vector<Node> sample;
    restPose(mesh.nodes, pose);
    float total = 0.0f;
    for (const AnimLayer& layer : layers) {
        if (!layer.clip || !(layer.weight > 0.0f)) continue;
        const Model::Impl& clip = layer.clip->impl();
        if (!clip.ready || clip.channels.empty()) continue;
        if (total <= 0.0f) {
            sampleAnimation(mesh, clip, layer.time, pose, layer.inPlace);
            total = layer.weight;
            continue;
        }
        restPose(mesh.nodes, sample);
        sampleAnimation(mesh, clip, layer.time, sample, layer.inPlace);
        mixInto(pose, sample, layer.weight / (layer.weight + total));
        total += layer.weight;
    }
    worldMatrices(pose, mesh.nodeOrder, out);
}

glm::mat4 localMatrix(const Node& node) {
    if (node.hasMatrix) return node.matrix;
    // translate * rotate * scale, written out: the same products without the zero terms.
    glm::mat4 m = glm::mat4_cast(node.rotation);
    m[0] *= node.scale.x;
    m[1] *= node.scale.y;
    m[2] *= node.scale.z;
    m[3] = glm::vec4(node.translation, 1.0f);
    return m;
}

void worldMatrices(const std::vector<Node>& nodes, const std::vector<int>& order, std::vector<glm::mat4>& out) {
    out.assign(nodes.size(), glm::mat4(1.0f));
    for (const int b : order) {
        if (b < 0 || static_cast<size_t>(b) >= nodes.size()) continue;
        const Node& node = nodes[static_cast<size_t>(b)];
        const glm::mat4 local = localMatrix(node);
        const int parent = node.parent;
        out[static_cast<size_t>(b)] =
            parent >= 0 && static_cast<size_t>(parent) < nodes.size() ? out[static_cast<size_t>(parent)] * local : local;
    }
}

std::vector<glm::mat4> worldMatrices(const std::vector<Node>& nodes, const std::vector<int>& order) {
    std::vector<glm::mat4> out;
    worldMatrices(nodes, order, out);
    return out;
}

}  // namespace gfx
