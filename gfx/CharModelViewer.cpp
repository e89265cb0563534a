// The character viewer: under OpenGL its own load, upload, pose and small
// program drawn from a draw-list callback; under Vulkan the shared model
// cache and a scene of its own.
#include "gfx/CharModelViewer.h"

#include "config/Log.h"
#include "gfx/AssetLoadStep.h"
#include "gfx/GlLoad.h"
#include "gfx/ModelCache.h"
#include "gfx/SceneGl.h"
#include "gfx/SceneShaders.h"
#include "vulkan/Vkr.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace charmodel {

namespace {

// Control starts in setModel, which stores path and scale and drops whatever belonged to the
// earlier path; ready and draw then push the load forward a step per call. Under OpenGL, draw only
// queues a callback: the posing and the GL calls happen later in drawSkinned, when ImGui's draw
// data is rendered, so the state behind a viewer must still exist then. The camera, placement and
// clock helpers serve both render paths, while the program and joint buffer are shared by all
// OpenGL viewers. The program is built by the first load that finishes with something to draw.
constexpr int kMaxJoints = 100;
// Used by the OpenGL uniform and the Vulkan scene alike, so a change here shows on both paths.
constexpr glm::vec3 kLight(0.37139067f, 0.557086f, 0.74278134f);  // normalise(2, 3, 4)

// The enumerators index both kUniformNames and ViewerGl::loc, so names and enumerators must stay
// in the same order, with kUniformCount last.
enum Uniform { uVP, uModel, uJoints, uSkinned, uColor, uHasTex, uTex, uLight, uMask, uCutoff, kUniformCount };
constexpr const char* kUniformNames[kUniformCount] = {"uVP",    "uModel", "uJoints", "uSkinned", "uColor",
                                                      "uHasTex", "uTex",  "uLight",  "uMask",    "uCutoff"};

struct ViewerGl {
    GLuint program = 0;
    GLint loc[kUniformCount] = {};
    // Scratch space that each drawSkinned call refills and uploads; nothing in it carries over
    // from one viewer to the next.
    std::array<glm::mat4, kMaxJoints> joints;
};

ViewerGl& viewerGl() {
    static ViewerGl state;
    return state;
}

// Cubic channels store in-tangent, value and out-tangent for each key, hence 3 * key + 1. Key 2 of
// a cubic channel with 3 components is element 7 and reads floats 21 to 23. Component counts other
// than 3 or 4, and keys past the end of the values, give zeros.
glm::vec4 keyValue(const Channel& channel, size_t key) {
    const size_t element = channel.interpolation == gfx::kInterpolationCubic ? 3 * key + 1 : key;
    const size_t components = channel.components == 4 ? 4 : channel.components == 3 ? 3 : 0;
    const size_t at = element * components;
    if (components == 0 || at + components > channel.values.size()) return glm::vec4(0.0f);
    const float* v = channel.values.data() + at;
    return {v[0], v[1], v[2], components == 4 ? v[3] : 0.0f};
}

// A zero quaternion has no direction to normalise, so it becomes the identity instead of a
// division by zero.
glm::vec4 normalisedRotation(glm::vec4 q) {
    const float length = glm::length(q);
    return length > 0.0f ? q / length : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Times outside the keys hold the first or last key. Cubic channels are blended linearly between
// their key values, without the tangents.
glm::vec4 sampleChannel(const Channel& channel, float t) {
    const std::vector<float>& times = channel.times;
    const size_t keys = times.size();
    const bool rotation = channel.path == gfx::kPathRotation;
    glm::vec4 value;
    // Must come before front() and back(), which are undefined on an empty vector.
    if (keys == 0) return glm::vec4(0.0f);
    if (t <= times.front() || keys == 1) {
        value = keyValue(channel, 0);
    } else if (t >= times.back()) {
        value = keyValue(channel, keys - 1);
    } else {
        // upper_bound finds the first key later than t. With keys at 0, 1 and 2 and t = 1.25, next
        // is 2, i is 1 and f becomes 0.25. The min keeps i + 1 a valid key.
        const size_t next = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
        const size_t i = std::min(next, keys - 1) - 1;
        const float span = times[i + 1] - times[i];
        // Step channels, and two keys at the same time, use f = 0 and so hold the earlier key; the
        // span test also prevents a division by zero.
        const float f = span > 0.0f && channel.interpolation != gfx::kInterpolationStep ? (t - times[i]) / span : 0.0f;
        const glm::vec4 a = keyValue(channel, i);
        glm::vec4 b = keyValue(channel, i + 1);
        if (!rotation) return a * (1.0f - f) + b * f;
        float d = glm::dot(a, b);
        // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
        if (d < 0.0f) {
            b = -b;
            d = -d;
        }
        // For nearly equal rotations sin(theta) approaches zero, and rounding could push d above
        // 1, where acos has no result. A linear blend, normalised at the end, is close enough.
        if (d > 0.9999999f) {
            value = a * (1.0f - f) + b * f;
        } else {
            // Spherical interpolation: with d = 0.5 theta is 60 degrees, and f = 0.5 weights both
            // keys by sin 30 / sin 60, about 0.577.
            const float theta = std::acos(d);
            const float s = std::sin(theta);
            value = (std::sin((1.0f - f) * theta) * a + std::sin(f * theta) * b) / s;
        }
    }
    return rotation ? normalisedRotation(value) : value;
}

// A node with its own matrix ignores t, r and s, so animation channels aimed at it have no effect.
// Otherwise scale applies first, then rotation, then translation.
glm::mat4 localMatrix(const Node& node, const glm::vec3& t, const glm::vec4& r, const glm::vec3& s) {
    if (node.hasMatrix) return glm::make_mat4(node.matrix.data());
    // glm's quaternion constructor takes w first, while the vector holds x, y, z, w.
    const glm::quat q(r.w, r.x, r.y, r.z);
    return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s);
}

}  // namespace

