// The arena editor's requests, replies and save body, against the stand-in's editor.
#include "pages/profile/ArenaEditorPage.h"

#include "tests/pages/EditorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editor_test::BackEnd;
using editor_test::settle;
using nlohmann::json;

// The content type defaults to HTML, as a server's error page would have, so a case that sends
// JSON text has to name its type.
standin::Reply plain(int status, const std::string& text, const char* type = "text/html") {
    return standin::Reply{status, text, type, {}, {}, -1};
}

// Members are built in the order they are declared, and that order matters: the app takes its
// configuration from the server, and the page takes the app. Each test gets its own set, so stored
// arenas and request logs do not carry over from one test to the next.
class EditorRequests : public ::testing::Test {
protected:
    // The page's callback is given an empty function, so whatever text the page hands to it has no
    // effect in these tests.
    EditorRequests() : app(server.config()), page(app, [](const std::string&) {}) {}
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.started); }
    // Opens the page and waits until its requests are answered. A fatal failure in here ends this
    // helper but not the test that called it; that test goes on to its own checks.
    void openSettled() {
        page.open();
        ASSERT_TRUE(settle(page));
    }
    BackEnd server;
    App app;
    ArenaEditorPage page;
};

TEST_F(EditorRequests, OpeningAsksAccessThenTheArenaOnceEach) {
    // The arena's objects may arrive as a JSON array or as a text holding one. Both rounds run the
    // same checks, so both forms must give the same page.
    for (const bool asArray : {false, true}) {
        SCOPED_TRACE(asArray ? "objects_data as an array" : "objects_data as a text");
        server.routes->setObjectsAsArray(asArray);
        // Without this the second round would also see the first round's two requests.
        server.server.clearRequests();
        openSettled();
        // Comparing the whole list fails on a repeated request and on a changed order, not just on
        // a missing one.
        EXPECT_EQ(server.log(), (std::vector<std::string>{"GET access", "GET arena"}));
        EXPECT_TRUE(page.loaded);
        EXPECT_FALSE(page.locked);
        EXPECT_EQ(page.objectLimit, 32);  // "32" as a text
        EXPECT_EQ(page.premiumUntil, "31.01.2027");
        EXPECT_EQ(page.arenaName, "Sandgrube");
        EXPECT_EQ(page.floorTexture, "assets/texture-pack-2-ground/textures/sand.png");
        EXPECT_EQ(page.weatherEffect, "storm");
        EXPECT_EQ(page.windDir, "left");
        EXPECT_EQ(page.publishedArenaId, 0);
        // The element of another type and the one without a file are dropped; kept ones keep their keys.
        ASSERT_EQ(page.objects.size(), 2u) << page.objects.dump();
        EXPECT_EQ(page.objects[0]["file"], "saeule.glb");
        EXPECT_EQ(page.objects[1]["file"], "stein.glb");
        EXPECT_EQ(page.objects[1]["type"], "deco");
        EXPECT_TRUE(page.message.empty()) << page.message;
        EXPECT_TRUE(page.canSave());
    }
}

