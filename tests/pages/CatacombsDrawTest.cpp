// The whole client at 1920x1080 against the stand-in: the catacombs in each of
// their views, drawn with OpenGL and read back as the player sees them.
// (Set VLM_SCREENSHOT_DIR to keep the pictures.)
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/CatacombsDraw.h"
#include "pages/profile/CatacombsPage.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/pages/CatacombsFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/PageHarness.h"
#include "tests/support/PixelCount.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using catacombs_test::BackEnd;
using testing_support::RecordedText;
using testing_support::TempDir;
using testing_support::TextRecorder;

// The frame hook compares the elapsed time with this on each call and closes the window once it is
// passed, so a scene whose state never arrives ends the run instead of hanging it. The scene
// counter then tells which scene was waiting.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

// What is kept of one scene. The checks run after the App's loop has ended, so the pixels, the
// texts and the scale are copied here while the frame is still at hand.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    std::vector<RecordedText> texts;  // what the UI kit drew in the kept frame
    float s = 1.0f;                   // the content scale

    int count(int r, int g, int b, int tolerance = 0) const {
        return testing_support::countColour(rgba, r, g, b, tolerance);
    }
    // Pixels in a rectangle within a tolerance of a colour, or (away) farther from it than that.
    int countIn(ImVec2 min, ImVec2 max, uint32_t rgb, int tolerance, bool away = false) const {
        // The colour is written as 0xRRGGBB: 0xC4A574 splits into 196, 165 and 116.
        const int r = static_cast<int>(rgb >> 16) & 0xFF, g = static_cast<int>(rgb >> 8) & 0xFF, b = static_cast<int>(rgb) & 0xFF;
        int n = 0;
        // The rectangle is cut to the picture, so positions worked out from a label near the edge
        // cannot index outside the buffer. The right and bottom edges are exclusive, and an empty
        // rectangle counts 0.
        for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(height, static_cast<int>(max.y)); ++y)
            for (int x = std::max(0, static_cast<int>(min.x)); x < std::min(width, static_cast<int>(max.x)); ++x) {
                // Four bytes a pixel, rows packed without padding, and row 0 matched to y = 0 of
                // the recorded texts. The fourth byte, alpha, is not compared.
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
                const bool near = std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
                // The two flags differ exactly when the pixel is wanted: a near one if away is
                // false, a far one if away is true. Far means that at least one channel is off by
                // more than the tolerance.
                n += near != away;
            }
        return n;
    }
    // The whole text has to match and clipped texts are passed over, so null means the player does
    // not see it. The pointer leads into texts and holds as long as this Shot keeps them
    // unchanged.
    const RecordedText* text(std::string_view t) const {
        for (const RecordedText& r : texts)
            if (r.text == t && r.visible()) return &r;
        return nullptr;
    }
    bool shows(std::string_view t) const { return text(t) != nullptr; }
    // Visible matches stay in the order they were recorded; the members check relies on that to
    // pair each button with its row.
    std::vector<const RecordedText*> all(std::string_view t) const {
        std::vector<const RecordedText*> out;
        for (const RecordedText& r : texts)
            if (r.text == t && r.visible()) out.push_back(&r);
        return out;
    }
    // Goes into failure messages. Clipped texts are marked, which tells a text drawn out of view
    // from one not drawn at all.
    std::string dump() const {
        std::string out;
        for (const RecordedText& r : texts) out += "  " + r.text + (r.visible() ? "\n" : "  (clipped)\n");
        return out;
    }
};

// Drawn at full strength (enabled) or dimmed (a disabled button's label).
bool fullStrength(const RecordedText* t) { return t && (t->colour & IM_COL32_A_MASK) == IM_COL32_A_MASK; }

// One step of the run. The frame hook calls setup and ready while the App is running; check is
// called later with the stored picture. A scene without a check is judged by the pixel counts at
// the end of the test, or just by having been reached.
struct Scene {
    const char* name;
    std::function<void(CatacombsPage&)> setup;   // once, when the scene starts
    std::function<bool(CatacombsPage&)> ready;   // the state the picture shows
    std::function<void(const Shot&)> check = nullptr;  // what the picture has to show
};

