#pragma once
// The renderer-independent 3D scene, as the application shell starts and stops it.
//
// Placeholder until the 3D scene exists: only the two calls the App makes.

namespace gfx {

// Loads the OpenGL entry points the 3D code uses; the App calls it once after
// making its OpenGL context current and warns when it returns false.
bool loadGl();

// Ends the 3D layer: called once during the App's teardown, after the screens are gone.
void shutdown();

}  // namespace gfx
