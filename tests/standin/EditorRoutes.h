#pragma once
// The stand-in's arena editor, with a memory per PHPSESSID:
//   GET /public/api/client/page.php?page=editor&client_snapshot=1
//       -> {"ok":true, "locked":false, "limit":"32" (as text), "premium_until",
//           "deco": the catalogue, "weather": ids with wind kinds and an empty
//           id, "textures": paths as strings and as {path, thumb}}
//   GET  /public/api/editor_handler.php
//       -> {"success", "message", "published_arena_id", "arena": {...}}: first an
//          unpublished fixture whose "objects_data" text holds two objects, an
//          element of another type and one without a file; after a save, exactly
//          what was posted.
//   POST /public/api/editor_handler.php
//       a layout -> stored; {"success", "message", "arena_id", "published"}
//       {"action":"delete_player_arena"} -> the published id cleared
// The catalogue's models, icons and floor textures are drawn at build time
// under public/assets (MakeEditorFixtures.cpp); one model is held back for
// kEditorSlowModelDelay, one is missing, one path climbs out of the asset root.
// Switches for tests below; Server::delay for a slow back end.
// Fixtures only: the values are canned, never game rules.

#include "tests/standin/StandIn.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace standin {

extern const char* const kEditorPagePath;     // the access snapshot (page.php)
extern const char* const kEditorHandlerPath;  // the arena, save and delete

inline constexpr const char* kEditorSlowModel = "/public/assets/modele/objekte/langsam.glb";
inline constexpr std::chrono::milliseconds kEditorSlowModelDelay{3000};
// The message the locked switch answers with.
inline constexpr const char* kEditorLockedMessage = "Dein Premium ist abgelaufen.";

enum class EditorAccess {
    Premium,              // ok, limit "32"
    LockedWithMessage,    // locked true, kEditorLockedMessage
    LockedSilent,         // locked true, no message
    AdminWithoutLimit,    // ok, is_admin true, no limit
};

enum class EditorSaveAnswer {
    Published,       // success, published true
    DraftNamed,      // success, published false, a message with "Entwurf"
    DraftUnnamed,    // success, published false, a message without it
    Refused,         // success false with a message
};

class EditorBackEnd {
public:
    virtual ~EditorBackEnd() = default;
    virtual void setAccess(EditorAccess access) = 0;
    virtual void setSaveAnswer(EditorSaveAnswer answer) = 0;
    // The stored arena's "objects_data" as a JSON array instead of a text.
    virtual void setObjectsAsArray(bool asArray) = 0;
    // Every reply wrapped in a member "json".
    virtual void setEnvelope(bool wrapped) = 0;
    // From now on this reply instead of the access snapshot, or of every
    // editor_handler.php reply; nullopt ends that.
    virtual void replaceAccess(std::optional<Reply> reply) = 0;
    virtual void replaceHandler(std::optional<Reply> reply) = 0;
    // Replies wait until released (or the server stops).
    virtual void hold(bool held) = 0;
    // The session's stored arena record and published id.
    virtual std::string storedObjects(const std::string& session) const = 0;
    virtual int publishedId(const std::string& session) const = 0;
};

std::shared_ptr<EditorBackEnd> addEditorRoutes(Server& server);

}  // namespace standin
