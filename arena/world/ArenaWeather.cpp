// The level's weather in the arena scene: rain with splashes, snow, drifting
// dust, thunderstorms with bolts, strikes and a flash; and the screen tint.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "config/ClientConfig.h"
#include "services/AssetFetcher.h"
#include "services/Sfx.h"
#include "app/App.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

enum class Family { None, Rain, Snow, Drift };

struct WeatherKind {
    std::size_t count = 0;
    Family family = Family::None;
    glm::vec4 colour{0.0f};
};

// A weather without particles of its own, such as fog, gets the default with count 0, which makes
// drawWeather empty its particle list.
WeatherKind weatherKind(const std::string& weather) {
    if (weather == "rain") return {520, Family::Rain, {1.0f, 1.0f, 1.0f, 0.92f}};
    if (weather == "storm" || weather == "thunder") return {700, Family::Rain, {1.0f, 1.0f, 1.0f, 0.92f}};
    if (weather == "snow") return {140, Family::Snow, {1.0f, 1.0f, 1.0f, 0.85f}};
    if (weather == "snowstorm") return {120, Family::Snow, {1.0f, 1.0f, 1.0f, 0.85f}};
    if (weather == "dust") return {100, Family::Drift, {0.85f, 0.7f, 0.4f, 0.55f}};
    if (weather == "sandstorm") return {200, Family::Drift, {0.85f, 0.7f, 0.4f, 0.55f}};
    if (weather == "autumn_storm") return {150, Family::Drift, {0.85f, 0.5f, 0.2f, 0.7f}};
    if (weather == "sunny_storm") return {150, Family::Drift, {1.0f, 0.92f, 0.7f, 0.55f}};
    return {};
}

