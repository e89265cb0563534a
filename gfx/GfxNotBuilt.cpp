// Placeholders for the 3D scene and the character viewer until they exist.
//
// loadGl reports success: there is no 3D code yet whose entry points could be
// missing (the App loads the OpenGL functions it draws with itself), and a
// warning about 3D views that cannot fail would only mislead a player reading
// the log. The real loaders replace these with glad's verdict.
#include "gfx/CharModel.h"
#include "gfx/Scene.h"

namespace gfx {

bool loadGl() { return true; }
void shutdown() {}

}  // namespace gfx

namespace charmodel {

bool loadGl() { return true; }

}  // namespace charmodel
