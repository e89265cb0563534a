#pragma once
// The game's own fonts in a real frame drawn with GlContext, and the texture
// cache emptied before that context goes.

struct ClientConfig;

namespace testing_support {

// Builds the fonts from config's public tree at UI scale 1 and uploads them as
// the current ImGui context's GL font texture.
void useGameFonts(const ClientConfig& config);

// Empties the texture cache on the way out, so GL textures are deleted while
// their context still exists, whatever failed before. Declare it after the GlContext.
class TextureCacheGuard {
public:
    TextureCacheGuard() = default;
    ~TextureCacheGuard();
    TextureCacheGuard(const TextureCacheGuard&) = delete;
    TextureCacheGuard& operator=(const TextureCacheGuard&) = delete;
};

}  // namespace testing_support
