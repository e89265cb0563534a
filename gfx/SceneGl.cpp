// The OpenGL scene renderer: one program for every model and quad, a depth
// program for the sun's shadow map, and the flush of a latched frame inside
// the UI back end's rendering.
//
// Index: [programs] building the programs and the unit quad; [flush] one
// frame: clip, shadow pass, opaque quads, models, blended quads; [shadow map];
// [textures] the upload of pictures.
#include "gfx/SceneGl.h"

#include "config/Log.h"
#include "gfx/CharModel.h"
#include "gfx/GlLoad.h"
#include "gfx/ScenePrimitive.h"
#include "gfx/SceneShaders.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace gfx {

namespace {

// uploadJoints sends this many matrices for each instance, whatever its skin needs. Joints beyond
// this number are left out by fillJointMatrices.
constexpr int kMaxJoints = 100;

// Uniform locations of the scene programs, by name (-1 where a program has none).
enum Uniform {
    // The order must match kUniformNames, because initGl pairs the two by index. A name added to
    // one list alone would shift the locations of those after it.
    uVP, uModel, uJoints, uSkinned, uColor, uHasTex, uTex, uMask, uCutoff, uAmbient, uHemiSky, uHemiGround,
    uLightDir, uLightCol, uLightCount, uPointPos, uPointCol, uPointCount, uTint, uUnlit, uAces, uExposure,
    uUvScale, uBlob, uFire, uSmoke, uTime, uEmissive, uEmisTex, uHasEmisTex, uEmisFactor, uCamPos, uLightVP,
    uShadow, uHasShadow, uReceiveShadow, kUniformCount
};
constexpr const char* kUniformNames[kUniformCount] = {
    "uVP", "uModel", "uJoints", "uSkinned", "uColor", "uHasTex", "uTex", "uMask", "uCutoff", "uAmbient",
    "uHemiSky", "uHemiGround", "uLightDir", "uLightCol", "uLightCount", "uPointPos", "uPointCol", "uPointCount",
    "uTint", "uUnlit", "uAces", "uExposure", "uUvScale", "uBlob", "uFire", "uSmoke", "uTime", "uEmissive",
    "uEmisTex", "uHasEmisTex", "uEmisFactor", "uCamPos", "uLightVP", "uShadow", "uHasShadow", "uReceiveShadow"};

// The OpenGL objects and flush state shared by all scenes. It belongs to one context, and
// shutdownGl sets it back to these defaults.
struct GlState {
    GLuint program = 0;  // the material
    GLint loc[kUniformCount] = {};
    GLuint effectProgram = 0;
    // Each linked program has its own locations, so the effects need a second table. OpenGL
    // ignores a set to location -1, which lets both programs share one list of names.
    GLint effectLoc[kUniformCount] = {};
    // The effects' program has been drawn with once in the state they are drawn in.
    bool effectsWarm = false;
    // drawQuadGl compares against this to avoid needless switches. Code that changes the program
    // during the quad passes must update it too, or uniforms would be sent to the wrong program.
    GLuint inUse = 0;  // the program of the flush under way
    GLuint shadowProgram = 0;
    GLint shadowVP = -1, shadowModel = -1, shadowJoints = -1, shadowSkinned = -1;
    GLuint quadArray = 0, quadBuffer = 0;
    GLuint shadowFramebuffer = 0, shadowTexture = 0;
    // Side of the finished map in texels; 0 while there is none.
    int shadowSide = 0;
    glm::mat4 lightMatrix{1.0f};
    bool shadowPassRan = false;  // in the flush under way
    // Starts at a number that no frame from 0 upwards equals, so the first attempt is not held
    // back.
    int lastAttemptFrame = -2;
    // The joints of one instance, padded with identity so that no instance
    // ever sees another's matrices.
    std::array<glm::mat4, kMaxJoints> joints;
};

GlState& gl() {
    static GlState state;
    return state;
}

bool gShadowMapAllowed = true;

// ---- [programs] ----

GLuint linkProgram(GLuint vertex, GLuint fragment, bool logFailure) {
    // Takes over both shaders and returns the program, or 0 after deleting it. The caller must not
    // use or delete the shaders afterwards.
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // An attached shader is only marked for deletion and goes with its program, so this can be
    // done before the result of the link is known.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    if (logFailure) {
        char log[1024] = {};
        GLsizei length = 0;
        glGetProgramInfoLog(program, sizeof log, &length, log);
        logShaderProblemOnce("3D-Shader-Link-Fehler: " + std::string(log, static_cast<size_t>(std::max(length, 0))));
    }
    glDeleteProgram(program);
    return 0;
}

