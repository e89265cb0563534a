/*
 * Rebuilds the UI fonts with their GL texture, and empties the texture cache on scope exit.
 */
#include "tests/support/GameFonts.h"

#include "config/ClientConfig.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <imgui_impl_opengl3.h>

namespace testing_support {

void useGameFonts(const ClientConfig& config) {
    rebuildUiFonts(1.0f, config);
    // Drops the previous atlas's texture before uploading the new one.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

TextureCacheGuard::~TextureCacheGuard() { clearTextureCache(); }

}  // namespace testing_support
