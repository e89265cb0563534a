#pragma once
// GLSL 330 core texts of the OpenGL scene program (one program for models,
// quads, effects and blob shadows), its depth-only shadow variant, and the
// character viewer's program.

namespace gfx {

extern const char* const kSceneVertexShader;    // also the shadow program's vertex stage
extern const char* const kSceneFragmentShader;
extern const char* const kShadowFragmentShader;  // depth only: an empty main

extern const char* const kViewerVertexShader;
extern const char* const kViewerFragmentShader;

}  // namespace gfx