void buildShadowProgram(GlState& g) {
    // Failure here is not fatal and a failed link is not logged: shadowProgram stays 0, and
    // flushSceneGl then draws blob shadows in place of the map. It shares the scene's vertex
    // shader, so models take the same shape in both passes.
    g.shadowProgram = buildGlProgram(kSceneVertexShader, kShadowFragmentShader, false);
    if (!g.shadowProgram) return;
    g.shadowVP = glGetUniformLocation(g.shadowProgram, "uVP");
    g.shadowModel = glGetUniformLocation(g.shadowProgram, "uModel");
    g.shadowJoints = glGetUniformLocation(g.shadowProgram, "uJoints");
    g.shadowSkinned = glGetUniformLocation(g.shadowProgram, "uSkinned");
}

void buildUnitQuad(GlState& g) {
    // Corners counter-clockwise from the bottom left; v = 0 is the top edge.
    const float vertices[4][16] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    // A row has 16 floats to match bindVertexLayout: position, normal and texture coordinates. The
    // last eight are zero by initialisation and go unused, as placeQuad turns skinning off.
    glGenVertexArrays(1, &g.quadArray);
    glBindVertexArray(g.quadArray);
    glGenBuffers(1, &g.quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, g.quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // The attribute pointers are recorded in the bound vertex array and refer to the buffer bound
    // at this moment, so both must be bound before this call.
    bindVertexLayout();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The location must belong to the program in use. The array in GlState is scratch space,
// overwritten for each instance and sent whole, so a short skin does not inherit joints from the
// instance before.
void uploadJoints(const ModelDraw& draw, GLint location) {
    GlState& g = gl();
    const Model::Impl& m = draw.model->impl();
    fillJointMatrices(m.skinJoints, draw.nodeMatrices, m.inverseBindMatrices, g.joints.data(), g.joints.size());
    glUniformMatrix4fv(location, kMaxJoints, GL_FALSE, glm::value_ptr(g.joints[0]));
}

// 0 means no texture: for an index of -1 or out of range, and for a picture whose upload failed,
// since its slot holds 0. Callers then turn texturing off.
GLuint modelTexture(const Model::Impl& m, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < m.glTextures.size() ? m.glTextures[static_cast<size_t>(index)] : 0;
}

// A model without vertices is ready but has no vertex array, so it is passed over.
bool drawable(const ModelDraw& draw) { return draw.model && draw.model->impl().ready && draw.model->impl().vertexArray; }

// UI pixels to framebuffer pixels, origin bottom-left.
struct PixelRect {
    GLint x, y;
    GLsizei w, h;
};
PixelRect toFramebuffer(const ImDrawData& dd, float x0, float y0, float x1, float y1) {
    // OpenGL counts rows from the bottom, so the rectangle's lower edge y1 gives its y. On a
    // display 600 high at scale 2, y from 100 to 300 becomes y = 1200 - 600 = 600 with height 400.
    const ImVec2 p = dd.DisplayPos, s = dd.DisplaySize, f = dd.FramebufferScale;
    return {static_cast<GLint>((x0 - p.x) * f.x), static_cast<GLint>(s.y * f.y - (y1 - p.y) * f.y),
            static_cast<GLsizei>((x1 - x0) * f.x), static_cast<GLsizei>((y1 - y0) * f.y)};
}

// Draws the latched models' depth as seen from the sun into the map made by createShadowMap, whose
// side must already be set. It runs in the middle of a flush, so it notes the framebuffer and
// viewport and puts them back at the end.
void shadowPass(const Scene::Impl& s) {
    GlState& g = gl();
    GLint framebuffer = 0;
    GLint viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    shadowMatrix(g.lightMatrix, s.renderSetup, g.shadowSide);

    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFramebuffer);
    glViewport(0, 0, g.shadowSide, g.shadowSide);
    // The scissor still holds the UI's clip box, which would cut both the clear and the drawing in
    // the map.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    // glClear leaves depth alone while depth writes are off, so the mask must be on before it.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, so that lit surfaces do not shadow
    // themselves in stripes through rounding.
    glPolygonOffset(1.8f, 4.0f);
    glClear(GL_DEPTH_BUFFER_BIT);

    glUseProgram(g.shadowProgram);
    // The shared vertex shader's uVP receives the light's matrix here instead of the camera's.
    glUniformMatrix4fv(g.shadowVP, 1, GL_FALSE, glm::value_ptr(g.lightMatrix));
    for (const ModelDraw& draw : s.renderModels) {
        if (!drawable(draw)) continue;
        const Model::Impl& m = draw.model->impl();
        uploadJoints(draw, g.shadowJoints);
        glBindVertexArray(m.vertexArray);
        for (const Primitive& p : m.primitives) {
            const bool skinned = skinnedPrimitive(m, p);
            const glm::mat4 matrix = primitiveMatrix(draw, p, skinned);
            glUniformMatrix4fv(g.shadowModel, 1, GL_FALSE, glm::value_ptr(matrix));
            glUniform1i(g.shadowSkinned, skinned ? 1 : 0);
            // Indices have four bytes and the offset is in bytes: a primitive starting at index 30
            // begins at byte 120 of the index buffer.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(p.firstIndex) * 4u));
        }
    }

    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // glScissor's box was not touched, so switching the test on again brings back the clip set by
    // beginDepthDraw. The depth function likewise returns to the flush's own.
    glEnable(GL_SCISSOR_TEST);
    glDepthFunc(GL_LEQUAL);
}

void drawModels(const Scene::Impl& s) {
    // Expects the material program in use and setFrameUniforms done. It sets what differs per
    // instance and per primitive, while the uniforms shared with quads are put back by
    // flushSceneGl beforehand.
    GlState& g = gl();
    const GLint* loc = g.loc;
    for (const ModelDraw& draw : s.renderModels) {
        if (!drawable(draw)) continue;
        const Model::Impl& m = draw.model->impl();
        uploadJoints(draw, loc[uJoints]);
        glUniform4fv(loc[uTint], 1, glm::value_ptr(draw.tint));
        glUniform3fv(loc[uEmissive], 1, glm::value_ptr(draw.emissive));
        // An opaque quad drawn earlier may have left this at 1.
        glUniform1i(loc[uUnlit], 0);
        glBindVertexArray(m.vertexArray);
        // A tint such as (0, 0, 0, 1) counts as dark: the material's emissive texture and factor
        // are then sent as none, while draw.emissive still goes out as queued.
        const bool dark = draw.tint.r + draw.tint.g + draw.tint.b < 0.001f;
        for (const Primitive& p : m.primitives) {
            const bool skinned = skinnedPrimitive(m, p);
            const glm::mat4 matrix = primitiveMatrix(draw, p, skinned);
            glUniformMatrix4fv(loc[uModel], 1, GL_FALSE, glm::value_ptr(matrix));
            glUniform1i(loc[uSkinned], skinned ? 1 : 0);
            glUniform4fv(loc[uColor], 1, glm::value_ptr(p.baseColor));
            const GLuint base = modelTexture(m, p.baseTexture);
            const GLuint emissive = dark ? 0 : modelTexture(m, p.emissiveTexture);
            const glm::vec3 emissiveFactor = dark ? glm::vec3(0.0f) : p.emissiveFactor;
            glUniform1i(loc[uHasTex], base ? 1 : 0);
            glUniform3fv(loc[uEmisFactor], 1, glm::value_ptr(emissiveFactor));
            glUniform1i(loc[uHasEmisTex], emissive ? 1 : 0);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, emissive);
            // Unit 0 comes second so that it stays the active one, which materialUniforms relies
            // on when it binds a quad's texture.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, base);
            glUniform1i(loc[uMask], p.alphaMask ? 1 : 0);
            glUniform1f(loc[uCutoff], p.alphaCutoff);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(p.firstIndex) * 4u));
        }
    }
}

}  // namespace

