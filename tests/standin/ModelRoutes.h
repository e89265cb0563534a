#pragma once
// The stand-in's 3D files: the models and textures the build writes under
// public/assets/models/ and public/assets/textures/demo/ are served from the
// fixture tree like any picture; one model is held back so that a client sees
// it pending for a while:
//   GET /public/assets/models/demo/slow_strip.glb   answered after kSlowModelDelay
// Tests hold others pending with Server::delay.

#include <chrono>

namespace standin {

class Server;

void addModelRoutes(Server& server);

inline constexpr const char* kSlowModelPath = "/public/assets/models/demo/slow_strip.glb";
inline constexpr std::chrono::milliseconds kSlowModelDelay{3000};

}  // namespace standin
