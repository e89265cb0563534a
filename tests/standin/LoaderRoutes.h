#pragma once
// The stand-in's road into an arena, as the loading screen walks it:
//   GET  /public/api/client/loader.php[?league=N]
//        -> api/client/loader.php.json; with a positive league its arena_id is N
//   POST /public/api/arena_ws_join_token.php {"arena_id":N}
//        -> {"ok":true,"ws_join_token":"wsj-arena-N-<count>"}
// The level and the entry grant (gameloop.php) are the arena's routes
// (ArenaRoutes.h), which the loading screen needs as well.
// Tests script refusals, errors, empty bodies and delays with Server::route and
// Server::delay; every request is in the server's request log.

namespace standin {

class Server;

void addLoaderRoutes(Server& server);

// The loader fixture's boot assets: one leaves the asset root, one is a model,
// and the slow one is the asset tests hold pending with Server::delay.
inline constexpr const char* kLoaderSlowAsset = "/public/assets/images/loader/banner_slow.webp";
inline constexpr const char* kLoaderFloorTexture = "/public/assets/images/arena/floor_sand.webp";

}  // namespace standin