// ---- The program

bool buildProgram() {
    ViewerGl& g = viewerGl();
    if (g.program) return true;
    if (!glReady()) return false;
    const GLuint program = gfx::buildGlProgram(gfx::kViewerVertexShader, gfx::kViewerFragmentShader, true);
    if (!program) return false;
    // Stored only after a successful build, so a failed one leaves 0 and the next call tries
    // again.
    g.program = program;
    // A uniform the linked program lacks gets location -1, which the glUniform calls silently
    // ignore.
    for (int i = 0; i < kUniformCount; ++i) g.loc[i] = glGetUniformLocation(program, kUniformNames[i]);
    return true;
}

void shutdownGl() {
    ViewerGl& g = viewerGl();
    if (g.program && glReady()) glDeleteProgram(g.program);
    // Reset even when GL is gone, so that a later buildProgram starts afresh instead of trusting a
    // dead handle.
    g = ViewerGl{};
}

// ---- Camera, placement, time

glm::mat4 viewerProjection(ImVec2 rectMin, ImVec2 rectMax) {
    // The lower limits keep an empty or inverted rectangle from dividing by zero; 400 by 800
    // pixels gives 0.5.
    const float aspect = std::max((rectMax.x - rectMin.x) / std::max(rectMax.y - rectMin.y, 1.0f), 0.1f);
    // 20 degrees in radians, half of a 40 degree vertical field of view.
    const float tangent = std::tan(0.34906584f);
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f / (tangent * aspect);
    p[1][1] = 1.0f / tangent;
    // Depth terms for near plane 0.1 and far plane 100 in OpenGL's -1 to 1 range: -(100.1 / 99.9)
    // here and -(20 / 99.9) in p[3][2]. Changing a plane means changing both.
    p[2][2] = -1.002002f;
    p[2][3] = -1.0f;
    p[3][2] = -0.2002002f;
    return p;
}

glm::mat4 viewerView() { return glm::lookAt(glm::vec3(0.0f, 0.9f, 3.2f), glm::vec3(0.0f, 0.8f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f)); }

