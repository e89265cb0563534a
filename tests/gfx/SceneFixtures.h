#pragma once
// The 3D scene's fixtures: small models and pictures the build writes into
// the stand-in's tree (the loading screen's and the camp's gladiators, the
// demo's cube, strip and quad, an animation without a mesh, textures in each
// format and a broken one), and the shapes tests build themselves.

#include "tests/gfx/GltfBuilder.h"

#include <array>
#include <string>
#include <vector>

namespace testing_support {

// A 1 x 1 x 1 cube standing on y 0, textured with a checker picture inside the file.
GltfBuilder cubeModel();

// A 1.2 x 1.6 quad centred at (0, 1, 0) facing +Z, base colour (r, g, b), no texture.
GltfBuilder quadModel(float r, float g, float b);

// A 4 x 4 quad centred at the origin facing +Z, base colour (0.5, 0, 0) under
// a texture whose left half is opaque white and right half white at alpha
// 0.25 (masked at 0.5), and an emissive texture green above and blue below
// its middle, emissive factor 0.25.
GltfBuilder glowMaskModel();

// Armature -> Bone0 turning about +Z for two seconds; no mesh.
GltfBuilder animationOnlyModel();

// A gladiator of boxes about 1.9 high, skinned to seven bones, with a
// two-second idle loop (breathing hips, swinging arms, a turning head).
// armour is the colour of the cuirass.
GltfBuilder gladiatorModel(std::array<float, 3> armour);

// A strip of `joints` rows from y 0 to 2, each vertex row skinned to its own
// bone (joint indices above 99 stand in the vertex data). From t 0 to t 1
// bone 99, when there is one, slides 1 along +x; the others stay.
GltfBuilder manyJointsStrip(int joints);

// An arena figure of boxes: Armature (a rig root) -> mixamorig:Hips ->
// mixamorig:RightArm -> mixamorig:RightHand with its Thumb1 and Index1 children
// (handNames replace the three hand names when given), the body of boxes under
// the hips in the colour given (no mesh when withMesh is false). A clip of
// clipLength seconds (none for 0) swings the right arm; rootMotion also moves
// the Armature 1 along +z over the clip.
struct ArenaFigure {
    std::array<float, 3> colour{0.7f, 0.5f, 0.3f};
    bool withMesh = true;
    float clipLength = 0.0f;
    bool rootMotion = false;
    std::vector<std::string> handNames;  // empty: the mixamo hand
    float height = 1.9f;
};
GltfBuilder arenaFigureModel(const ArenaFigure& figure);

// A still model of boxes: a w x h x d box standing on y 0 (bounds from y 0 to h).
GltfBuilder boxModel(float w, float h, float d, std::array<float, 3> colour);

// RGBA pictures encoded as files.
std::vector<uint8_t> encodeWebp(const std::vector<uint8_t>& rgba, int width, int height);
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height);
std::vector<uint8_t> solidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

struct FixtureFile {
    std::string path;  // under the public root, e.g. "assets/models/demo/cube.glb"
    std::vector<uint8_t> bytes;
};
// The arena's showcase models and pictures, by public path: gladiators of every
// folder with their four clips, creatures, crates, coins, pickups, decor, the
// tree form, weapons, hole pictures, image decor and icons.
std::vector<FixtureFile> arenaFixtureFiles();

// Every file the build writes into the stand-in's public tree.
std::vector<FixtureFile> sceneFixtureFiles();

// Paths the tests and the demo name.
inline constexpr const char* kCubeModel = "assets/models/demo/cube.glb";
inline constexpr const char* kStripModel = "assets/models/demo/strip.glb";
inline constexpr const char* kSlowStripModel = "assets/models/demo/slow_strip.glb";
inline constexpr const char* kQuadModel = "assets/models/demo/quad.glb";
inline constexpr const char* kGlowMaskModel = "assets/models/demo/glow_mask.glb";
inline constexpr const char* kAnimationOnlyModel = "assets/models/demo/anim_only.glb";
inline constexpr const char* kGladiatorModel = "assets/models/neu/neu_idle.glb";
inline constexpr const char* kCampGladiatorModel = "assets/models/versus_tier2/versus_tier2_idle.glb";
inline constexpr const char* kSandTexture = "assets/textures/demo/sand.webp";
inline constexpr const char* kCheckerTexture = "assets/textures/demo/checker.png";
inline constexpr const char* kEmblemTexture = "assets/textures/demo/emblem.svg";
inline constexpr const char* kBrokenTexture = "assets/textures/demo/broken.png";
inline constexpr const char* kViewerStill = "assets/images/demo/gladiator_still.png";

}  // namespace testing_support