bool initGl() {
    GlState& g = gl();
    // g.program is set only after both programs were built, so a value other than 0 stands for
    // both.
    if (g.program) return true;
    if (!glEntryPointsLoaded()) return false;
    // A program that failed to build is tried again at most once per frame:
    // scenes ask for it with every quad they queue.
    const int frame = currentUiFrame();
    // A negative frame number is not held back, so each call may then try again.
    if (frame >= 0 && frame == g.lastAttemptFrame) return false;
    g.lastAttemptFrame = frame;

    const GLuint program = buildGlProgram(kSceneVertexShader, kSceneFragmentShader, true);
    if (!program) return false;
    const GLuint effects = buildGlProgram(kSceneVertexShader, kEffectFragmentShader, true);
    if (!effects) {
        // The material program is given up as well; otherwise the next attempt would build a
        // second one and lose this name.
        glDeleteProgram(program);
        return false;
    }
    g.program = program;
    g.effectProgram = effects;
    for (int i = 0; i < kUniformCount; ++i) {
        g.loc[i] = glGetUniformLocation(program, kUniformNames[i]);
        g.effectLoc[i] = glGetUniformLocation(effects, kUniformNames[i]);
    }
    if (!g.shadowProgram) buildShadowProgram(g);
    if (!g.quadArray) buildUnitQuad(g);
    return true;
}

