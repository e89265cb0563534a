// OpenGL entry points for the 3D scene and the character viewer, and the
// shader compiler both use.
#include "gfx/GlLoad.h"

#include "config/Log.h"
#include "gfx/CharModel.h"
#include "gfx/Scene.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace gfx {

namespace {
// Not in glad's core 3.3 set; the extension (and GL 4.6) give them these values.
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;
}  // namespace

// glfwGetProcAddress looks functions up in the current context, so a context must be current on
// the calling thread. glad returns 0 when loading fails.
bool loadGl() { return gladLoadGL(glfwGetProcAddress) != 0; }

// Looks at glad's own pointer, so the answer holds whichever of the two loaders ran.
bool glEntryPointsLoaded() { return glad_glCreateShader != nullptr; }

// The negative start value means not asked yet. Call it after a loader has run: the first answer
// is kept, including the 1 returned when the entry points are absent.
float glMaxAnisotropy() {
    static float cached = -1.0f;
    if (cached >= 0.0f) return cached;
    cached = 1.0f;
    if (!glad_glGetStringi || !glad_glGetIntegerv) return cached;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool present = false;
    // A core profile has no single extension string, so the names are fetched one by one by index.
    for (GLint i = 0; i < count && !present; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        present = name && (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
                           std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0);
    }
    if (present) {
        GLfloat most = 1.0f;
        glGetFloatv(kMaxTextureMaxAnisotropy, &most);
        if (most > 1.0f) cached = most;
    }
    // Empties the error queue, so that an error raised by these queries is not blamed on a later
    // draw call.
    while (glGetError() != GL_NO_ERROR) {
    }
    return cached;
}

// insert reports whether the text was new. The lock covers only the set and is released before
// logWarn runs.
void logShaderProblemOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert(line).second) return;
    }
    logWarn(line);
}

// GetFrameCount needs a current ImGui context, hence the test. Between two frames the last count
// is returned, not -1.
int currentUiFrame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

}  // namespace gfx

namespace charmodel {

namespace {
// Set by charmodel::loadGl alone; a successful gfx::loadGl does not change it.
bool glReadyFlag = false;
}  // namespace

bool loadGl() {
    glReadyFlag = gladLoadGL(glfwGetProcAddress) != 0;
    return glReadyFlag;
}

bool glReady() { return glReadyFlag; }

// Returns 0 on failure, after logging any compile error. On success the caller owns the shader and
// has to delete it.
unsigned int compileShader(unsigned int type, const char* source) {
    if (!gfx::glEntryPointsLoaded() || !source) return 0;
    const GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Longer logs are cut to 1023 characters plus the terminator. length excludes that terminator
    // and is clamped at 0 before the cast to an unsigned size.
    char log[1024] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, sizeof log, &length, log);
    gfx::logShaderProblemOnce("3D-Shader-Fehler: " + std::string(log, static_cast<size_t>(std::max(length, 0))));
    // Callers retry with a new shader object, so a failed one would leak on each attempt if it
    // were kept.
    glDeleteShader(shader);
    return 0;
}

}  // namespace charmodel
