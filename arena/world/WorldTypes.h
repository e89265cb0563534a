#pragma once
// Records of the arena's world and movement: animation, click markers, weather,
// birds, flames, blood and decor collision.

#include "gfx/Model.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>

// The models of one animated figure; mesh and idle are both set or both empty.
struct AnimModels {
    std::shared_ptr<gfx::Model> mesh;
    std::shared_ptr<gfx::Model> idle;
    std::shared_ptr<gfx::Model> walk;
    std::shared_ptr<gfx::Model> attack;
    std::shared_ptr<gfx::Model> dead;
    // What a creature's model path says, read once with the record (animModelsFor).
    bool folderCreature = false;  // isFolderCreatureModel
    bool inPlace = false;         // creaturePlaysInPlace
    float yawOffset = 0.0f;       // creatureYawOffset, unless a newer loewe file skips it

    // The model whose animation plays the clip: its slot ("walk", "attack",
    // "dead", anything else idle) when ready and animated, else idle, else the
    // drawn model when it is animated; null when none.
    gfx::Model* clip(const std::string& name, gfx::Model* drawn) const;
};

// Playback of one animated figure.
struct AnimState {
    std::string clip = "idle";
    std::string prevClip;  // being faded out; empty when none
    float time = 0.0f;
    float prevTime = 0.0f;
    float blend = 1.0f;  // 0..1, the fade from prevClip to clip
    float speed = 1.0f;
    bool attackDone = false;
};

// Whether some server texts of a figure hold one of a few words, kept with the
// texts it was found in: the scene asks it of every figure in every frame, and
// the texts run to a kilobyte. Found again only when one of them changes.
struct WordsFound {
    std::string texts[3];
    bool found = false;
};

struct ClickPuff {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;  // linear
    float age = 0.0f;
    float life = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float phase = 0.0f;
    float alpha = 0.0f;
};

struct WeatherParticle {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float phase = 0.0f;
    float width = 0.0f;
    float length = 0.0f;
};

struct RainSplash {
    float x = 0.0f, z = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
};

struct LightningBolt {
    float x = 0.0f, z = 0.0f, y = 0.0f;
    float height = 0.0f;
    float width = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
};

struct StrikeFire {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
};

struct Bird {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float age = 0.0f;
    float width = 0.0f;
    float height = 0.0f;  // 0.62 of the width
};

// A burning patch of ground left by a fire potion.
struct Flame {
    float x = 0.0f, z = 0.0f;
    double start = 0.0;  // arena clock
    double end = 0.0;
    int64_t owner = 0;  // user id of the thrower
};

struct BloodParticle {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
    int32_t kind = 0;  // 0 mist, 1 drop, 2 hit splash
};

struct BloodPool {
    float x = 0.0f, z = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
    float angle = 0.0f;
};

// The collision capsule of a decor model, in model space.
struct DecorCapsule {
    glm::mat4 model{1.0f};
    glm::mat4 inverse{1.0f};
    float centerX = 0.0f, centerZ = 0.0f;
    float halfExtent = 0.0f;
    float radiusBase = 0.0f;
    float radius = 0.0f;
    float halfLength = 0.0f;
    int32_t alongX = 0;
};
