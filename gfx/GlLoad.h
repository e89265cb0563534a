#pragma once
// What the 3D code needs from OpenGL before it draws: whether the entry points
// are loaded, the anisotropic filtering extension, and shader problems logged
// once. gfx::loadGl and charmodel::loadGl (the public loaders) live in
// GlLoad.cpp too.

#include <string>

namespace gfx {

// glad has the entry points the 3D code calls (glCreateShader among them).
bool glEntryPointsLoaded();

// The driver's largest anisotropy when GL_EXT_texture_filter_anisotropic (or
// its ARB twin) is there, else 1. Asked once per run.
float glMaxAnisotropy();

// Shader compile and link errors repeat on every retry: each text is logged
// as a warning the first time only.
void logShaderProblemOnce(const std::string& line);

// The frame the UI library is in (its frame count), or -1 outside of one.
int currentUiFrame();

}  // namespace gfx