uint32_t buildGlProgram(const char* vertexSource, const char* fragmentSource, bool logLinkFailure) {
    // Both shaders are compiled before either result is checked, so a single attempt covers the
    // problems of both. On success linkProgram takes them over.
    const GLuint vertex = charmodel::compileShader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = charmodel::compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return 0;
    }
    return linkProgram(vertex, fragment, logLinkFailure);
}

void bindVertexLayout() {
    // A vertex takes 64 bytes. The offsets are running sums of the sizes at four bytes a float: 3
    // floats end at 12, 3 more at 24, 2 at 32, 4 at 48 and the last 4 at 64. Vertex data for
    // models and quads must keep this order.
    constexpr GLsizei stride = 16 * sizeof(float);
    const GLint sizes[5] = {3, 3, 2, 4, 4};
    const uintptr_t offsets[5] = {0, 12, 24, 32, 48};
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsets[i]));
    }
}

void uploadGlMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices, unsigned int& vertexArray,
                  unsigned int& vertexBuffer, unsigned int& indexBuffer) {
    // Names already held in the three arguments are overwritten, not freed, so they should be 0 on
    // entry.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    bindVertexLayout();
    // The vertex array remembers its index buffer, so it is unbound first. Unbinding the index
    // buffer while the array was still bound would detach it, and glDrawElements would have no
    // indices.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void releaseGlMesh(unsigned int& vertexArray, unsigned int& vertexBuffer, unsigned int& indexBuffer,
                   std::vector<unsigned int>& textures) {
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    for (const unsigned int name : textures)
        if (name) glDeleteTextures(1, &name);
    // Zeroed through the references, so a second release finds nothing to delete.
    vertexArray = vertexBuffer = indexBuffer = 0;
    textures.clear();
}

void fillJointMatrices(const std::vector<int>& joints, const std::vector<glm::mat4>& nodeMatrices,
                       const std::vector<glm::mat4>& inverseBinds, glm::mat4* out, size_t slots) {
    // With joints {4, 7} and 100 slots, slot 0 gets node 4's matrix times inverse bind 0, slot 1
    // node 7's times inverse bind 1, and the other 98 become identity. Joints beyond the slots are
    // dropped.
    const size_t n = std::min(joints.size(), slots);
    for (size_t i = 0; i < n; ++i) {
        const int node = joints[i];
        // A joint that names no existing node is treated as standing at the origin, so bad indices
        // do not read outside the array.
        const glm::mat4 world = node >= 0 && static_cast<size_t>(node) < nodeMatrices.size()
                                    ? nodeMatrices[static_cast<size_t>(node)]
                                    : glm::mat4(1.0f);
        // The inverse bind acts first, taking a vertex from the bind pose into the joint's space,
        // and world then carries it to the posed place. A missing inverse bind counts as identity.
        out[i] = i < inverseBinds.size() ? world * inverseBinds[i] : world;
    }
    std::fill(out + n, out + slots, glm::mat4(1.0f));
}

uint32_t sceneProgram() { return gl().program; }

uint32_t shadowProgram() { return gl().shadowProgram; }

// Refers to shared state: the next flush changes it, and a flush without a shadow pass leaves
// identity.
const glm::mat4& currentLightMatrix() { return gl().lightMatrix; }

// ---- [flush] ----

