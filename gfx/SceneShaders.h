#pragma once
// GLSL 330 core texts of the OpenGL scene programs (the material for models
// and pictures; the procedural effects and blob shadows), the depth-only
// shadow program, and the character viewer's program.

namespace gfx {

extern const char* const kSceneVertexShader;    // also the shadow program's vertex stage
extern const char* const kSceneFragmentShader;
extern const char* const kEffectFragmentShader;  // smoke, rain, splash, bolt, aura, fire, blob
extern const char* const kShadowFragmentShader;  // depth only: an empty main

extern const char* const kViewerVertexShader;
extern const char* const kViewerFragmentShader;

}  // namespace gfx
