#pragma once
// The client's window icon: a dark red heater shield with a gold rim behind two
// crossed swords, drawn from shapes at any size so that every icon size the
// window system asks for is crisp.

#include <cstdint>
#include <vector>

namespace resources {

// The sizes handed to the window: the system's large and small icon.
inline constexpr int kLargeIconSize = 48;
inline constexpr int kSmallIconSize = 16;

// size x size RGBA pixels, top row first, straight (not premultiplied) alpha.
std::vector<uint8_t> windowIconPixels(int size);

}  // namespace resources
