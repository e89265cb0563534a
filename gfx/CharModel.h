#pragma once
// The camp's character viewer, as the application shell starts it.
//
// Placeholder until the character viewer exists: only the call the App makes.

namespace charmodel {

// Loads the viewer's OpenGL entry points; the App calls it once after making
// its OpenGL context current and warns when it returns false.
bool loadGl();

}  // namespace charmodel
