#pragma once
// Sound effects and music.
//
// Not built yet: only the effect volume is kept; nothing plays.

namespace sfx {

// Effect volume 0..1, read by every effect as it starts.
void setSfxVolume(float volume);
float sfxVolume();

}  // namespace sfx
