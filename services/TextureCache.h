#pragma once
// Image decoding and the process-wide cache of 2D textures the user interface
// draws. Main thread only: textures are made in the main thread's GL context
// or through the installed backend hooks; pictures decode on workers.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// All fields zero means no texture; drawing code skips an id of 0.
struct UiTexture {
    uint32_t glName = 0;         // 0 under Vulkan
    int32_t width = 0;
    int32_t height = 0;
    uint64_t backendHandle = 0;  // the create hook's handle, else 0
    ImTextureID id = nullptr;    // what ImGui draws with
};

// Hooks that replace OpenGL for texture creation (installed while Vulkan is in use).
struct TextureBackend {
    // Gives a handle (0 on failure) and the id for ImGui through outId.
    uint64_t (*create)(const uint8_t* rgba, int width, int height, ImTextureID* outId);
    void (*destroy)(uint64_t handle);
    // Optional, both or neither: a texture made empty (handle and id as create
    // gives them) and filled band by band, rows [firstRow, firstRow + rowCount)
    // from tightly packed RGBA rows. With them loadTexture uploads its pictures
    // within the per-frame budget as under OpenGL; without, each goes whole.
    uint64_t (*createEmpty)(int width, int height, ImTextureID* outId) = nullptr;
    void (*writeRows)(uint64_t handle, const uint8_t* rgba, int firstRow, int rowCount) = nullptr;
};

// The hooks of the Vulkan renderer: its user-interface textures, pictures filled band by band.
const TextureBackend& vulkanTextureBackend();

// The cached texture for a local asset path; the shared empty texture while the
// file is downloading and, exactly the same, while its picture is decoding: a
// worker decodes it and a later call (a later frame) makes and returns the
// texture. A file that is missing or does not decode stays the empty texture.
// References stay valid until clearTextureCache.
const UiTexture& loadTexture(const std::string& path, bool repeat = false);

// Pictures handed to the decoding workers whose textures are not made yet, and
// of those the ones decoding or decoded (holding their pixels) right now: at
// most kTextureDecodesHeld, so many large pictures at once cannot exhaust memory.
inline constexpr std::size_t kTextureDecodesHeld = 3;
std::size_t textureDecodesInFlight();
std::size_t textureDecodesHoldingPixels();

// No picture the user interface draws needs more: a larger one is scaled down
// on the decoding worker so that its longer side is this long.
inline constexpr int kTextureMaxSide = 4096;
// Pixel bytes loadTexture hands to the GPU per user interface frame, so that a
// burst of large pictures is spread over frames instead of stopping one. A
// picture is made into its texture in bands of rows across as many frames as
// it needs; it is returned once complete. Backend hooks without the band pair
// take a whole picture: there one larger than the budget goes alone, first in its frame.
inline constexpr std::size_t kTextureUploadBytesPerFrame = std::size_t{16} << 20;
// What loadTexture has uploaded in the current user interface frame so far.
std::size_t textureBytesUploadedThisFrame();
// Whether loadTexture has its final answer for the path: a texture, or none
// because the file is missing or does not decode (false while downloading or decoding).
bool textureSettled(const std::string& path, bool repeat = false);

// Makes a texture from RGBA pixels under a name that loadTexture then finds,
// replacing (and retiring) an earlier one. No pixels or a side below 1 give the
// shared empty texture and leave the name absent.
const UiTexture& setNamedTexture(const std::string& name, const uint8_t* rgba, int width, int height);

// Decoded RGBA pixels of an asset without a texture: 1 decoded, 0 pending (the
// outputs untouched), -1 missing or undecodable. Caches nothing; decodes on the
// calling thread. Main thread only, since it asks the asset fetcher: a worker
// is handed the local path (assets::request on the main thread) and decodes it
// with decodeImageFile.
int decodeImageAsset(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

// Decodes a local file by its name's ending (.svg, .webp, else stb_image) to
// RGBA rows from the top, on the calling thread. Logs a warning and gives false
// on failure.
bool decodeImageFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

// Scales RGBA pixels down so that the longer side is maxSide (the other in
// proportion, at least 1), each new pixel the mean of the ones it covers; a
// picture that fits is left as it is.
void shrinkPictureToFit(int& width, int& height, std::vector<uint8_t>& rgba, int maxSide);

// What a decoding worker of loadTexture makes of a local picture file: decoded
// as decodeImageFile does, then scaled down on the same thread so that its
// longer side is at most kTextureMaxSide. On failure the warning the main
// thread logs is handed back; nothing is logged here. Any thread.
bool decodeTexturePicture(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                          std::string& warning);

// Decodes image bytes held in memory (PNG, JPEG and the other stb_image
// formats) to RGBA rows from the top. False, without a log line, when they do not decode.
bool decodeImageBytes(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba);

// The same for WebP bytes, with the same size bounds.
bool decodeWebpBytes(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba);

// A new texture, not cached.
UiTexture createTexture(const uint8_t* rgba, int width, int height, bool repeat);

// Null restores OpenGL. The table must outlive its use.
void setTextureBackend(const TextureBackend* backend);

// Destroys every cached and retired texture.
void clearTextureCache();