TEST_F(EditorRequests, AccessRepliesAndTheirLimits) {
    openSettled();
    // A limit of -1 in a row means parseAccess must leave objectLimit alone, which the loop
    // detects by setting -1 beforehand.
    struct Case {
        const char* name;
        json reply;
        bool locked;
        int limit;
        std::string message;
    };
    const std::string premium =
        "Der Arena-Editor ist nur mit aktivem Premium nutzbar. Kaufst du in der Bank ein Premium-Paket, hast du für diese Laufzeit Zugriff.";
    // A limit that is missing, zero, negative or not a number falls back to 10000 for an admin and
    // 32 for a player, so "-3" gives 32 while "48" is taken as it is. The admin flag may be the
    // number 1, but ok as the text "true" counts as a refusal. A refusal with an empty or missing
    // message shows the premium text, otherwise the server's own words.
    const std::vector<Case> cases = {
        {"admin without limit", {{"ok", true}, {"is_admin", true}}, false, 10000, ""},
        {"player without limit", {{"ok", true}}, false, 32, ""},
        {"limit as text", {{"ok", true}, {"limit", "48"}}, false, 48, ""},
        {"limit 0, admin", {{"ok", true}, {"is_admin", 1}, {"limit", 0}}, false, 10000, ""},
        {"limit below 0", {{"ok", true}, {"limit", "-3"}}, false, 32, ""},
        {"limit as nan text", {{"ok", true}, {"limit", "nan"}}, false, 32, ""},
        {"locked and ok", {{"ok", true}, {"locked", true}, {"message", ""}}, true, -1, premium},
        {"not ok, own message", {{"ok", false}, {"message", "Nein."}}, true, -1, "Nein."},
        {"ok as text", {{"ok", "true"}}, true, -1, premium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening first gives each case a page with no request still out, even after a case that
        // locked it.
        page.open();
        ASSERT_TRUE(settle(page));
        page.message.clear();
        // No row expects -1 unless access is refused, so a limit that was not written shows up.
        page.objectLimit = -1;
        server.server.clearRequests();
        // The opening has already set these flags. They are put back so that the checks below see
        // what parseAccess does by itself.
        page.loaded = false;
        page.locked = false;
        page.parseAccess(c.reply);
        EXPECT_EQ(page.locked, c.locked);
        EXPECT_EQ(page.objectLimit, c.limit);
        EXPECT_EQ(page.message, c.message);
        if (c.locked) {
            EXPECT_TRUE(page.loaded);
            EXPECT_FALSE(page.request.has_value()) << "a refused editor asks for no arena";
        } else {
            EXPECT_TRUE(page.request.has_value()) << "the arena is asked next";
            // Waiting here also keeps the arena request from running into the next case.
            ASSERT_TRUE(settle(page));
            EXPECT_EQ(server.log(), std::vector<std::string>{"GET arena"});
        }
    }
}

TEST_F(EditorRequests, ArenaRepliesAsRead) {
    openSettled();
    struct Case {
        const char* name;
        json reply;
        std::string wind;
        int published;
        std::vector<std::string> files;
        std::string message;
    };
    // The two objects from the opening. Putting them back before each case shows whether a reply
    // replaces the layout or leaves it.
    const json layoutBefore = page.objects;
    const std::vector<Case> cases = {
        {"upper-case wind", {{"success", true}, {"arena", {{"weather_wind_dir", "LEFT"}, {"objects_data", "[{\"file\":\"a.glb\"}]"}}}}, "right", 0, {"a.glb"}, ""},
        {"published id inside the record is not read",
         {{"success", true}, {"arena", {{"published_arena_id", 9}, {"objects_data", json::array({{{"file", "b.glb"}, {"type", ""}}})}}}},
         "right", 0, {"b.glb"}, ""},
        {"published id at the top, as text", {{"success", true}, {"published_arena_id", "77"}, {"arena_name", "X"}, {"objects_data", "[]"}}, "right", 77, {}, ""},
        {"objects text that is no JSON", {{"success", true}, {"published_arena_id", 5}, {"arena", {{"objects_data", "[{"}}}}, "right", 5, {},
         ArenaEditorPage::kUnreadableLayoutText},
        {"record without arena member", {{"success", true}, {"weather_wind_dir", "left"}, {"objects_data", "[{\"file\":\"c.glb\",\"type\":\"deco\"}]"}}, "left", 0, {"c.glb"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the objects text "[{" the two objects become none and the unreadable-layout message
        // is set, yet the published id 5 from the same reply is still taken.
        page.objects = layoutBefore;
        page.message.clear();
        page.parseArena(c.reply);
        // The wind is not reset between cases, so "right" after a reply without a wind is what
        // parseArena falls back to. "LEFT" also gives "right", because the comparison is
        // case-sensitive.
        EXPECT_EQ(page.windDir, c.wind);
        EXPECT_EQ(page.publishedArenaId, c.published);
        std::vector<std::string> files;
        for (const json& o : page.objects) files.push_back(o["file"].get<std::string>());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(page.message, c.message);
    }
    // A refused arena keeps the layout and names the fault in red.
    page.objects = layoutBefore;
    page.parseArena(json{{"success", false}});
    EXPECT_EQ(page.objects, layoutBefore);
    EXPECT_EQ(page.message, "Arena nicht ladbar");
    EXPECT_FALSE(page.messageOk);
}

TEST_F(EditorRequests, TheSaveBodyByteForByte) {
    openSettled();
    page.arenaName = "Grube \"Süd\"";
    page.joinPassword = "geheim";
    page.floorTexture = "";
    page.weatherEffect = "rain";
    page.windDir = "LEFT";
    // The first object loses its type and its scale 0 becomes 5.0. The text in the middle is
    // dropped. In the last, the text "2.5" is read as a number, "nan" and the overflowing "1e999"
    // become 0.0, the infinite scale becomes 5.0, and the numeric file 7 turns into "7.000000".
    page.objects = json::array({json{{"file", "saeule.glb"}, {"x", 10}, {"z", -5}, {"scale", 0}, {"rotation", 1.5}, {"type", "deco"}},
                                json("not an object"),
                                json{{"file", 7}, {"x", "2.5"}, {"z", "nan"}, {"scale", "inf"}, {"rotation", "1e999"}}});
    // The keys come out in alphabetical order because nlohmann::json keeps its objects sorted, and
    // whole numbers carry ".0" because they are written as doubles. The wind "LEFT" is sent as
    // "right".
    EXPECT_EQ(page.saveBody(),
              "{\"join_password\":\"geheim\",\"name\":\"Grube \\\"Süd\\\"\",\"objects\":["
              "{\"file\":\"saeule.glb\",\"rotation\":1.5,\"scale\":5.0,\"x\":10.0,\"z\":-5.0},"
              "{\"file\":\"7.000000\",\"rotation\":0.0,\"scale\":5.0,\"x\":2.5,\"z\":0.0}],"
              "\"publish\":1,\"texture\":\"\",\"weather_effect\":\"rain\",\"weather_wind_dir\":\"right\"}");
}

TEST_F(EditorRequests, SaveRepliesAndTheirColours) {
    // When idSet is false, the published id from before the save must survive the reply.
    struct Case {
        const char* name;
        standin::EditorSaveAnswer answer;
        bool envelope;
        bool ok;
        std::string message;
        bool idSet;
    };
    const std::vector<Case> cases = {
        {"published", standin::EditorSaveAnswer::Published, false, true, "Arena veröffentlicht", true},
        {"published, wrapped", standin::EditorSaveAnswer::Published, true, true, "Arena veröffentlicht", true},
        {"draft named", standin::EditorSaveAnswer::DraftNamed, false, true, "Als Entwurf gespeichert", true},
        {"draft unnamed turns red", standin::EditorSaveAnswer::DraftUnnamed, false, false, "Gespeichert, nicht veröffentlicht", true},
        {"refused", standin::EditorSaveAnswer::Refused, false, false, "Speichern abgelehnt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->setSaveAnswer(c.answer);
        server.routes->setEnvelope(c.envelope);
        openSettled();
        // Set after the opening, because the arena reply writes this field too. A refused save
        // must leave the 3, while the other answers bring an id above 700.
        page.publishedArenaId = 3;
        server.server.clearRequests();
        page.save();
        ASSERT_TRUE(settle(page));
        ASSERT_EQ(server.posts().size(), 1u);
        EXPECT_EQ(page.messageOk, c.ok);
        EXPECT_EQ(page.message, c.message);
        if (c.idSet) EXPECT_GT(page.publishedArenaId, 700);
        else EXPECT_EQ(page.publishedArenaId, 3);
    }
    server.routes->setEnvelope(false);
    // Messages the stand-in does not write: the page's own words.
    struct Own {
        // Success without published keeps the word "Gespeichert" but is not marked as ok, and a
        // success of 0 counts as a failure.
        json reply;
        bool ok;
        std::string message;
    };
    for (const Own& o : std::vector<Own>{{{{"success", true}}, false, "Gespeichert"},
                                         {{{"success", true}, {"published", true}}, true, "Gespeichert"},
                                         {{{"success", 0}}, false, "Fehler"}}) {
        SCOPED_TRACE(o.reply.dump());
        // The page is not reopened in this loop: the replaced reply would answer the arena request
        // as well, and saving needs an arena that loaded.
        server.routes->replaceHandler(standin::Reply{200, o.reply.dump(), "application/json", {}, {}, -1});
        page.save();
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.messageOk, o.ok);
        EXPECT_EQ(page.message, o.message);
    }
}

TEST_F(EditorRequests, DeleteSendsOnlyWithAPublishedArena) {
    openSettled();
    server.server.clearRequests();
    page.deletePublished();
    // With no published id the call returns without starting a request, so there is nothing to
    // wait for.
    EXPECT_FALSE(page.request.has_value());
    page.save();
    ASSERT_TRUE(settle(page));
    // The save has to bring an id first, or the second delete would send nothing either.
    ASSERT_GT(page.publishedArenaId, 0);
    page.deletePublished();
    ASSERT_TRUE(settle(page));
    const std::vector<std::string> posts = server.posts();
    ASSERT_EQ(posts.size(), 2u);
    // The first post is the save, so the delete is the second. Its body names no arena id.
    EXPECT_EQ(posts[1], "{\"action\":\"delete_player_arena\"}");
    EXPECT_EQ(page.publishedArenaId, 0);
    EXPECT_TRUE(page.messageOk);
    EXPECT_EQ(page.message, "Arena gelöscht");
}

TEST_F(EditorRequests, RepliesThatAreNotJson) {
    struct Case {
        const char* name;
        standin::Reply reply;
        std::string message;
    };
    // An unreadable reply ends the loading with an error that shows the HTTP status, but does not
    // lock the editor, unlike a readable refusal. The 300 nested arrays are well-formed JSON and
    // fail on depth alone.
    const std::vector<Case> cases = {
        {"html 500", plain(500, "<html>Fehler</html>"), "Antwort ungültig (HTTP 500)"},
        {"empty 200", plain(200, ""), "Antwort ungültig (HTTP 200)"},
        {"nested deeper than 256", plain(200, std::string(300, '[') + std::string(300, ']'), "application/json"), "Antwort ungültig (HTTP 200)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->replaceAccess(c.reply);
        openSettled();
        EXPECT_TRUE(page.loaded);
        EXPECT_FALSE(page.locked);
        EXPECT_FALSE(page.messageOk);
        EXPECT_EQ(page.message, c.message);
    }
    // 256 levels are still JSON: an array is no access object, so the editor is refused.
    server.routes->replaceAccess(plain(200, std::string(256, '[') + std::string(256, ']'), "application/json"));
    openSettled();
    EXPECT_TRUE(page.locked);
}

// After a failed access or arena load the layout in memory is empty or stale:
// saving it would publish it over the stored arena.
TEST_F(EditorRequests, NoSaveBeforeThisOpeningsArenaReply) {
    struct Case {
        const char* name;
        bool accessFails;
    };
    // The two cases break one request each, access or arena, because saving has to stay disabled
    // whichever of them fails.
    for (const Case& c : {Case{"access not JSON", true}, Case{"arena not JSON", false}}) {
        SCOPED_TRACE(c.name);
        if (c.accessFails) server.routes->replaceAccess(plain(502, "Bad Gateway"));
        else server.routes->replaceHandler(plain(500, "<b>Fatal error</b>"));
        openSettled();
        EXPECT_FALSE(page.messageOk);
        EXPECT_FALSE(page.message.empty());
        EXPECT_FALSE(page.canSave());
        server.server.clearRequests();
        page.save();
        // save() checks for itself whether saving is allowed, so calling it directly starts no
        // request either.
        EXPECT_FALSE(page.request.has_value());
        EXPECT_TRUE(server.posts().empty());
        // Reopening loads again; once the arena is there, saving works.
        server.routes->replaceAccess(std::nullopt);
        server.routes->replaceHandler(std::nullopt);
        openSettled();
        EXPECT_TRUE(page.canSave());
        page.save();
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(server.posts().size(), 1u);
    }
    // A refused arena reply (JSON, success false) leaves it disabled too.
    server.routes->replaceHandler(standin::Reply{200, "{\"success\":false}", "application/json", {}, {}, -1});
    openSettled();
    EXPECT_EQ(page.message, "Arena nicht ladbar");
    EXPECT_FALSE(page.canSave());
}

TEST_F(EditorRequests, OpenWhileASaveIsOutKeepsEverything) {
    openSettled();
    page.arenaName = "Neu";
    page.panX = 20.0f;
    // Held replies keep the save unanswered, so that open() is certain to be called while it is
    // out.
    server.routes->hold(true);
    page.save();
    ASSERT_TRUE(page.request.has_value());
    page.open();
    EXPECT_EQ(page.arenaName, "Neu");
    EXPECT_EQ(page.panX, 20.0f);
    // The request that is out is still the save's. Had open() started its own, the save's reply
    // could no longer be matched to it.
    EXPECT_EQ(page.requestKind, 3);
    server.routes->hold(false);
    // Once released, the save's reply is handled as usual, with its message and the new id.
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.message, "Arena veröffentlicht");
    EXPECT_GT(page.publishedArenaId, 0);
}

TEST_F(EditorRequests, SavedLayoutComesBackAsPosted) {
    openSettled();
    // These numbers are exact in binary, so they can be compared for equality after being written
    // as text and read back. There is no type here, since the save body leaves it out.
    page.objects = json::array({json{{"file", "fass.glb"}, {"x", 3.0}, {"z", -4.0}, {"scale", 2.5}, {"rotation", 0.25}}});
    page.arenaName = "Zweite";
    page.save();
    ASSERT_TRUE(settle(page));
    // Opening again loads the arena from the server, so the checks below see what was stored and
    // not what the page still held.
    page.open();
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.arenaName, "Zweite");
    EXPECT_EQ(page.objects, json::array({json{{"file", "fass.glb"}, {"rotation", 0.25}, {"scale", 2.5}, {"x", 3.0}, {"z", -4.0}}}));
    EXPECT_GT(page.publishedArenaId, 0);
}

}  // namespace
