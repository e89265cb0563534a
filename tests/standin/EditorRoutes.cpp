/*
 * Answers two editor addresses with canned JSON and remembers one arena per session. The routes
 * set up at the end pass a request to the shared Editor object, which builds the reply under its
 * mutex from its switches and, for the handler address, from the session's state. That finished
 * reply then goes through heldBack, which sends it at once or streams it after the hold ends. A
 * test changes the switches through the returned EditorBackEnd while the server is answering, so
 * both sides go through the same lock.
 */
#include "tests/standin/EditorRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace standin {

const char* const kEditorPagePath = "/public/api/client/page.php";
const char* const kEditorHandlerPath = "/public/api/editor_handler.php";

namespace {

using nlohmann::json;

// Entries differ on purpose in the form of their paths: a bare name, a path from assets, a leading
// slash, a backslash and paths with "..". Tidying them into one form would lose those cases.
json catalogue() {
    json deco = json::array();
    auto entry = [&](const char* name, const char* file, const char* icon) {
        deco.push_back(json{{"name", name}, {"file", file}, {"icon", icon}});
        // The pointer aims into the array's own storage, so the next push_back may invalidate it.
        // The two calls that use it add their extra member at once.
        return &deco.back();
    };
    entry("Säule", "saeule.glb", "assets/ui/editor/saeule.png");
    (*entry("Fass", "fass.glb", "assets/ui/editor/fass.png"))["yOffset"] = 0.5;
    (*entry("Stein", "stein.glb", "assets/ui/editor/stein.png"))["scale"] = 2;
    entry("Würfel", "assets/models/demo/cube.glb", "assets/ui/editor/wuerfel.png");
    entry("Baum", "/tree.glb", "assets/ui/icon_baum.png");
    entry("Fels", "props\\rock.glb", "assets/ui/editor/fels.png");
    entry("Fehlt", "fehlt.glb", "assets/ui/editor/fehlt.png");
    entry("Langsam", "langsam.glb", "assets/ui/editor/langsam.png");
    entry("Ausbruch", "assets/../../x.glb", "assets/../x.png");
    entry("Kleiner Brückenbogen", "saeulenhalle.glb", "assets/ui/editor/saeule.png");
    return deco;
}

// The first id is an empty string, so "no weather" is an entry of the list and not a missing one.
json weather() {
    return json::array({json{{"id", ""}, {"label", "Kein Wetter"}}, json{{"id", "rain"}, {"label", "Regen"}},
                        json{{"id", "storm"}, {"label", "Sturm"}}, json{{"id", "sandstorm"}, {"label", "Sandsturm"}},
                        json{{"id", "snow"}, {"label", "Schnee"}}});
}

// Plain strings and objects with path and thumb are mixed in one array; one object has an empty
// thumb and another an empty path.
json textures() {
    return json::array({"assets/texture-pack-2-ground/textures/grass.png",
                        json{{"path", "assets/texture-pack-2-ground/textures/sand.png"}, {"thumb", "assets/texture-pack-2-ground/thumbs/sand.png"}},
                        "assets/textures/editor/LavaGestein.png",
                        json{{"path", "assets/textures/editor/marmorplatten_gross.png"}, {"thumb", ""}},
                        json{{"path", ""}, {"thumb", "assets/texture-pack-2-ground/thumbs/sand.png"}}});
}

// The fixture every session starts with: unpublished, objects as text.
json firstArena() {
    // Each object departs from a complete deco entry in one way or another: the first has no type,
    // the second has scale 0, the third is an enemy and the last has no file.
    const json objects = json::array({json{{"file", "saeule.glb"}, {"x", -10}, {"z", 6}, {"scale", 5}, {"rotation", 0}},
                                      json{{"type", "deco"}, {"file", "stein.glb"}, {"x", 12.5}, {"z", -8}, {"scale", 0}, {"rotation", 1.5708}},
                                      json{{"type", "enemy"}, {"file", "wolf.glb"}, {"x", 0}, {"z", 0}},
                                      json{{"type", "deco"}, {"x", 3}, {"z", 3}}});
    return json{{"arena_name", "Sandgrube"},
                {"floor_texture", "assets/texture-pack-2-ground/textures/sand.png"},
                {"weather_effect", "storm"},
                {"weather_wind_dir", "left"},
                {"objects_data", objects.dump()}};
}

class Editor final : public EditorBackEnd {
public:
    void setAccess(EditorAccess access) override { with([&] { access_ = access; }); }
    void setSaveAnswer(EditorSaveAnswer answer) override { with([&] { save_ = answer; }); }
    void setObjectsAsArray(bool asArray) override { with([&] { objectsAsArray_ = asArray; }); }
    void setEnvelope(bool wrapped) override { with([&] { envelope_ = wrapped; }); }
    void replaceAccess(std::optional<Reply> reply) override { with([&] { accessReply_ = std::move(reply); }); }
    void replaceHandler(std::optional<Reply> reply) override { with([&] { handlerReply_ = std::move(reply); }); }
    void hold(bool held) override { with([&] { held_ = held; }); }
    bool held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    // Dumps the member that holds the objects, which is itself text, so the result is a quoted
    // JSON string with escaped quotes. An unknown session gives an empty string and is not
    // created. The const lookup needs the key to exist, which both firstArena and a save ensure.
    std::string storedObjects(const std::string& session) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = sessions_.find(session);
        return it == sessions_.end() ? std::string() : it->second.arena["objects_data"].dump();
    }
    int publishedId(const std::string& session) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = sessions_.find(session);
        return it == sessions_.end() ? 0 : it->second.published;
    }

    // A replacement reply goes out as it is, without the envelope. Otherwise the full reply is
    // built first and the access mode then adjusts it.
    Reply accessReply() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (accessReply_) return *accessReply_;
        json r{{"ok", true}, {"locked", false}, {"deco", catalogue()}, {"weather", weather()}, {"textures", textures()}};
        switch (access_) {
        case EditorAccess::Premium:
            // Sent as text, not as a number; the admin case has no limit member at all.
            r["limit"] = "32";
            r["premium_until"] = "31.01.2027";
            break;
        case EditorAccess::LockedWithMessage:
            // Assigns a whole new object, so the deco, weather and texture lists are gone from a
            // locked reply.
            r = json{{"ok", true}, {"locked", true}, {"message", kEditorLockedMessage}};
            break;
        case EditorAccess::LockedSilent:
            r = json{{"ok", true}, {"locked", true}, {"message", ""}};
            break;
        case EditorAccess::AdminWithoutLimit:
            r["is_admin"] = true;
            break;
        }
        return wrap(r);
    }

    // A replacement reply returns before the session is looked up, so a POST then changes nothing.
    // Any method other than GET is treated as a POST with a JSON body.
    Reply handlerReply(const Request& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handlerReply_) return *handlerReply_;
        Session& s = session(request.session);
        if (request.method == "GET") {
            // Works on a copy: turning the objects into an array affects this reply only, and the
            // stored member stays text.
            json arena = s.arena;
            if (objectsAsArray_ && arena["objects_data"].is_string())
                arena["objects_data"] = json::parse(arena["objects_data"].get<std::string>(), nullptr, false);
            return wrap(json{{"success", true}, {"message", ""}, {"published_arena_id", s.published}, {"arena", arena}});
        }
        // With exceptions switched off, a malformed or empty body gives a discarded value, which
        // is not an object and so ends in the refusal below.
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) return wrap(json{{"success", false}, {"message", "Ungültige Anfrage"}});
        if (body.value("action", "") == "delete_player_arena") {
            // Only the published id is cleared; the stored arena stays and the next GET still
            // returns it.
            s.published = 0;
            return wrap(json{{"success", true}, {"message", "Arena gelöscht"}});
        }
        // Stands before the store, so a refused save keeps the old arena and uses up no id.
        // Deleting is handled earlier and still works in this mode.
        if (save_ == EditorSaveAnswer::Refused) return wrap(json{{"success", false}, {"message", "Speichern abgelehnt"}});
        // Stored exactly as posted.
        s.arena = json{{"arena_name", body.value("name", json())},
                       {"floor_texture", body.value("texture", json())},
                       {"weather_effect", body.value("weather_effect", json())},
                       {"weather_wind_dir", body.value("weather_wind_dir", json())},
                       {"join_password", body.value("join_password", json())},
                       {"objects_data", body.value("objects", json::array()).dump()}};
        // Ids are shared by all sessions and raised before use, so the first save gets 701.
        const int id = ++nextId_;
        switch (save_) {
        case EditorSaveAnswer::Published:
            s.published = id;
            return wrap(json{{"success", true}, {"message", "Arena veröffentlicht"}, {"arena_id", id}, {"published", true}});
        // Drafts leave the published id alone: after publishing 701, a draft saved as 702 still
        // has GET report 701.
        case EditorSaveAnswer::DraftNamed:
            return wrap(json{{"success", true}, {"message", "Als Entwurf gespeichert"}, {"arena_id", id}, {"published", false}});
        default:
            return wrap(json{{"success", true}, {"message", "Gespeichert, nicht veröffentlicht"}, {"arena_id", id}, {"published", false}});
        }
    }