bool beginDepthDraw(const ImDrawData& dd, ImVec2 rectMin, ImVec2 rectMax, const ImDrawCmd* cmd,
                    unsigned int depthFunc) {
    // Narrows the scene's rectangle to the command's clip box, both in UI pixels. A scene from x =
    // 0 to 800 under a clip from 200 to 900 is drawn from 200 to 800. False tells the caller to
    // draw nothing.
    float x0 = rectMin.x, y0 = rectMin.y, x1 = rectMax.x, y1 = rectMax.y;
    if (cmd) {
        x0 = std::max(x0, cmd->ClipRect.x);
        y0 = std::max(y0, cmd->ClipRect.y);
        x1 = std::min(x1, cmd->ClipRect.z);
        y1 = std::min(y1, cmd->ClipRect.w);
    }
    // Nothing visible: no pixel and no state may change.
    if (!(x0 < x1) || !(y0 < y1)) return false;

    // The viewport takes the whole rectangle and only the scissor takes the narrowed one, so a
    // partly covered scene is cut off rather than squeezed into the visible part.
    const PixelRect view = toFramebuffer(dd, rectMin.x, rectMin.y, rectMax.x, rectMax.y);
    const PixelRect clip = toFramebuffer(dd, x0, y0, x1, y1);
    glViewport(view.x, view.y, view.w, view.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.x, clip.y, clip.w, clip.h);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(depthFunc);
    // The scissor limits the clear as well, so depth outside the clip box is kept. Colour is not
    // cleared, and the UI drawn earlier stays visible behind the scene.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    return true;
}