// The camera's axes and position in world space. The half extents are compared with world
// distances without regard to depth, which fits an orthographic projection.
struct CameraFrame {
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 back{0.0f, 0.0f, 1.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 eye{0.0f};
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
};

// A camera-facing quad stretched along an axis as seen from the camera.
glm::mat4 streakTransform(const CameraFrame& camera, glm::vec3 axis, float width, float length, glm::vec3 position) {
    // Perpendicular both to the axis and to the line of sight. Where the axis points straight at
    // the camera the product vanishes and could not be normalised, so the camera's right vector
    // steps in.
    glm::vec3 side = glm::cross(axis, camera.back);
    if (glm::dot(side, side) < 0.000001f) side = camera.right;
    side = glm::normalize(side) * width;
    // Lies in the camera plane along the visible direction of the axis. It always gets the full
    // length, so a streak is not shortened by perspective or tilt.
    const glm::vec3 along = glm::normalize(glm::cross(camera.back, side)) * length;
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(side, 0.0f);
    m[1] = glm::vec4(along, 0.0f);
    m[2] = glm::vec4(glm::cross(side, along), 0.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

}  // namespace

// Runs in a fixed order: the particles move and are drawn, then splashes, and only for thunder the
// bolts, strikes and fires. Each part ages its entries before drawing them.
void ArenaScreen::drawWeather(float dt) {
    if (weather.empty()) return;
    // A long frame counts as 0.05 at most, so the fastest drop, at a speed of 18, falls no more
    // than 0.9 in one step.
    dt = std::clamp(dt, 0.0f, 0.05f);

    CameraFrame camera;
    const glm::mat4 cameraWorld = glm::inverse(cameraView);
    camera.right = glm::normalize(glm::vec3(cameraWorld[0]));
    camera.up = glm::normalize(glm::vec3(cameraWorld[1]));
    camera.back = glm::normalize(glm::vec3(cameraWorld[2]));
    camera.forward = -camera.back;
    camera.eye = glm::vec3(cameraWorld[3]);
    camera.halfWidth = 1.0f / std::max(cameraProj[0][0], 0.0001f);
    // The absolute value also allows a projection that flips the y axis.
    camera.halfHeight = 1.0f / std::max(std::fabs(cameraProj[1][1]), 0.0001f);

    const WeatherKind kind = weatherKind(weather);
    const bool rainLike = kind.family == Family::Rain;
    const auto r = [this] { return nextRandom(); };

    // Serves both the first filling and every respawn, so it overwrites all the values of the
    // particle that movement and drawing use.
    const auto spawnWeatherParticle = [&](WeatherParticle& p) {
        p.phase = r() * 6.28f;
        if (rainLike) {
            // Rain is spread over the visible picture instead of the area around the player, with
            // 6 percent to spare beyond each border.
            const float h = (r() - 0.5f) * 2.0f * camera.halfWidth * 1.06f;
            const float v = (r() - 0.5f) * 2.0f * camera.halfHeight * 1.06f;
            const float y0 = 0.6f + r() * 18.0f;
            // Solves for the depth at which the view ray through (h, v) reaches height y0,
            // assuming the camera's right vector is level. A nearly horizontal view would divide
            // by almost 0, so it uses a depth of 40.
            const float d = std::fabs(camera.forward.y) > 0.05f ? (y0 - camera.eye.y - v * camera.up.y) / camera.forward.y : 40.0f;
            glm::vec3 position = camera.eye + camera.right * h + camera.up * v + camera.forward * d;
            // The lower limit stays above the 0.15 at which a drop counts as landed, so a new drop
            // is not below the ground already.
            position.y = std::clamp(position.y, 0.35f, 24.0f);
            p.x = position.x;
            p.y = position.y;
            p.z = position.z;
            const float wind = weather == "rain" ? 2.2f : 7.5f;
            p.vx = (r() - 0.5f) * 1.4f + wind * static_cast<float>(windDir);
            p.vy = -(11.0f + r() * 7.0f);
            p.vz = (r() - 0.5f) * 1.2f;
            p.width = 0.11f + r() * 0.05f;
            p.length = 0.95f + r() * 0.45f;
            return;
        }
        // Up to 35 to either side of the player, well inside the 48 at which snow and dust are
        // started anew.
        p.x = playerX + (r() - 0.5f) * 70.0f;
        p.z = playerZ + (r() - 0.5f) * 70.0f;
        p.y = 6.0f + r() * 18.0f;
        if (kind.family == Family::Snow) {
            p.vx = (r() - 0.5f) * 0.8f + 0.8f * static_cast<float>(windDir);
            p.vy = -(1.6f + r() * 1.8f);
            p.vz = (r() - 0.5f) * 0.8f;
            p.width = p.length = weather == "snowstorm" ? 0.28f : 0.22f;
        } else {
            p.vx = (r() - 0.5f) * 2.0f + 6.0f * static_cast<float>(windDir);
            p.vy = -(0.4f + r() * 1.2f);
            p.vz = (r() - 0.5f) * 1.5f;
            p.width = 0.45f;
            p.length = 0.22f;
        }
    };

    // The list is refilled only when the count changes. The counts differ between the families, so
    // a change from rain to snow respawns everything, while two kinds with equal counts, such as
    // storm and thunder, keep their particles. Equal counts in different families would leave
    // particles with the wrong speeds and sizes.
    if (weatherParticles.size() != kind.count) {
        weatherParticles.resize(kind.count);
        for (WeatherParticle& p : weatherParticles) spawnWeatherParticle(p);
    }

    for (WeatherParticle& p : weatherParticles) {
        p.phase += dt;
        float vx = p.vx;
        float vz = p.vz;
        // The sway is added to local copies, not to the stored velocity, where it would build up
        // from frame to frame.
        if (kind.family == Family::Snow) {
            vx += std::sin(p.phase * 1.3f) * 0.6f;
            vz += std::cos(p.phase) * 0.45f;
        }
        p.x += vx * dt;
        p.y += p.vy * dt;
        p.z += vz * dt;
        if (p.y < 0.15f) {
            // The splash takes its place from the drop and so has to be made before the respawn
            // moves it. At 70 splashes, further drops land without one.
            if (rainLike && rainSplashes.size() < 70) {
                RainSplash splash;
                splash.x = p.x;
                splash.z = p.z;
                splash.life = 0.28f + r() * 0.16f;
                splash.size = 0.22f + r() * 0.28f;
                rainSplashes.push_back(splash);
            }
            spawnWeatherParticle(p);
            continue;
        }
        const glm::vec3 position(p.x, p.y, p.z);
        if (rainLike) {
            const glm::vec3 rel = position - camera.eye;
            // Drops that have left the picture are reused at once. The limit of 1.12 is wider than
            // the 1.06 used for spawning, so drops near the border are not thrown out straight
            // away.
            if (std::fabs(glm::dot(rel, camera.right)) > camera.halfWidth * 1.12f ||
                std::fabs(glm::dot(rel, camera.up)) > camera.halfHeight * 1.12f) {
                spawnWeatherParticle(p);
                continue;
            }
        } else if (std::fabs(p.x - playerX) > 48.0f || std::fabs(p.z - playerZ) > 48.0f) {
            // Snow and dust follow the player: particles left more than 48 behind on either axis
            // start again close by.
            spawnWeatherParticle(p);
            continue;
        }
        // Snow and dust stay upright in the picture, while rain is stretched along its direction
        // of flight and so leans with the wind.
        glm::vec3 axis = camera.up;
        if (rainLike) {
            const glm::vec3 velocity(p.vx, p.vy, p.vz);
            axis = glm::dot(velocity, velocity) < 0.0001f ? glm::vec3(0.0f, -1.0f, 0.0f) : glm::normalize(velocity);
        }
        static const std::string kRain = ":rain", kPlain;
        gfx::drawQuad(scene, rainLike ? kRain : kPlain, streakTransform(camera, axis, p.width, p.length, position),
                      glm::vec2(1.0f), kind.colour, true, true);
    }

    if (rainLike) {
        // The index moves on only when nothing was erased, as the next entry slides into the freed
        // place. The bolt and fire loops below work the same way.
        for (std::size_t i = 0; i < rainSplashes.size();) {
            RainSplash& s = rainSplashes[i];
            s.age += dt;
            if (s.age >= s.life) {
                rainSplashes.erase(rainSplashes.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const float t = s.age / s.life;
            // The ring grows from 0.65 to 1.55 times its own size during its life.
            const float size = (0.65f + 0.9f * t) * s.size;
            glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(s.x, 0.045f, s.z));
            // A quarter turn about x lays the quad flat on the ground.
            m = glm::rotate(m, -1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
            m = glm::scale(m, glm::vec3(size, size, 0.0f));
            gfx::drawQuad(scene, ":splash", m, glm::vec2(t, 1.0f), glm::vec4(1.0f), true, true);
            ++i;
        }
    }

    // Clearing the flash as well keeps drawWeatherOverlay from showing a leftover one once the
    // thunder has changed to another weather.
    if (weather != "thunder") {
        lightningBolts.clear();
        strikeFires.clear();
        lightningFlash = 0.0f;
        return;
    }

    const auto addLightningBolt = [&](float x, float z, float y, float height, float life) {
        LightningBolt bolt;
        bolt.x = x;
        bolt.z = z;
        bolt.y = y;
        bolt.height = height;
        bolt.life = life;
        bolt.width = 1.15f + r() * 0.45f;
        lightningBolts.push_back(bolt);
        // The maximum keeps several bolts in one frame from adding up to a brighter flash.
        lightningFlash = std::max(lightningFlash, 0.85f);
    };

    // Fades before new bolts are added, so a fresh flash reaches the overlay at full strength.
    // From 0.85 it is gone after about 0.15.
    lightningFlash = std::max(lightningFlash - dt * 5.5f, 0.0f);
    boltTimer += dt;
    if (boltTimer >= boltInterval) {
        boltTimer = 0.0f;
        // Drawn anew after each volley, so the pause varies between 4.5 and 8.
        boltInterval = 4.5f + r() * 3.5f;
        const int count = 2 + static_cast<int>(r() * 3.0f);
        for (int i = 0; i < count; ++i) {
            LightningBolt bolt;
            // Angle and distance place each bolt in a ring between 8 and 36 from the player, never
            // right on top of it.
            const float angle = r() * kTwoPi;
            const float distance = 8.0f + r() * 28.0f;
            bolt.life = 0.16f + r() * 0.08f;
            bolt.height = 14.0f + r() * 8.0f;
            bolt.y = 6.0f + r() * 8.0f;
            bolt.x = playerX + std::cos(angle) * distance;
            bolt.z = playerZ + std::sin(angle) * distance;
            bolt.width = 1.15f + r() * 0.45f;
            lightningBolts.push_back(bolt);
            lightningFlash = std::max(lightningFlash, 0.85f);
        }
    }

    strikeTimer += dt;
    // The timer runs on while a fire still burns, so an overdue strike comes as soon as the last
    // fire is gone.
    if (strikeTimer >= nextStrikeAt && strikeFires.empty()) {
        strikeTimer = 0.0f;
        nextStrikeAt = 30.0f + r() * 30.0f;
        std::string local;
        // The sound plays only if the file is available at this moment; otherwise the strike goes
        // on silently.
        if (assets::request(resolvePublicPath(app->config, "assets/sound/blitz.mp3"), local) == assets::Code::Available)
            sfx::playSound(local);
        struct Candidate {
            float x, z, base, fireWidth, fireHeight;
        };
        std::vector<Candidate> candidates;
        for (const DecorObject& d : decor) {
            // Takes the first eight suitable objects in decor order, not the nearest eight.
            if (candidates.size() >= 8) break;
            const float distance = std::hypot(d.x - playerX, d.z - playerZ);
            // Objects right beside the player or far away are not struck.
            if (distance < 4.0f || distance > 32.0f) continue;
            const float s = std::max(d.scale, 0.6f);
            // Fire size follows the object's scale within limits. Scale 5 gives a height of 2.1, a
            // width of about 1.16 and a base at 2.75.
            const float fireHeight = std::clamp(s * 0.42f, 1.5f, 3.4f);
            candidates.push_back({d.x, d.z, std::max(s * 0.55f, 0.8f), std::clamp(fireHeight * 0.55f, 1.0f, 2.2f), fireHeight});
        }
        // Both numbers are drawn before the branch, so a strike uses up the same amount of
        // randomness with or without a target.
        const float r1 = r();
        const float r2 = r();
        if (!candidates.empty()) {
            // The small deduction keeps the index below the size even for a draw of 1: with eight
            // candidates, 7.999 becomes 7.
            const Candidate& c = candidates[static_cast<std::size_t>((static_cast<float>(candidates.size()) - 0.001f) * r1)];
            addLightningBolt(c.x, c.z, c.base + 2.0f, 16.0f + r2 * 6.0f, 0.28f);
            strikeFires.push_back({c.x, c.base, c.z, c.fireWidth, c.fireHeight, 0.0f, 6.5f});
            // Goes in without regard to the limit of 70. The splash loop has already run, so it
            // first shows in the next frame.
            rainSplashes.push_back({c.x, c.z, 0.0f, 0.55f, 1.6f});
        } else {
            // With nothing suitable nearby, the strike hits open ground 6 to 20 away, with a
            // smaller fire that burns out sooner.
            const float angle = r1 * kTwoPi;
            const float distance = 6.0f + r2 * 14.0f;
            const float x = playerX + std::cos(angle) * distance;
            const float z = playerZ + std::sin(angle) * distance;
            addLightningBolt(x, z, 1.2f, 18.0f, 0.26f);
            strikeFires.push_back({x, 1.1f, z, 1.3f, 2.0f, 0.0f, 3.5f});
        }
    }

    for (std::size_t i = 0; i < lightningBolts.size();) {
        LightningBolt& bolt = lightningBolts[i];
        // The shortest bolt life, 0.16, is longer than the largest dt, so every bolt is drawn at
        // least once.
        bolt.age += dt;
        if (bolt.age >= bolt.life) {
            lightningBolts.erase(lightningBolts.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const float fade = 1.0f - bolt.age / bolt.life;
        // Turns only about the vertical axis, so the bolt stands upright and does not face the
        // camera.
        const auto quad = [&](float angle, float width, float alpha) {
            glm::mat4 m(1.0f);
            m[0] = glm::vec4(width * std::cos(angle), 0.0f, width * std::sin(angle), 0.0f);
            m[1] = glm::vec4(0.0f, bolt.height, 0.0f, 0.0f);
            m[2] = glm::vec4(-width * std::sin(angle), 0.0f, width * std::cos(angle), 0.0f);
            m[3] = glm::vec4(bolt.x, bolt.y, bolt.z, 1.0f);
            gfx::drawQuad(scene, ":bolt", m, glm::vec2(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, alpha), true, true);
        };
        quad(0.4f, bolt.width, fade);
        // A second, fainter plane at a different angle, so the bolt stays visible when the first
        // is seen edge-on.
        quad(1.75f, bolt.width * 0.82f, fade * 0.8f);
        ++i;
    }

    for (std::size_t i = 0; i < strikeFires.size();) {
        StrikeFire& fire = strikeFires[i];
        fire.age += dt;
        if (fire.age >= fire.life) {
            strikeFires.erase(strikeFires.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Varies between 0.64 and 1.0. Adding the x position shifts the phase, so fires in
        // different places do not flicker in step.
        const float flicker = 0.82f + 0.18f * static_cast<float>(std::sin(arenaNow() * 17.0 + fire.x));
        const glm::vec3 position(fire.x, fire.y, fire.z);
        gfx::drawQuad(scene, ":fire",
                      streakTransform(camera, camera.up, flicker * fire.width, flicker * fire.height, position),
                      glm::vec2(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.95f), true, true);
        // The light uses the same flicker as the picture, so flame and glow brighten together.
        gfx::addPointLight(scene, position + glm::vec3(0.0f, 0.3f, 0.0f), 11.0f, gfx::hexToLinear(0xFF6A1A, flicker * 2.4f));
        ++i;
    }
}

// Uses the flash that drawWeather has left, so it should run after it in a frame.
void ArenaScreen::drawWeatherOverlay(ImDrawList* drawList) {
    // The highest byte is the opacity in ImGui's default packing. 0 means no tint, which is how
    // rain, snow and dust stay untinted.
    ImU32 tint = 0;
    if (weather == "fog") tint = 0x5028384A;
    else if (weather == "storm") tint = 0x2E38302A;
    else if (weather == "autumn_storm") tint = 0x2430405A;
    else if (weather == "sandstorm") tint = 0x465A94B8;
    else if (weather == "thunder") tint = 0x5A160E0A;
    else if (weather == "snowstorm") tint = 0x28B8A89A;
    if (tint != 0) drawList->AddRectFilled(sceneViewportMin, sceneViewportMax, tint, 0.0f);
    if (lightningFlash > 0.02f) {
        // At most 70 of 255, so the scene shows through even the strongest flash; a fresh one of
        // 0.85 gives 59.
        const ImU32 alpha = static_cast<ImU32>(std::min(lightningFlash, 1.0f) * 70.0f);
        drawList->AddRectFilled(sceneViewportMin, sceneViewportMax, (alpha << 24) | 0xFFE1D2u, 0.0f);
    }
}
