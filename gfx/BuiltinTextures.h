#pragma once
// The fifteen effect textures that ship without a file (fire, smoke, blood,
// poison, nets, whips, birds, ground markers), computed pixel by pixel from
// fixed formulas. Each call builds the same bytes; the scene caches them.

#include "gfx/Image.h"

#include <string_view>

namespace gfx {

Image makeBrandFlame();    // ":brand_flame"    64 x 128
Image makeBrandBlaze();    // ":brand_blaze"   512 x 768
Image makeBrandSmoke();    // ":brand_smoke"   256 x 256
Image makeBrandGlow();     // ":brand_glow"    256 x 256
Image makeBrandBottle();   // ":brand_bottle"   64 x 128
Image makeBloodDrop();     // ":blood_drop"     96 x 256
Image makeBloodMist();     // ":blood_mist"    128 x 128
Image makeBloodHit();      // ":blood_hit"     256 x 256
Image makeBloodPool();     // ":blood_pool"    256 x 256
Image makeGroundRing();    // ":ground_ring"   256 x 256
Image makeGroundSpike();   // ":ground_spike"  128 x 256
Image makePoisonBubble();  // ":poison_bubble"  64 x 64
Image makeNetMesh();       // ":net_mesh"      256 x 256
Image makeWhipLash();      // ":whip_lash"     512 x 128
Image makeBirdFly();       // ":bird_fly"       64 x 40

using BuiltinTextureMaker = Image (*)();

// The generator of a built-in name (compared whole and case-sensitively),
// or null for any other name.
BuiltinTextureMaker builtinTextureMaker(std::string_view name);

// One octave of lattice value noise, in [0, 1].
float latticeNoise(float x, float y);
// Five octaves of latticeNoise, in [0, 1.065625].
float valueNoise(float x, float y);

}  // namespace gfx