glm::mat4 viewerModelMatrix(const float scale[3]) {
    // Each glm call multiplies on the right, so vertices are scaled first, then turned 0.2 radians
    // about y, then lowered.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.2f, 0.0f));
    m = glm::rotate(m, 0.2f, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::scale(m, glm::vec3(scale[0], scale[1], scale[2]));
}

float viewerAnimationTime(float animationLength) {
    // Written as a negation so that NaN ends here too, along with zero and negative lengths.
    if (!(animationLength > 0.0f)) return 0.0f;
    // The remainder is taken in double before narrowing; clock 7.5 with length 2 gives 1.5.
    return static_cast<float>(std::fmod(gfx::sceneClock(), static_cast<double>(animationLength)));
}

// ---- Pose

void sampleAnimation(const std::vector<Node>& nodes, const std::vector<int32_t>& nodeOrder,
                     const std::vector<Channel>& channels, float t, std::vector<glm::mat4>& out) {
    const size_t count = nodes.size();
    // Kept between frames: the viewer poses once a frame and should not allocate to do it.
    static thread_local std::vector<glm::vec3> translation, scale;
    static thread_local std::vector<glm::vec4> rotation;
    // The buffers may still hold another model's pose; the loop below overwrites every entry with
    // the rest pose, which channels then replace in part.
    translation.resize(count);
    scale.resize(count);
    rotation.resize(count);
    for (size_t n = 0; n < count; ++n) {
        translation[n] = glm::make_vec3(nodes[n].translation.data());
        rotation[n] = glm::make_vec4(nodes[n].rotation.data());
        scale[n] = glm::make_vec3(nodes[n].scale.data());
    }
    for (const Channel& channel : channels) {
        if (channel.node < 0 || static_cast<size_t>(channel.node) >= count) continue;
        const size_t n = static_cast<size_t>(channel.node);
        const glm::vec4 v = sampleChannel(channel, t);
        switch (channel.path) {
        case gfx::kPathTranslation: translation[n] = glm::vec3(v); break;
        case gfx::kPathRotation: rotation[n] = v; break;
        case gfx::kPathScale: scale[n] = glm::vec3(v); break;
        default: break;
        }
    }
    out.assign(count, glm::mat4(1.0f));
    // Relies on parents coming first, since each node multiplies its parent's finished matrix.
    // Nodes absent from the order keep the identity.
    for (const int32_t b : nodeOrder) {
        if (b < 0 || static_cast<size_t>(b) >= count) continue;
        const size_t n = static_cast<size_t>(b);
        const glm::mat4 local = localMatrix(nodes[n], translation[n], rotation[n], scale[n]);
        const int32_t parent = nodes[n].parent;
        out[n] = parent >= 0 && static_cast<size_t>(parent) < count ? out[static_cast<size_t>(parent)] * local : local;
    }
}

// ---- OpenGL objects

void uploadGl(Viewer::Impl& v, CpuModel&& model) {
    gfx::uploadGlMesh(model.vertices, model.indices, v.vertexArray, v.vertexBuffer, v.indexBuffer);
    // The list must start empty, because DrawItem::image indexes it directly.
    for (const Image& image : model.images) v.textures.push_back(gfx::uploadGlTexture(image));
    v.draws = std::move(model.draws);
    v.nodes = std::move(model.nodes);
    v.nodeOrder = std::move(model.nodeOrder);
    v.joints = std::move(model.joints);
    v.inverseBinds = std::move(model.inverseBinds);
    v.channels = std::move(model.channels);
    v.animationLength = model.animationLength;
    v.loaded = true;
}

void releaseGl(Viewer::Impl& v) {
    gfx::releaseGlMesh(v.vertexArray, v.vertexBuffer, v.indexBuffer, v.textures);
    // A callback already queued checks this flag and then draws nothing.
    v.loaded = false;
}

// ---- Loading

void Viewer::Impl::poll() {
    if (loaded || failed || path.empty() || !glReady()) return;
    // The load lambda captures nothing, so it does not depend on this viewer; the second one
    // captures this and makes GL calls. A model without draw items, or a failed program build, is
    // reported as false.
    gfx::pollAssetLoad(path, load, loadPending, loadTicket, failed,
                       [](const std::string& local, const std::string& root) { return buildCpuModel(local, root); },
                       [this](CpuModel&& model) {
                           if (!model.ok || !buildProgram()) return false;
                           uploadGl(*this, std::move(model));
                           return true;
                       });
}

// ---- The viewer

Viewer::Viewer() : impl_(std::make_unique<Impl>()) {}

Viewer::~Viewer() {
    gfx::dropLoad(impl_->load, impl_->loadPending, impl_->loadTicket);
    releaseGl(*impl_);
}

void Viewer::setModel(const std::string& path, float scaleX, float scaleY, float scaleZ) {
    Impl& v = *impl_;
    v.scale[0] = scaleX;
    v.scale[1] = scaleY;
    v.scale[2] = scaleZ;
    // Repeated calls with one path only update the scale, and a path that failed is not tried
    // again.
    if (path == v.path) return;
    gfx::dropLoad(v.load, v.loadPending, v.loadTicket);
    releaseGl(v);
    v.gfxModel.reset();
    v.failed = false;
    v.path = path;
}

bool Viewer::ready() {
    Impl& v = *impl_;
    if (vkr::active()) {
        // Asked again on each call until the cache hands out a model.
        if (!v.gfxModel && !v.path.empty()) v.gfxModel = gfx::getModel(v.path);
        return v.gfxModel && v.gfxModel->ready();
    }
    v.poll();
    return v.loaded;
}

void Viewer::draw(ImDrawList* drawList, ImVec2 min, ImVec2 max) {
    Impl& v = *impl_;
    if (!drawList) return;
    if (vkr::active()) {
        if (!v.gfxModel && !v.path.empty()) v.gfxModel = gfx::getModel(v.path);
        if (!v.gfxModel || !v.gfxModel->ready()) return;
    } else {
        v.poll();
        if (!v.loaded) return;
    }
    // Kept in the state because the callback runs after draw has returned.
    v.rectMin = min;
    v.rectMax = max;
    if (vkr::active()) {
        v.drawScene(drawList);
        return;
    }
    // The list holds a bare pointer, so the viewer must outlive the rendering of this draw list.
    drawList->AddCallback(drawCallback, &v);
    // Makes ImGui's backend set its own render state again after the callback has changed program,
    // vertex array and texture.
    drawList->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void Viewer::Impl::drawScene(ImDrawList* drawList) {
    gfx::SceneSetup setup;
    setup.view = viewerView();
    setup.projection = viewerProjection(rectMin, rectMax);
    setup.ambient = glm::vec3(1.2f);
    setup.lights = {gfx::DirLight{kLight, glm::vec3(2.0f)}};
    gfx::beginScene(scene, setup, rectMin, rectMax);
    const float time = viewerAnimationTime(gfxModel->animationLength());
    gfx::drawModel(scene, gfxModel, viewerModelMatrix(scale), {gfx::AnimLayer{gfxModel.get(), time, 1.0f, false}},
                   glm::vec4(1.0f), glm::vec3(0.0f));
    gfx::endScene(scene, drawList);
}

// ---- Drawing (OpenGL)

void drawCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    if (cmd && cmd->UserCallbackData) drawSkinned(*static_cast<Viewer::Impl*>(cmd->UserCallbackData), cmd);
}

void drawSkinned(Viewer::Impl& v, const ImDrawCmd* cmd) {
    ViewerGl& g = viewerGl();
    const ImDrawData* dd = ImGui::GetDrawData();
    // Checked again because setModel may have released the model between draw and this callback.
    if (!v.loaded || !g.program || !dd) return;
    if (!gfx::beginDepthDraw(*dd, v.rectMin, v.rectMax, cmd, GL_LESS)) return;

    const glm::mat4 vp = viewerProjection(v.rectMin, v.rectMax) * viewerView();
    // Must precede the joint matrices, which are built from these node matrices.
    sampleAnimation(v.nodes, v.nodeOrder, v.channels, viewerAnimationTime(v.animationLength), v.nodeMatrices);
    gfx::fillJointMatrices(v.joints, v.nodeMatrices, v.inverseBinds, g.joints.data(), g.joints.size());

    glUseProgram(g.program);
    glUniformMatrix4fv(g.loc[uVP], 1, GL_FALSE, glm::value_ptr(vp));
    glUniformMatrix4fv(g.loc[uJoints], kMaxJoints, GL_FALSE, glm::value_ptr(g.joints[0]));
    glUniform3fv(g.loc[uLight], 1, glm::value_ptr(kLight));
    glUniform1i(g.loc[uTex], 0);
    glActiveTexture(GL_TEXTURE0);
    // A sampler object left on unit 0 would override the texture's own filter and wrap settings.
    glBindSampler(0, 0);
    glBindVertexArray(v.vertexArray);
    const glm::mat4 model = viewerModelMatrix(v.scale);
    for (const DrawItem& item : v.draws) {
        // A mesh marked skinned in a file without joints is drawn as it stands.
        const bool skinned = item.skinned && !v.joints.empty();
        // Skinned items take the placement alone, since the joint matrices already carry the node
        // transforms; multiplying by the mesh's node would move them twice.
        const glm::mat4 matrix = skinned || item.node < 0 || static_cast<size_t>(item.node) >= v.nodeMatrices.size()
                                     ? model
                                     : model * v.nodeMatrices[static_cast<size_t>(item.node)];
        glUniformMatrix4fv(g.loc[uModel], 1, GL_FALSE, glm::value_ptr(matrix));
        glUniform1i(g.loc[uSkinned], skinned ? 1 : 0);
        glUniform4fv(g.loc[uColor], 1, item.colour.data());
        const GLuint texture = item.image >= 0 && static_cast<size_t>(item.image) < v.textures.size()
                                   ? v.textures[static_cast<size_t>(item.image)]
                                   : 0;
        glUniform1i(g.loc[uHasTex], texture ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(g.loc[uMask], item.mask ? 1 : 0);
        glUniform1f(g.loc[uCutoff], item.cutoff);
        // glDrawElements expects a byte offset: firstIndex 300 becomes 1200, at 4 bytes an index.
        if (item.indexCount > 0 && item.firstIndex >= 0)
            glDrawElements(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(item.firstIndex) * 4u));
    }
    glBindVertexArray(0);
    // The interface drawn after this in the list must not be depth tested.
    glDisable(GL_DEPTH_TEST);
}

}  // namespace charmodel