void setFrameUniforms(const Scene::Impl& s) {
    // Sets the material program's uniforms for one flush; that program must be in use. lightMatrix
    // and shadowPassRan are read here, so the shadow pass has to be decided and drawn before.
    const GlState& g = gl();
    const GLint* loc = g.loc;
    const SceneSetup& setup = s.renderSetup;
    const glm::mat4 vp = setup.projection * setup.view;
    glUniformMatrix4fv(loc[uVP], 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(loc[uAmbient], 1, glm::value_ptr(setup.ambient));
    glUniform3fv(loc[uHemiSky], 1, glm::value_ptr(setup.hemiSky));
    glUniform3fv(loc[uHemiGround], 1, glm::value_ptr(setup.hemiGround));
    // Zeroed and sent at full length, so slots beyond the count hold no lights from an earlier
    // frame.
    glm::vec3 dirs[4] = {}, colours[4] = {};
    const size_t lights = std::min<size_t>(setup.lights.size(), 4);
    for (size_t i = 0; i < lights; ++i) {
        const glm::vec3 d = setup.lights[i].direction;
        // Normalising a zero vector would give NaN, so it is passed on as zero.
        dirs[i] = glm::dot(d, d) > 0.0f ? glm::normalize(d) : d;
        colours[i] = setup.lights[i].colour;
    }
    glUniform3fv(loc[uLightDir], 4, glm::value_ptr(dirs[0]));
    glUniform3fv(loc[uLightCol], 4, glm::value_ptr(colours[0]));
    glUniform1i(loc[uLightCount], static_cast<GLint>(lights));
    glm::vec4 pointPos[8] = {}, pointCol[8] = {};
    const size_t points = std::min<size_t>(setup.pointLights.size(), 8);
    for (size_t i = 0; i < points; ++i) {
        // The radius travels in w, which saves a uniform array of its own.
        pointPos[i] = glm::vec4(setup.pointLights[i].position, setup.pointLights[i].radius);
        pointCol[i] = glm::vec4(setup.pointLights[i].colour, 0.0f);
    }
    glUniform4fv(loc[uPointPos], 8, glm::value_ptr(pointPos[0]));
    glUniform4fv(loc[uPointCol], 8, glm::value_ptr(pointCol[0]));
    glUniform1i(loc[uPointCount], static_cast<GLint>(points));
    glUniform1i(loc[uAces], setup.aces ? 1 : 0);
    glUniform1f(loc[uExposure], setup.exposure);
    // The last column of the inverted view matrix is the camera's position in the world.
    const glm::vec3 camera(glm::inverse(setup.view)[3]);
    glUniform3fv(loc[uCamPos], 1, glm::value_ptr(camera));
    glUniformMatrix4fv(loc[uLightVP], 1, GL_FALSE, glm::value_ptr(g.lightMatrix));
    // Only a map drawn in this flush is sampled: one left from an earlier
    // frame would darken the scene through an identity light matrix.
    glUniform1i(loc[uHasShadow], setup.shadows && g.shadowTexture && g.shadowPassRan ? 1 : 0);
    glUniform1i(loc[uReceiveShadow], 1);
    // Samplers hold unit numbers, not texture names: 0 for the base texture, 1 for the emissive
    // one and 2 for the shadow map.
    glUniform1i(loc[uTex], 0);
    glUniform1i(loc[uEmisTex], 1);
    glUniform1i(loc[uShadow], 2);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
    // A sampler object left on the unit would override the map's own filtering and depth
    // comparison.
    glBindSampler(2, 0);
    glActiveTexture(GL_TEXTURE0);
}

namespace {

// Decides which program draws a quad, and with it which location table and uniforms drawQuadGl
// uses.
bool effectQuad(const QuadDraw& q) { return q.fire || q.smoke || q.blob || q.effect != 0; }

// What both programs read of a quad.
void placeQuad(const GLint* loc, const QuadDraw& q) {
    glUniformMatrix4fv(loc[uModel], 1, GL_FALSE, glm::value_ptr(q.transform));
    glUniform1i(loc[uSkinned], 0);
    glUniform2fv(loc[uUvScale], 1, glm::value_ptr(q.uvScale));
    glUniform4fv(loc[uTint], 1, glm::value_ptr(q.colour));
}

void effectUniforms(const QuadDraw& q) {
    const GLint* loc = gl().effectLoc;
    glUniform1i(loc[uBlob], q.blob ? 1 : 0);
    // One number selects the effect: 1 for fire, otherwise q.effect, which is 0 for smoke and
    // blobs as they have flags of their own.
    glUniform1i(loc[uFire], q.fire ? 1 : q.effect);
    // The effects' program receives the life of smoke and splash through uCutoff; other quads send
    // 0.5.
    glUniform1f(loc[uCutoff], q.smoke || q.effect == 3 ? q.effectParam : 0.5f);
    glUniform1i(loc[uSmoke], q.smoke ? 1 : 0);
    glUniform1f(loc[uTime], static_cast<float>(sceneClock()));
}

void materialUniforms(const QuadDraw& q) {
    const GLint* loc = gl().loc;
    // Quads share this program with the models, and uniforms keep their values between draws, so a
    // plain white, glowless material is set for each quad.
    glUniform4f(loc[uColor], 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform3f(loc[uEmissive], 0.0f, 0.0f, 0.0f);
    glUniform3f(loc[uEmisFactor], 0.0f, 0.0f, 0.0f);
    glUniform1i(loc[uHasEmisTex], 0);
    glUniform1i(loc[uHasTex], q.texture ? 1 : 0);
    // Binds to the active unit, which must be 0.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(q.texture));
    // Opaque quads are alpha-tested at the 0.5 set below, while blended ones keep their faint
    // pixels.
    glUniform1i(loc[uMask], q.blended ? 0 : 1);
    glUniform1i(loc[uUnlit], q.unlit ? 1 : 0);
    glUniform1f(loc[uCutoff], 0.5f);
    glUniform1i(loc[uReceiveShadow], q.unlit ? 0 : 1);
}

// A driver may build a program anew for each new pipeline state at its first
// draw; Mesa's llvmpipe takes over a second for the effects. Their state never
// changes, so one draw that covers no pixel, in the first flush, builds it
// there rather than when a server's event first shows an effect.
void warmEffects() {
    GlState& g = gl();
    // A zero matrix sends all four corners to the same point, so no pixel is covered. The effects'
    // program must be in use, with the blended pass's state already set, for the draw to warm the
    // right pipeline.
    const glm::mat4 nowhere(0.0f);
    glUniformMatrix4fv(g.effectLoc[uModel], 1, GL_FALSE, glm::value_ptr(nowhere));
    glUniform1i(g.effectLoc[uSkinned], 0);
    glBindVertexArray(g.quadArray);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    g.effectsWarm = true;
}

}  // namespace

void drawQuadGl(const Scene::Impl&, const QuadDraw& q) {
    GlState& g = gl();
    const bool effect = effectQuad(q);
    const GLuint program = effect ? g.effectProgram : g.program;
    // The switch comes before any uniform is set, because glUniform calls act on the program in
    // use.
    if (program != g.inUse) {
        glUseProgram(program);
        g.inUse = program;
    }
    placeQuad(effect ? g.effectLoc : g.loc, q);
    if (effect) effectUniforms(q);
    else materialUniforms(q);
    glBindVertexArray(g.quadArray);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void setShadowMapAllowed(bool allowed) { gShadowMapAllowed = allowed; }

void flushSceneGl(Scene::Impl& s, const ImDrawCmd* cmd) {
    GlState& g = gl();
    const ImDrawData* dd = ImGui::GetDrawData();
    // Nothing is drawn before the programs are built or outside a UI frame that has draw data.
    if (!g.program || !dd) return;
    if (!beginDepthDraw(*dd, s.renderMin, s.renderMax, cmd, GL_LEQUAL)) return;
    // Sampler objects the UI left on units 0 and 1 would override the filtering and wrapping set
    // on the textures.
    glBindSampler(0, 0);
    glBindSampler(1, 0);

    const SceneSetup& setup = s.renderSetup;
    // createShadowMap stands last, so no map is made for a frame that does not want one. If it
    // fails, the frame goes on with blob shadows.
    const bool shadowed = gShadowMapAllowed && setup.shadows && g.shadowProgram && setup.shadowMapSize > 0 &&
                          createShadowMap(setup.shadowMapSize);
    g.lightMatrix = glm::mat4(1.0f);
    g.shadowPassRan = shadowed;
    if (shadowed) shadowPass(s);

    const glm::mat4 vp = s.renderSetup.projection * s.renderSetup.view;
    // Both programs need the camera matrix, and a uniform stays with its program, so the effects
    // get it once here rather than for each quad.
    glUseProgram(g.effectProgram);
    glUniformMatrix4fv(g.effectLoc[uVP], 1, GL_FALSE, glm::value_ptr(vp));
    glUseProgram(g.program);
    g.inUse = g.program;
    setFrameUniforms(s);
    for (const QuadDraw& q : s.renderQuads)
        if (!q.blended && !q.blob) drawQuadGl(s, q);
    if (g.inUse != g.program) {
        glUseProgram(g.program);
        g.inUse = g.program;
    }
    // Quads leave their own texture scale and shadow setting behind, and drawModels sets neither.
    glUniform2f(g.loc[uUvScale], 1.0f, 1.0f);
    glUniform1i(g.loc[uReceiveShadow], 1);
    drawModels(s);

    glEnable(GL_BLEND);
    // Alpha has factors of its own so that blending does not thin out the target: source alpha 0.5
    // over 1 gives 0.5 + 0.5 = 1, where SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // With the depth test on but writes off, blended quads are hidden behind solid things yet do
    // not hide one another. They are drawn in queue order without sorting, so callers should queue
    // the farther ones first.
    glDepthMask(GL_FALSE);
    // Done at this point because blending and depth writes now stand as the effects will use them.
    if (!g.effectsWarm) {
        glUseProgram(g.effectProgram);
        g.inUse = g.effectProgram;
        warmEffects();
    }
    // Blobs replace a missing shadow map and come before the other blended quads, so that effects
    // are painted over them.
    if (!shadowed)
        for (const QuadDraw& q : s.renderQuads)
            if (q.blob) drawQuadGl(s, q);
    for (const QuadDraw& q : s.renderQuads)
        if (q.blended && !q.blob) drawQuadGl(s, q);

    // The reset callback endScene queued restores the rest of the UI's state.
    if (g.inUse != g.program) glUseProgram(g.program);
    // Left off, it would make later depth clears do nothing.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
}

// ---- [shadow map] ----

bool createShadowMap(int size) {
    GlState& g = gl();
    if (!glEntryPointsLoaded()) return false;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // The driver's limit, or 2048 if it reports none, and no more than 4096 either way.
    const int limit = std::min(most > 0 ? most : 2048, 4096);
    // On a driver that allows 16384, a request for 300 gives 512, 2048 stays as it is and 8192
    // gives 4096.
    const int side = limit < size ? limit : std::max(size, 512);
    if (g.shadowFramebuffer) {
        // Compared after limiting, so a scene that asks for 8192 in each frame keeps its 4096 map
        // instead of building a new one every time.
        if (g.shadowTexture && g.shadowSide == side) return true;
        glDeleteFramebuffers(1, &g.shadowFramebuffer);
        g.shadowFramebuffer = 0;
    }
    if (g.shadowTexture) {
        glDeleteTextures(1, &g.shadowTexture);
        g.shadowTexture = 0;
    }
    g.shadowSide = 0;

    // The map is made in the middle of a flush, so the texture and framebuffer bound before are
    // noted and put back.
    GLint boundTexture = 0, boundFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    glGenTextures(1, &g.shadowTexture);
    glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, side, side, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Outside the map the depth reads as 1, the farthest value, so ground beyond the shadow box
    // counts as lit.
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // A lookup now compares a given depth with the stored one and returns the outcome, which
    // linear filtering can smooth at shadow edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &g.shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadowTexture, 0);
    // There is no colour image to draw to or read from, and saying so lets the framebuffer count
    // as complete with depth alone.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(boundFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    if (complete) {
        g.shadowSide = side;
        return true;
    }
    logWarn("Schattenkarte konnte nicht erstellt werden");
    // Clears the names too, so that no half-made map is sampled. Nothing records the failure, and
    // the next flush that wants shadows tries again.
    destroyShadowMap();
    return false;
}

void destroyShadowMap() {
    GlState& g = gl();
    if (g.shadowFramebuffer) glDeleteFramebuffers(1, &g.shadowFramebuffer);
    if (g.shadowTexture) glDeleteTextures(1, &g.shadowTexture);
    g.shadowFramebuffer = g.shadowTexture = 0;
    g.shadowSide = 0;
}

int shadowMapSide() { return gl().shadowSide; }

uint32_t shadowMapTexture() { return gl().shadowTexture; }

void shadowMatrix(glm::mat4& out, const SceneSetup& setup, int mapSize) {
    // The light stands straight overhead when there is no sun or its direction is zero.
    glm::vec3 light(0.0f, 1.0f, 0.0f);
    if (!setup.lights.empty()) {
        const glm::vec3 d = setup.lights.front().direction;
        if (glm::dot(d, d) > 0.0f) light = glm::normalize(d);
    }
    // lookAt needs an up vector that is not parallel to the view. Within about 23 degrees of the
    // vertical, Z takes over from Y.
    const glm::vec3 up = std::fabs(light.y) > 0.92f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // Half the side of the square the map covers: 46 gives a box 92 wide, while 10 is raised to 16
    // and gives 32.
    const float e = std::max(setup.shadowExtent, 16.0f);
    const glm::vec3 centre = setup.shadowCenter;
    const glm::mat4 view = glm::lookAt(centre + 160.0f * light, centre, up);
    // Snapping the centre to whole texels keeps the shadow's edges still while the centre moves.
    glm::vec4 c = view * glm::vec4(centre, 1.0f);
    const float texel = 2.0f * e / static_cast<float>(std::max(mapSize, 1));
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    const glm::vec3 snapped(glm::inverse(view) * c);
    const glm::mat4 snappedView = glm::lookAt(snapped + 160.0f * light, snapped, up);
    // The eye stands 160 from the centre, so near 1 and far 320 take in casters up to 159 towards
    // the light and ground up to 160 beyond.
    out = glm::ortho(-e, e, -e, e, 1.0f, 320.0f) * snappedView;
}

// Needs the context still current. Meshes and textures of models are not freed here but by each
// model's own release.
void shutdownGl() {
    GlState& g = gl();
    destroyShadowMap();
    if (g.program) glDeleteProgram(g.program);
    if (g.effectProgram) glDeleteProgram(g.effectProgram);
    if (g.shadowProgram) glDeleteProgram(g.shadowProgram);
    if (g.quadArray) glDeleteVertexArrays(1, &g.quadArray);
    if (g.quadBuffer) glDeleteBuffers(1, &g.quadBuffer);
    // A later context makes all of it again rather than using names of this one.
    g = GlState{};
}

// ---- [textures] ----

uint32_t uploadGlTexture(const Image& image) {
    // Four bytes per pixel are required, so 64 x 64 needs 16384. The product is formed in size_t
    // because large sides could overflow an int. A result of 0 means no texture to the callers.
    if (!glEntryPointsLoaded() || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return 0;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // Pictures beyond the driver's limit are refused rather than scaled down.
    if (most > 0 && (image.width > most || image.height > most)) return 0;
    // Empties old errors first, so that the check after the upload sees only its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Other code may have left a row length behind, which would make the driver read rows from
    // wrong places. Rows of four-byte pixels fit alignment 4 at any width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The sRGB format makes sampling return linear colour, while alpha is taken as it is.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    bool failed = false;
    while (glGetError() != GL_NO_ERROR) failed = true;
    if (!failed) {
        // Mipmaps are made from the picture just stored, and the filter below needs them: without
        // the smaller levels the texture would be incomplete.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (const float anisotropy = glMaxAnisotropy(); anisotropy > 1.0f)
            glTexParameterf(GL_TEXTURE_2D, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, std::min(8.0f, anisotropy));
        // Errors must not surface in the UI back end's own checks.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // The unit is left with no texture; the one bound before the call is not restored.
    glBindTexture(GL_TEXTURE_2D, 0);
    if (failed) {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

}  // namespace gfx