// The parchment of the page's input fields.
constexpr uint32_t kField = 0xC4A574;

// Both request slots have to be empty, because the page drops an action posted while a load is
// out. A setup run too early would lose its request and the scene would wait in vain.
bool idle(const CatacombsPage& p) { return p.loaded && !p.pageRequest && !p.reinforceRequest; }
// Asked again on each frame until the texture has an id. Without this wait a picture could be
// taken while the portraits are still missing.
bool pictureReady(const std::string& webPath) { return loadTexture(assetPath(webPath), false).id != 0; }

TEST(CatacombsDraw, EveryViewAsThePlayerSeesIt) {
    // Declared before the App so that it is destroyed after it; the scenes also hold a reference
    // to it.
    BackEnd server;
    ASSERT_TRUE(server.started);
    TempDir local;
    const std::string publicRoot = local.file("public");
    assets::configure(publicRoot, server.server.baseUrl() + "/public", local.file("store"));

    ClientConfig config = server.config();
    config.public_root = publicRoot;
    config.window_width = 1920;
    config.window_height = 1080;
    // A loopback port with nobody listening keeps the arena connection away from any real server.
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    App app(std::move(config));

    // The order matters, for all scenes share one page and one back end and each starts from what
    // the last one left. The report needs the sessions loaded by the battles scene, the donation
    // and the tax need a clan, and so leaving the clan comes last.
    const std::vector<Scene> scenes = {
        {"profile", [](CatacombsPage&) {},
         [](CatacombsPage& p) { return idle(p) && pictureReady("assets/images/chars/versus.webp"); }},
        {"settings",
         [](CatacombsPage& p) {
             // The picture waits until the snapshot itself reports two-factor as on, so the status
             // text and the button to switch it off come from the reply and not from a local
             // guess.
             p.postAction({{"action", "twofa_begin"}});
             p.view = "settings";
             p.renameOpen = true;
         },
         [](CatacombsPage& p) { return idle(p) && catacombs::pageJsonBool(p.snapshot, "twofa"); },
         [](const Shot& s) {
             for (const char* t : {"Passwort ändern", "Altes Passwort", "Neues Passwort", "Authenticator-Code", "PASSWORT SPEICHERN",
                                   "E-Mail ändern", "Aktuell: marcus@velmora.test", "Neue E-Mail", "Altes Passwort (zur Sicherheit)",
                                   "EMAIL SPEICHERN", "ABBRECHEN", "Zwei-Faktor-Authentifizierung", "Status: 2FA aktiviert",
                                   "2FA DEAKTIVIEREN", "Daten Ändern", "OK (350.000 GOLD)"})
                 EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
             EXPECT_FALSE(s.shows("2FA AKTIVIEREN"));
             EXPECT_FALSE(s.shows("USERNAME ÄNDERN")) << "the form is open";
             EXPECT_FALSE(s.shows("DEIN PROFIL")) << "the settings stand in its place";
             EXPECT_FALSE(fullStrength(s.text("OK (350.000 GOLD)"))) << "no new name yet";
             EXPECT_TRUE(fullStrength(s.text("PASSWORT SPEICHERN")));
             // Six parchment fields, each as wide as the middle column, from the first label to the last button.
             const RecordedText* first = s.text("Altes Passwort");
             const RecordedText* last = s.text("OK (350.000 GOLD)");
             ASSERT_TRUE(first && last);
             // The area runs from the first field's label to the last button, 300 units wide. The
             // bound is a minimum of 150 by 12 units for each of six fields, 10800 pixels at scale
             // 1; areas grow with the square of the scale.
             EXPECT_GT(s.countIn(ImVec2(first->min.x, first->min.y), ImVec2(first->min.x + 300.0f * s.s, last->min.y), kField, 6),
                       static_cast<int>(6 * 150 * 12 * s.s * s.s))
                 << "the input fields";
         }},
        {"portraits", [](CatacombsPage& p) { p.view = "avatar"; },
         [](CatacombsPage& p) {
             return idle(p) && pictureReady("assets/images/chars/versus.webp") && pictureReady("assets/images/chars/tessa.webp") &&
                    pictureReady("assets/images/chars/brutus.webp") && pictureReady("assets/images/chars/quenari/char.webp");
         },
         [](const Shot& s) {
             const RecordedText* heading = s.text("Profilbild");
             ASSERT_NE(heading, nullptr) << s.dump();
             EXPECT_FALSE(s.shows("DEIN PROFIL"));
             // Four 48-unit tiles in a row below the heading, 52 units apart, each holding a picture.
             const float side = 48.0f * s.s, top = heading->min.y + 16.0f * s.s;
             for (int k = 0; k < 4; ++k) {
                 SCOPED_TRACE(k);
                 const float left = heading->min.x + static_cast<float>(k) * 52.0f * s.s;
                 // The inset of 3 pixels leaves the tile's border out. Counted are the pixels
                 // unlike 0x312114, and an eighth of the tile must be so: 288 of 2304 at scale 1.
                 EXPECT_GT(s.countIn(ImVec2(left + 3, top + 3), ImVec2(left + side - 3, top + side - 3), 0x312114, 12, true),
                           static_cast<int>(side * side / 8))
                     << "a picture in the tile";
             }
             // The place where a fifth tile would start, 208 units from the left. There the count
             // must stay below a twentieth of a tile, 115 pixels at scale 1, which leaves room for
             // stray drawing but not for a picture.
             const float fifth = heading->min.x + 4.0f * 52.0f * s.s;
             EXPECT_LT(s.countIn(ImVec2(fifth + 3, top + 3), ImVec2(fifth + side - 3, top + side - 3), 0x312114, 12, true),
                       static_cast<int>(side * side / 20))
                 << "no fifth tile";
         }},
        {"battles",
         [](CatacombsPage& p) {
             // The view has to be set before the load, because the page's address carries it and
             // the reply is expected to bring the sessions for it.
             p.view = "battles";
             p.load();
         },
         [](CatacombsPage& p) { return idle(p) && !catacombs::pageJsonArray(p.snapshot, "sessions").empty(); },
         [](const Shot& s) {
             for (const char* t : {"Kampflogs:", "Beginn", "Ende", "Kämpfe", "Kills", "SP", "ZURÜCK", "1.250 SP (Turnier)"})
                 EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
             // Eight of the ten sessions, one row under the other.
             float lastY = 0.0f;
             for (int i = 0; i < 10; ++i) {
                 // Three sessions share a day and the hour rises with the index: 0 gives "14.12.
                 // 10:00", 3 gives "13.12. 13:00" and 7 gives "12.12. 17:00".
                 const std::string started = std::to_string(14 - i / 3) + ".12. 1" + std::to_string(i) + ":00";
                 const RecordedText* row = s.text(started);
                 // Rows 0 to 7 must be visible; 8 and 9 may be absent or clipped, since both read
                 // as null here.
                 EXPECT_EQ(row != nullptr, i < 8) << started;
                 if (!row) continue;
                 if (i > 0) {
                     EXPECT_NEAR(row->min.y - lastY, 16.0f * s.s, 0.5f) << started;
                 }
                 lastY = row->min.y;
             }
             EXPECT_FALSE(s.shows("Kampfbericht")) << "no report open";
         }},
        {"report", [](CatacombsPage& p) { p.openBattle = 0; }, idle},
        {"members",
         [](CatacombsPage& p) {
             // Closes the report the scene before had opened. The pixel counts at the end compare
             // the two pictures to prove that it is gone.
             p.openBattle = -1;
             p.view = "members";
         },
         idle,
         [](const Shot& s) {
             // Listed from top to bottom with the founder first, so that the button with index i
             // belongs to rows[i + 1].
             const char* rows[] = {"marcus   Lvl 42   Versus   Gründer", "Ilva   Lvl 38   Tessa", "Tarek   Lvl 35   Brutus",
                                   "Doran   Lvl 30   Versus", "Ysra   Lvl 27   Tessa", "Malgor   Lvl 22   Brutus"};
             for (const char* row : rows) EXPECT_TRUE(s.shows(row)) << row << "\n" << s.dump();
             EXPECT_FALSE(s.shows("Fenris   Lvl 50   Brutus   Gründer")) << "another clan's member";
             // Everyone but the founder can be kicked, each on his own row.
             const auto kicks = s.all("KICK");
             // Asserted rather than expected because the loop indexes rows with it: five buttons
             // reach rows[5], the last entry, and a sixth would run past the array.
             ASSERT_EQ(kicks.size(), 5u);
             for (size_t i = 0; i < kicks.size(); ++i) {
                 const RecordedText* row = s.text(rows[i + 1]);
                 ASSERT_NE(row, nullptr);
                 EXPECT_NEAR(kicks[i]->centre().y, row->centre().y, 6.0f * s.s) << rows[i + 1];
             }
             EXPECT_FALSE(s.shows("CLAN INFORMATIONEN")) << "the overview is not drawn";
         }},
        {"manage-leave",
         [](CatacombsPage& p) {
             // Set directly and without a request of its own, as an accepted reply would disarm
             // the confirmation before the picture is taken.
             p.view = "manage";
             p.leaveConfirm = true;
         },
         idle,
         [](const Shot& s) {
             for (const char* t : {"VERWALTUNG 2", "Neuling  14.12. 18:02", "Nehmt mich auf, ich bin stark.", "Wanderer  15.12. 07:45",
                                   "Suche einen Clan.", "BESCHREIBUNG", "WEBSEITE", "WIRKLICH VERLASSEN"})
                 EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
             EXPECT_EQ(s.all("ANNEHMEN").size(), 2u);
             EXPECT_EQ(s.all("ABLEHNEN").size(), 2u);
             EXPECT_EQ(s.all("SPEICHERN").size(), 2u);
             EXPECT_FALSE(s.shows("CLAN VERLASSEN")) << "the confirmation stands in its place";
             // The management tab is the highlighted one.
             const RecordedText* tab = s.text("VERWALTUNG 2");
             const RecordedText* other = s.text("MITGLIEDER");
             ASSERT_TRUE(tab && other);
             // Counts the highlight colour in a box of 120 by 18 units around a label's centre,
             // 2160 pixels at scale 1. The active tab has to fill more than 1200 of them, the
             // other one none.
             const auto fill = [&](const RecordedText* label) {
                 return s.countIn(ImVec2(label->centre().x - 60.0f * s.s, label->centre().y - 9.0f * s.s),
                                  ImVec2(label->centre().x + 60.0f * s.s, label->centre().y + 9.0f * s.s), 0x5A3018, 4);
             };
             EXPECT_GT(fill(tab), static_cast<int>(100 * 12 * s.s * s.s));
             EXPECT_EQ(fill(other), 0);
         }},
        {"reinforce",
         [](CatacombsPage& p) {
             // The reinforcements travel in a slot of their own. An empty slot also follows a
             // failed reply, so the scene waits for the list itself as well.
             p.view = "reinforce";
             p.loadReinforcements();
         },
         [](CatacombsPage& p) { return idle(p) && p.reinforcements.contains("reinforcements"); },
         [](const Shot& s) {
             for (const char* t : {"Dein Gold: 500.000,00    Spendbare SP: 900    Max. Mitglieder: 20", "Kaserne", "Schmiede", "Tempel",
                                   "Mauer", "Stufe 2/10", "Gold 5.000,50 / 20.000,00    SP 100 / 500", "Eisenbarren 3/10   Holzbalken 5/5",
                                   "Erst ab Clan-Level 6.", "+10% Verteidigung   ·   Maximale Stufe erreicht", "SPENDEN-HISTORY"})
                 EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
             EXPECT_FALSE(s.shows("Ohne Schlüssel"));
             EXPECT_EQ(s.all("SPENDEN").size(), 2u) << "the two cards that take donations";
             // Four cards on their dark fill, the history's title below them (its lines lie below the display).
             EXPECT_GT(s.count(0x1a, 0x10, 0x08), static_cast<int>(4 * 400 * 40 * s.s * s.s)) << "the cards";
             const RecordedText* history = s.text("SPENDEN-HISTORY");
             const RecordedText* last = s.text("+10% Verteidigung   ·   Maximale Stufe erreicht");
             ASSERT_TRUE(history && last);
             EXPECT_GT(history->min.y, last->max.y);
         }},
        {"own-clan-success",
         [](CatacombsPage& p) {
             p.view = "overview";
             p.silverDonation = "500";
             // The amount is handed over in the action's fields; the input buffer set above is
             // just what the picture shows as typed.
             p.postAction({{"action", "donate_silver"}, {"amount", "500"}});
         },
         [](CatacombsPage& p) { return idle(p) && p.statusOk && !p.statusText.empty(); }},
        {"status-error",
         [&](CatacombsPage& p) {
             // The refusal is armed before the action is posted, so that it meets this very
             // request. The wait then compares the exact text, because the success message of the
             // scene before may still stand until the reply is in.
             server.routes->refuseNext("set_clan_tax", "Die Steuer ist diese Woche gesperrt.");
             p.postAction({{"action", "set_clan_tax"}, {"clan_tax_percent", "12"}});
         },
         [](CatacombsPage& p) { return idle(p) && !p.statusOk && p.statusText == "Die Steuer ist diese Woche gesperrt."; }},
        {"founding", [](CatacombsPage& p) { p.postAction({{"action", "leave_clan"}}); },
         [](CatacombsPage& p) { return idle(p) && !catacombs::pageJsonBool(p.snapshot, "in_clan"); },
         [](const Shot& s) {
             // The heading marks the left and top of the form, and everything measured below hangs
             // on it, so the check ends here if it is missing.
             const RecordedText* head = s.text("EIGENEN CLAN GRÜNDEN");
             ASSERT_NE(head, nullptr) << s.dump();
             EXPECT_TRUE(s.shows("Kostet 200.000 Silber."));
             EXPECT_FALSE(fullStrength(s.text("GRÜNDEN"))) << "no name and tag yet";
             for (const char* t : {"DEIN CLAN", "CLANKASSE", "VERSTÄRKEN", "CLAN-NACHRICHTEN", "SILBER EINZAHLEN"})
                 EXPECT_FALSE(s.shows(t)) << t;
             // Name, tag and website: three parchment fields in the right column.
             const RecordedText* button = s.text("GRÜNDEN");
             ASSERT_NE(button, nullptr);
             // From below the heading to above the button, starting 6 units left of the heading.
             // The minimum is 60 by 12 units for each of three fields, 2160 pixels at scale 1.
             EXPECT_GT(s.countIn(ImVec2(head->min.x - 6.0f * s.s, head->max.y), ImVec2(head->min.x + 400.0f * s.s, button->min.y), kField, 6),
                       static_cast<int>(3 * 60 * 12 * s.s * s.s))
                 << "the three fields";
         }},
    };

    // Keyed by scene name, so the names have to be unique: a second scene with the same one would
    // overwrite the first picture.
    std::map<std::string, Shot> shots;
    // The hook runs after each frame is drawn: the recorder then holds that frame's texts.
    TextRecorder recorder;
    // The hook's progress, kept between frames: started once the page is open, sceneSet once this
    // scene's setup has run, drawnReady once its state was reached. The last two start anew for
    // each scene.
    size_t scene = 0;
    bool started = false, sceneSet = false, drawnReady = false;
    size_t getsAfterOpen = 0;
    std::string firstQuery;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        // Taken and cleared before any of the returns below, so that a frame's texts never mix
        // with those of earlier frames.
        const std::vector<RecordedText> frameTexts = recorder.texts();
        recorder.clear();
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!started) {
            // The login is skipped by setting the session. The screen may not be there yet, so
            // request and navigation are repeated on each frame until navigate succeeds.
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame->navigate("page=katakomben")) started = true;
            return;
        }
        CatacombsPage& page = *app.mainFrame->catacombsPage;
        // Closing the window is just a request, so the hook may be called once more after the last
        // scene and must not index past the list.
        if (scene >= scenes.size()) return;
        const Scene& s = scenes[scene];
        if (!sceneSet) {
            if (!idle(page)) return;  // the first snapshot, or the last scene's request
            // Counted before the first setup can send anything, so the number covers the opening
            // of the page alone.
            if (scene == 0) {
                getsAfterOpen = server.pageGets().size();
                firstQuery = server.pageGets().empty() ? std::string() : server.pageGets().front().query;
            }
            s.setup(page);
            sceneSet = true;
            drawnReady = false;
            // This frame was drawn before setup changed the page, so it cannot be the picture. At
            // best setup runs after frame n, ready holds after n + 1 and frame n + 2 is kept.
            return;
        }
        if (!drawnReady) {
            // The frame that follows is the first drawn in the awaited state.
            drawnReady = s.ready(page);
            return;
        }
        Shot& shot = shots[s.name];
        shot.rgba = testing_support::readBackBuffer(app.window, shot.width, shot.height);
        shot.texts = frameTexts;
        // The checks turn units into pixels with the scale that held for this frame.
        shot.s = contentScale();
        testing_support::saveScreenshot(std::string("catacombs-") + s.name, shot.rgba, shot.width, shot.height);
        ++scene;
        sceneSet = false;
        if (scene == scenes.size()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    // The asset settings are not owned by this test's objects, so they are replaced while the
    // temporary directory and the server still exist.
    assets::shutdown();
    assets::configure("", "", "");

    EXPECT_EQ(result, 0);
    // Has to stop the test here: the lookups below would create empty pictures for scenes not
    // reached and bury the real cause under follow-up failures.
    ASSERT_EQ(scene, scenes.size()) << "stuck at " << (scene < scenes.size() ? scenes[scene].name : "");
    EXPECT_EQ(getsAfterOpen, 1u) << "opening the page sends one GET";
    EXPECT_EQ(firstQuery, "page=katakomben&client_snapshot=1");
    for (const auto& [name, shot] : shots) {
        EXPECT_EQ(shot.width, 1920) << name;
        EXPECT_EQ(shot.height, 1080) << name;
    }
    // An ASSERT inside a check leaves just that check, so the remaining scenes are still judged;
    // the trace names the scene in their messages.
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        if (s.check) s.check(shots[s.name]);
    }
    // The portrait's gold frame; the report's box with its dark inner field; the two status looks.
    EXPECT_GT(shots["profile"].count(0x8b, 0x69, 0x14), 600) << "the portrait frame";
    EXPECT_GT(shots["report"].count(0xc4, 0xa5, 0x74), 10000) << "the report box";
    EXPECT_GT(shots["report"].count(0x3d, 0x2b, 0x1f), 100000) << "the report's inner field";
    // Not required to be 0, as the same brown may occur in small amounts elsewhere; an open report
    // would exceed 100000.
    EXPECT_LT(shots["members"].count(0x3d, 0x2b, 0x1f), 1000) << "the report is closed";
    // The status line's text: red for the refused action, green for the taken one.
    EXPECT_GT(shots["status-error"].count(0xff, 0x99, 0x99, 12), 8) << "the error text";
    // Each status picture is also tested for the other look's colour. The bounds are small because
    // the thin, smoothed strokes of a text have few pixels near the full colour.
    EXPECT_LT(shots["status-error"].count(0x9f, 0xdf, 0x9f, 12), 4);
    EXPECT_GT(shots["own-clan-success"].count(0x9f, 0xdf, 0x9f, 12), 8) << "the success text";
    EXPECT_LT(shots["own-clan-success"].count(0xff, 0x99, 0x99, 12), 4);
}

}  // namespace
