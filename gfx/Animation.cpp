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

inline glm::vec4 channelValue(const Channel& channel, float time) {
    const std::vector<float>& t = channel.times;
    const size_t keys = t.size();
    if (keys == 0) return glm::vec4(0.0f);
    if (time <= t.front() || keys == 1) return keyValue(channel, 0);
    if (time >= t.back()) return keyValue(channel, keys - 1);
    const size_t k1 = firstKeyAfter(t, time);
    if (k1 == 0 || k1 >= keys) return keyValue(channel, keys - 1);  // only a NaN time gets here
    const size_t k0 = k1 - 1;
    const float span = t[k1] - t[k0];
    const float s = channel.interpolation == kInterpolationStep || span <= 0.0f ? 0.0f : (time - t[k0]) / span;
    const glm::vec4 a = keyValue(channel, k0);
    const glm::vec4 b = keyValue(channel, k1);
    if (channel.path == kPathRotation) return slerpKeys(a, b, s);
    return a * (1.0f - s) + b * s;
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

glm::vec4 sampleChannel(const Channel& channel, float time) { return channelValue(channel, time); }

bool isRootNodeName(std::string_view name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 6 && lower.find("rigroot") != std::string::npos) return true;
    static const char* const roots[] = {"bear_animated", "armature", "armature.001", "root", "scene", "rl_boneroot", "rootnode_0"};
    return std::find(std::begin(roots), std::end(roots), lower) != std::end(roots);
}

const std::vector<int>& Model::Impl::channelMap(const Impl* clip) {
    static const std::vector<int> none;
    if (!clip) return none;
    auto found = channelMaps.find(clip);
    // A map made before the clip had its channels is made again.
    if (found != channelMaps.end() && found->second.size() == clip->channels.size()) return found->second;
    std::vector<int> map(clip->channels.size(), -1);
    for (size_t i = 0; i < clip->channels.size(); ++i) {
        const int node = clip->channels[i].node;
        if (clip == this) {
            map[i] = node;
            continue;
        }
        if (node < 0 || static_cast<size_t>(node) >= clip->nodeNames.size()) continue;
        const auto byName = nodeIndexByName.find(clip->nodeNames[static_cast<size_t>(node)]);
        if (byName != nodeIndexByName.end()) map[i] = byName->second;
    }
    return channelMaps.insert_or_assign(clip, std::move(map)).first->second;
}

void sampleAnimation(Model::Impl& mesh, const Model::Impl& clip, float time, std::vector<Node>& pose, bool inPlace) {
    const std::vector<int>& map = mesh.channelMap(&clip);
    for (size_t i = 0; i < clip.channels.size() && i < map.size(); ++i) {
        const int n = map[i];
        if (n < 0 || static_cast<size_t>(n) >= pose.size()) continue;
        const Channel& channel = clip.channels[i];
        if (inPlace && channel.node >= 0 && static_cast<size_t>(channel.node) < clip.nodeNames.size() &&
            isRootNodeName(clip.nodeNames[static_cast<size_t>(channel.node)]))
            continue;
        const glm::vec4 v = channelValue(channel, time);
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
    std::vector<Node> pose = mesh.nodes;
    std::vector<Node> sample;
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
        sample = mesh.nodes;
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