private:
    struct Session {
        json arena = firstArena();
        int published = 0;
    };

    // Runs a setter's change under the mutex. The mutex is not recursive, so the callable must not
    // call a method that locks it again.
    template <class F>
    void with(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
    }
    // Creates the session with the first arena when the id is new. Takes no lock itself; the
    // caller must hold the mutex.
    Session& session(const std::string& id) { return sessions_[id]; }
    // With the envelope on, {"success":true} becomes {"json":{"success":true}}. Reads the switch
    // without locking, so it too is called with the mutex held.
    Reply wrap(const json& r) const { return Reply{200, (envelope_ ? json{{"json", r}} : r).dump(), "application/json", {}, {}, -1}; }

    mutable std::mutex mutex_;
    EditorAccess access_ = EditorAccess::Premium;
    EditorSaveAnswer save_ = EditorSaveAnswer::Published;
    bool objectsAsArray_ = false;
    bool envelope_ = false;
    bool held_ = false;
    std::optional<Reply> accessReply_, handlerReply_;
    std::map<std::string, Session> sessions_;
    int nextId_ = 700;
};

// The reply is already built when the wait begins, so a held save has already been stored and
// later switch changes don't alter its text. The stream polls every 10 ms without keeping the
// mutex, which lets a test release it.
Reply heldBack(Reply reply, const std::shared_ptr<Editor>& editor) {
    if (!editor->held()) return reply;
    std::string body = std::move(reply.body);
    // The length has to be read before the body is moved into the lambda below.
    reply.streamLength = static_cast<std::int64_t>(body.size());
    reply.stream = [editor, body = std::move(body)](ReplyStream& out) {
        while (editor->held())
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

}  // namespace

std::shared_ptr<EditorBackEnd> addEditorRoutes(Server& server) {
    auto editor = std::make_shared<Editor>();
    // Fetched before the new route is registered; afterwards the lookup could return this very
    // route, and other pages would loop back into it.
    auto before = server.routed("GET", kEditorPagePath);
    server.route("GET", kEditorPagePath, [editor, before, &server](const Request& request) {
        if (formField(request.query, "page") != "editor") return before ? before(request) : server.fixtureReply(request);
        return heldBack(editor->accessReply(), editor);
    });
    for (const char* method : {"GET", "POST"})
        server.route(method, kEditorHandlerPath, [editor](const Request& request) { return heldBack(editor->handlerReply(request), editor); });
    server.delay(kEditorSlowModel, kEditorSlowModelDelay);
    return editor;
}

}  // namespace standin
