// The whole client at 1920x1080 against the stand-in's camp and market: every
// market view, the dialogs and the banner, drawn with OpenGL in both page skins
// and read back as the player sees them; and a depot item dragged with the X
// server's own pointer and held over a belt slot.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/MarketPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/DrawData.h"
#include "tests/support/DrawnText.h"
#include "tests/support/GlContext.h"
#include "tests/support/PageHarness.h"
#include "tests/support/PixelCount.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include "tests/pages/XPointer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using page_window::XPointer;
using testing_support::DrawnText;
using testing_support::RecordedText;
using testing_support::TempDir;
using testing_support::TextRecorder;

// Runs the full client in a real window and steers it from the App's frame hook, which moves on by
// at most one step per drawn frame. For the views, a list of shots says how to bring each one up,
// which pictures to wait for and what to check; the hook keeps pixels and texts, and the checks
// run after the window has closed. Shots share one MarketPage, so their order matters: some build
// on the state the one before left. The drag test instead walks through named steps, each waiting
// until ImGui has seen the last pointer action. This limit covers one whole run, not one shot.
constexpr auto kGiveUpAfter = std::chrono::seconds(240);

// Pixels of one colour (within a tolerance) in a rectangle of a read-back frame.
int countIn(const std::vector<uint8_t>& rgba, int width, ImVec2 min, ImVec2 max, uint32_t rgb, int tolerance) {
    // Splits 0xRRGGBB into its channels: 0xC81E28 gives 200, 30 and 40.
    const int r = static_cast<int>(rgb >> 16) & 0xFF, g = static_cast<int>(rgb >> 8) & 0xFF, b = static_cast<int>(rgb) & 0xFF;
    // The height follows from the buffer: 8,294,400 bytes are 2,073,600 pixels, and at width 1920
    // that makes 1080 rows. The lower bound of 1 keeps a frame that was never read, with width 0,
    // from dividing by zero.
    const int height = static_cast<int>(rgba.size() / 4) / std::max(width, 1);
    int n = 0;
    // The rectangle is cut to the frame, with its far edges left out, so one that lies outside
    // counts 0 instead of reading past the buffer.
    for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(height, static_cast<int>(max.y)); ++y)
        for (int x = std::max(0, static_cast<int>(min.x)); x < std::min(width, static_cast<int>(max.x)); ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            // Each channel has to be within the tolerance by itself; alpha is not looked at.
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) ++n;
        }
    return n;
}

// Declared ahead because the check takes a Shot and a Shot holds its check.
struct Shot;
using ShotCheck = std::function<void(const Shot&)>;

// Filled in two stages: shot() sets the name, the set-up, the pictures and the check, and the hook
// in runShots fills in the rest once the view has come to rest. The checks read only these kept
// values, so they need neither the window nor the server.
struct Shot {
    const char* name = "";
    std::function<void(MainFrame&, MarketPage&)> setUp;
    std::vector<const char*> pictures;  // waited for before the frame is kept
    ShotCheck check;                    // what the kept frame has to show
    std::vector<uint8_t> rgba;
    bool dialogOpen = false;  // a dialog of the market stood over the page when the frame was kept
    int width = 0;
    int height = 0;
    std::vector<RecordedText> texts;  // what the UI kit drew in the kept frame
    std::vector<DrawnText> glyphs;    // every text of the kept frame, Dear ImGui's own widgets too
    float s = 1.0f;                   // the content scale
    ImVec2 page;                      // the page area's top-left corner
    float pageWidth = 0.0f;

    int count(int r, int g, int b, int tolerance = 0) const {
        return testing_support::countColour(rgba, r, g, b, tolerance);
    }
    // The leading colons are needed, since inside the struct the member's name hides the free
    // function.
    int countIn(ImVec2 min, ImVec2 max, uint32_t rgb, int tolerance) const {
        return ::countIn(rgba, width, min, max, rgb, tolerance);
    }
    // The first text the kit drew that reads exactly so and lies at least partly inside its clip.
    const RecordedText* text(std::string_view t) const {
        // The pointer leads into texts and holds only as long as that list is left alone. Null
        // means that the text was not drawn or was fully clipped.
        for (const RecordedText& r : texts)
            if (r.text == t && r.visible()) return &r;
        return nullptr;
    }
    bool shows(std::string_view t) const { return text(t) != nullptr; }
    int countShown(std::string_view t) const {
        int n = 0;
        // The comparison binds tighter than the &&, and the sum takes its result as 0 or 1.
        for (const RecordedText& r : texts) n += r.text == t && r.visible();
        return n;
    }
    // Read back from the frame's glyphs: ImGui's buttons and titles as well.
    bool showsGlyphs(std::string_view t) const {
        for (const DrawnText& d : glyphs)
            if (d.text == t) return true;
        return false;
    }
    std::string dump() const {
        std::string out;
        for (const RecordedText& r : texts) out += "  " + r.text + (r.visible() ? "\n" : "  (clipped)\n");
        return out;
    }
};

// The name and the picture paths are kept as bare pointers, so they have to outlive the shot; the
// callers pass string literals.
Shot shot(const char* name, std::function<void(MainFrame&, MarketPage&)> setUp, std::vector<const char*> pictures, ShotCheck check) {
    Shot s;
    s.name = name;
    s.setUp = std::move(setUp);
    s.pictures = std::move(pictures);
    s.check = std::move(check);
    return s;
}

// Asked again on later frames until the texture has an id, so a picture that never loads holds its
// shot until the time limit.
bool pictureReady(const char* serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

// Puts the dialog up by writing the page's fields, without a click on a purchase. The shots press
// none of its buttons, so the action in confirmFields is not sent by them.
void openConfirm(MarketPage& m, bool gate, const char* title, const char* text, const char* field) {
    m.confirmOpen = true;
    m.confirmIsGate = gate;
    m.confirmTitle = title;
    m.confirmText = text;
    m.confirmField = field;
    m.confirmFields = {{"action", "buy"}};
}

constexpr uint32_t kRed = 0xC81E28;     // the healing potion's body
constexpr uint32_t kBlade = 0xE1E1EB;   // the sword's blade
constexpr uint32_t kGoldPlate = 0xF0C846;  // the breastplate
constexpr uint32_t kPurple = 0x6E2878;  // Quenari's cloth

// The frame of every merchant view: title, both tabs, the section bar and the eight categories.
void merchantFrame(const Shot& s) {
    for (const char* t : {"WILLKOMMEN AUF DEM MARKTPLATZ", "HÄNDLER", "FEILSCHEN", "DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:", "GOLDWAFFEN",
                          "GOLDRÜSTUNGEN", "PLATINWAFFEN", "PLATINRÜSTUNGEN", "ITEMS", "SILBERWAFFEN", "SILBERRÜSTUNGEN", "GLADIATOREN"})
        EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
    // The auction house's title must be missing, which tells the merchant's section from the other
    // tab.
    EXPECT_FALSE(s.shows("DAS AUKTIONSHAUS"));
}

// A dialog over the page: its texts and buttons, the page behind it dimmed.
ShotCheck dialog(std::vector<const char*> texts, std::vector<const char*> buttons, std::vector<const char*> absent) {
    // Captured by copy, because the check runs long after this call has returned and its arguments
    // are gone.
    return [=](const Shot& s) {
        EXPECT_TRUE(s.dialogOpen);
        for (const char* t : texts) EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
        for (const char* b : buttons) EXPECT_TRUE(s.showsGlyphs(b)) << b;
        for (const char* a : absent) EXPECT_FALSE(s.showsGlyphs(a)) << a;
        // Counts the header's brown exactly, with no tolerance: dimming blends it into another
        // colour, so few such pixels remain. Views without a dialog need more than 5000 of the
        // same colour in runShots.
        EXPECT_LT(s.count(0x31, 0x21, 0x14), 500) << "the page is dimmed behind the dialog";
    };
}

// A banner line below the section bar: the text in its colour on its box.
ShotCheck banner(const char* text, uint32_t textColour, uint32_t boxColour) {
    return [=](const Shot& s) {
        merchantFrame(s);
        const RecordedText* line = s.text(text);
        // A failed ASSERT leaves only this lambda, which is enough to keep the null pointer from
        // being used below; the other shots are still checked.
        ASSERT_NE(line, nullptr) << s.dump();
        EXPECT_EQ(line->colour, rgbColor(textColour));
        const RecordedText* bar = s.text("DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:");
        ASSERT_NE(bar, nullptr);
        EXPECT_GT(line->min.y, bar->max.y) << "below the section bar";
        // The box runs the page's width behind the text.
        EXPECT_GT(s.countIn(ImVec2(s.page.x, line->min.y - 2.0f * s.s), ImVec2(s.page.x + s.pageWidth, line->max.y + 2.0f * s.s),
                            boxColour, 3),
                  static_cast<int>(s.pageWidth * 8.0f * s.s))
            << "the banner's box";
    };
}

// The order is part of the test. A shot that does not navigate stands on the page the one before
// it opened, and flags such as showHistory or status stay set until a later shot changes them.
std::vector<Shot> shots() {
    std::vector<Shot> out;
    const char* cats[] = {"gold_waffen", "gold_ruestung", "platin_waffen", "platin_ruestung", "silber_waffen", "silber_ruestung"};
    for (const char* cat : cats) {
        const std::string c = cat;
        const bool weapon = c.find("waffen") != std::string::npos;
        // Platinum goods are priced in gold too, so only the names that start with "silber" expect
        // silver prices.
        const bool gold = c.rfind("silber", 0) != 0;
        // For "platin_ruestung" this gives "Platin", and with the kind "Panzer" the row names
        // become "Platin-Panzer", "Alter Panzer", "Zweiter Panzer" and "Panzer des Sturms".
        const std::string metal = c.rfind("gold", 0) == 0 ? "Gold" : c.rfind("platin", 0) == 0 ? "Platin" : "Silber";
        const std::string kind = weapon ? "Schwert" : "Panzer";
        const char* picture = weapon ? "assets/images/items/gladius.webp" : "assets/images/items/brustpanzer.webp";
        // The set-up keeps the pointer by value; it leads to a literal, so it still holds when the
        // hook calls it after this loop has ended.
        out.push_back(shot(cat, [cat](MainFrame& f, MarketPage&) { f.navigate(std::string("page=markt&cat=") + cat); },
                           {"assets/ordel-reference/item-row.webp", "assets/ordel-reference/item-slot.webp", picture},
                           [=](const Shot& s) {
                               merchantFrame(s);
                               for (const std::string& name : {metal + "-" + kind, "Alter " + kind, "Zweiter " + kind, kind + " des Sturms"})
                                   EXPECT_TRUE(s.shows(name)) << name << "\n" << s.dump();
                               EXPECT_TRUE(s.shows(gold ? "Preis: 900 Gold  statt 1.200" : "Preis: 9.000 Silber  statt 12.000"));
                               EXPECT_TRUE(s.shows("Preis: 1.500 Gold"));
                               EXPECT_TRUE(s.shows("\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x86\xE2\x98\x86"));
                               EXPECT_EQ(s.countShown("IM BESITZ"), 1) << "the row owned";
                               EXPECT_EQ(s.countShown("ERNEUT KAUFEN"), 1) << "the row bought before";
                               EXPECT_GE(s.countShown("JETZT ERWERBEN"), 3);
                               // The first row's picture in its slot, left of its name.
                               const RecordedText* name = s.text(metal + "-" + kind);
                               ASSERT_NE(name, nullptr);
                               // The slot's corner is worked out from the name beside it. At scale
                               // 1 a name at (300, 200) puts it at (246, 194), and the search runs
                               // from (256, 206) to (288, 246), inside the slot's border.
                               const float x = name->min.x - 54.0f * s.s, y = name->min.y - 6.0f * s.s;
                               EXPECT_GT(s.countIn(ImVec2(x + 10.0f * s.s, y + 12.0f * s.s), ImVec2(x + 42.0f * s.s, y + 52.0f * s.s),
                                                   weapon ? kBlade : kGoldPlate, 20),
                                         20)
                                   << "the item's picture";
                           }));
    }
    out.push_back(shot("gladiators", [](MainFrame& f, MarketPage&) { f.navigate("page=markt&cat=gladiatoren"); },
                       {"assets/images/chars/quenari/char.webp"}, [](const Shot& s) {
                           merchantFrame(s);
                           for (const char* name : {"Quenari", "Doran", "Ysra", "Malgor"}) EXPECT_TRUE(s.shows(name)) << name;
                           EXPECT_TRUE(s.shows("Schildwall: blockt den ersten Treffer jeder Runde."));
                           EXPECT_GE(s.countShown("250.000 Silber"), 4);
                           // 1.234,50 silver buys none of them: every button is dimmed.
                           int buttons = 0;
                           for (const RecordedText& t : s.texts)
                               if (t.text == "KAUFEN" && t.visible()) {
                                   ++buttons;
                                   // Dimming shows in the text's alpha: a button drawn as enabled
                                   // would have it full.
                                   EXPECT_NE(t.colour & IM_COL32_A_MASK, IM_COL32_A_MASK) << "drawn enabled";
                               }
                           // Without this count the loop above would also pass with no button
                           // drawn at all.
                           EXPECT_GE(buttons, 4);
                           const RecordedText* name = s.text("Quenari");
                           ASSERT_NE(name, nullptr);
                           // A card's width: the page less 18 units of gaps, split in four. At
                           // scale 1 a page 1018 wide gives 250. The first card starts at the
                           // page's left edge, so its x needs no name to measure from.
                           const float c = (s.pageWidth - 18.0f * s.s) * 0.25f;
                           const float x = s.page.x, y = name->centre().y - 11.0f * s.s;
                           EXPECT_GT(s.countIn(ImVec2(x + 16.0f * s.s, y + 26.0f * s.s), ImVec2(x + c - 16.0f * s.s, y + 160.0f * s.s), kPurple, 25),
                                     50)
                               << "Quenari's picture on her card";
                       }));
    out.push_back(shot("depot", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=inventar");
                           // Selecting the first item fills the info panel, so the check can ask
                           // for Heiltrank's details and for the absence of the text shown when
                           // nothing is selected.
                           m.selectedDepotIndex = 0;
                       },
                       {"assets/ordel-reference/item-slot.webp", "assets/images/items/heiltrank.webp", "assets/images/items/fackel.webp"},
                       [](const Shot& s) {
                           merchantFrame(s);
                           for (const char* t : {"MARKTPLATZ-DEPOT:", "ITEM-INFO", "ITEM-LEISTE:", "Heiltrank", "Im Depot: 7  ·  In Item-Leiste: 3",
                                                 "Preis pro Stück: 250 Silber", "KAUFEN", "ENTSORGEN"})
                               EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
                           for (int k = 1; k <= 9; ++k) EXPECT_TRUE(s.shows("I" + std::to_string(k))) << k;
                           EXPECT_FALSE(s.shows("Noch kein Item ausgewählt"));
                           // The potion in the depot and on the belt's first slot; the second slot is empty.
                           const RecordedText* depot = s.text("MARKTPLATZ-DEPOT:");
                           const RecordedText* info = s.text("ITEM-INFO");
                           const RecordedText* belt = s.text("ITEM-LEISTE:");
                           ASSERT_TRUE(depot && info && belt);
                           // Bounded by the three headings: below the depot's, left of the info
                           // panel and above the belt, so a potion drawn in either of those is not
                           // counted as one in the depot.
                           EXPECT_GT(s.countIn(ImVec2(s.page.x, depot->max.y), ImVec2(info->min.x, belt->min.y), kRed, 30), 60) << "in the depot";
                           // A box 52 units wide and 56 high that ends at the label's top. At
                           // scale 1 a label centred at 400 with its top at 900 gives (374, 844)
                           // to (426, 900).
                           const auto slotAbove = [&](int k) {
                               const RecordedText* label = s.text("I" + std::to_string(k));
                               return std::make_pair(ImVec2(label->centre().x - 26.0f * s.s, label->min.y - 56.0f * s.s),
                                                     ImVec2(label->centre().x + 26.0f * s.s, label->min.y));
                           };
                           const auto [one, oneMax] = slotAbove(1);
                           const auto [two, twoMax] = slotAbove(2);
                           EXPECT_GT(s.countIn(one, oneMax, kRed, 30), 30) << "belt slot 1";
                           // The empty neighbour must have no red whatever, which shows that the
                           // red in slot 1 comes from the potion and not from the slot's own
                           // picture.
                           EXPECT_EQ(s.countIn(two, twoMax, kRed, 30), 0) << "belt slot 2";
                       }));
    out.push_back(shot("auctions", [](MainFrame& f, MarketPage&) { f.navigate("page=auktionshaus"); },
                       {"assets/images/items/brustpanzer.webp"}, [](const Shot& s) {
                           for (const char* t : {"DAS AUKTIONSHAUS", "Restzeit: 1h 2m 5s", "LETZTE GEWINNER", "EIGENE AUKTION", "Runenhelm",
                                                 "Drachenklinge", "Heiltrank-Kiste", "BIETEN"})
                               EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
                           // Texts are matched exactly, so the two spaces at the end belong to it.
                           EXPECT_TRUE(s.shows("Du führst bei: Heiltrank-Kiste  "));
                           EXPECT_FALSE(s.shows("DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:")) << "no section bar";
                           EXPECT_FALSE(s.shows("GOLDWAFFEN")) << "no category bar";
                           const RecordedText* name = s.text("Runenhelm");
                           ASSERT_NE(name, nullptr);
                           const float x = name->min.x - 60.0f * s.s, y = name->min.y - 6.0f * s.s;
                           EXPECT_GT(s.countIn(ImVec2(x + 10.0f * s.s, y + 16.0f * s.s), ImVec2(x + 48.0f * s.s, y + 60.0f * s.s), kGoldPlate, 20), 20)
                               << "the helmet's picture";
                       }));
    // Stays in the auction house that the shot before opened and only turns to the history. The
    // load is started by hand, and the hook waits for it before it keeps a frame.
    out.push_back(shot("last-round", [](MainFrame&, MarketPage& m) {
                           m.showHistory = true;
                           m.load();
                       },
                       {}, [](const Shot& s) {
                           for (const char* t : {"DAS AUKTIONSHAUS", "Letzte Auktionsrunde", "AUKTIONEN"})
                               EXPECT_TRUE(s.shows(t)) << t << "\n" << s.dump();
                           bool listed = false;
                           // Searched for as a part, since the line may hold more than the
                           // winner's item and price.
                           for (const RecordedText& t : s.texts) listed |= t.visible() && t.text.find("Runenschwert für 4.000 Gold") != std::string::npos;
                           EXPECT_TRUE(listed) << s.dump();
                           EXPECT_FALSE(s.shows("Runenhelm")) << "the running auctions are not listed";
                           EXPECT_FALSE(s.shows("BIETEN"));
                       }));
    out.push_back(shot("own-auction", [](MainFrame&, MarketPage& m) {
                           // The shot before left the history on; it is turned off so that the
                           // dialog stands over the running auctions.
                           m.showHistory = false;
                           m.startAuctionOpen = true;
                           m.load();
                       },
                       {}, dialog({"Startpreis mindestens 1.500.000 Gold. Beim Start wird 1 Schriftrolle entfernt."},
                                  {"Rezept-Auktion starten", "Auktion starten", "Schließen"}, {"Bestätigen"})));
    // A gate only tells the player why the purchase is barred, so it offers closing and nothing to
    // confirm. The three confirmations after it expect the opposite pair of buttons.
    out.push_back(shot("gate", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=markt&cat=platin_waffen");
                           openConfirm(m, true, "Stufe zu niedrig", "Erst ab Stufe 40 kaufbar.", "");
                       },
                       {}, dialog({"Stufe zu niedrig", "Erst ab Stufe 40 kaufbar."}, {"Schließen"}, {"Bestätigen", "Abbrechen"})));
    // No navigation here or in the next shot: the platinum weapons stay behind the dialog, and
    // openConfirm overwrites what the gate had set.
    out.push_back(shot("repurchase", [](MainFrame&, MarketPage& m) {
                           openConfirm(m, false, "Erneut kaufen?", "Du besitzt diesen Gegenstand bereits. Noch einmal kaufen?",
                                       "confirm_repurchase");
                       },
                       {}, dialog({"Erneut kaufen?", "Du besitzt diesen Gegenstand bereits. Noch einmal kaufen?"}, {"Bestätigen", "Abbrechen"},
                                  {"Schließen"})));
    out.push_back(shot("gold-drop", [](MainFrame&, MarketPage& m) {
                           openConfirm(m, false, "Gold wird abgezogen", "Der Kauf kostet Gold, das nicht erstattet wird. Fortfahren?",
                                       "confirm_gold_drop");
                       },
                       {}, dialog({"Gold wird abgezogen", "Der Kauf kostet Gold, das nicht erstattet wird. Fortfahren?"},
                                  {"Bestätigen", "Abbrechen"}, {"Schließen"})));
    out.push_back(shot("discard", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=inventar");
                           openConfirm(m, false, "Entsorgen", "Heiltrank wirklich dauerhaft entsorgen?", "delete");
                       },
                       {}, dialog({"Entsorgen", "Heiltrank wirklich dauerhaft entsorgen?"}, {"Bestätigen", "Abbrechen"}, {"Schließen"})));
    out.push_back(shot("banner-error", [](MainFrame& f, MarketPage& m) {
                           // The discard dialog was open in the shot before. The frame kept here
                           // must have none, so this also shows that navigating away closes it.
                           f.navigate("page=markt&cat=gold_waffen");
                           m.status = "Nicht genug Silber.";
                           m.statusIsError = true;
                       },
                       {}, banner("Nicht genug Silber.", 0xFFC0B0, 0x4A1810)));
    out.push_back(shot("banner-status", [](MainFrame&, MarketPage& m) {
                           m.status = "Kurzschwert gekauft.";
                           m.statusIsError = false;
                       },
                       {}, banner("Kurzschwert gekauft.", 0xC8F0C0, 0x1E3A28)));
    out.push_back(shot("doppler", [](MainFrame& f, MarketPage& m) {
                           // Clears the purchase message of the shot before. The line expected
                           // here is not set by the shot at all; it has to come with the page's
                           // own data.
                           m.status.clear();
                           f.navigate("page=markt&cat=silber_ruestung");
                       },
                       {}, banner("Heute doppelte Händlerpunkte auf Silberrüstungen!", 0xC8F0C0, 0x1E3A28)));
    return out;
}

// The stand-in with the camp's and the market's routes, the asset store in a
// folder of its own, and the full-HD client configuration pointing at both.
struct MarketWorld {
    // The routes are added before the server starts, and the asset store is set up after it,
    // because it needs the server's address. If the start fails, HTTP and the store stay
    // untouched, so a test has to check started before it builds an App.
    MarketWorld() : server(VLM_STANDIN_FIXTURES) {
        standin::addCampRoutes(server);
        desk = standin::addMarketRoutes(server);
        started = server.start();
        if (!started) return;
        Http::init();
        publicRoot = local.file("public");
        assets::configure(publicRoot, server.baseUrl() + "/public", local.file("store"));
    }
    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        c.public_root = publicRoot;
        c.window_width = 1920;
        c.window_height = 1080;
        // A loopback port with nobody listening, so an arena connection from this client cannot
        // reach a real server.
        c.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
        return c;
    }
    // After the App's run: the asset store and HTTP down, the server quiet.
    void stop() {
        // The store goes down while the server and HTTP are still up, and HTTP comes last. The
        // store's settings are global, so they are emptied too; otherwise the next test would
        // begin with this world's folder and address.
        assets::shutdown();
        assets::configure("", "", "");
        server.stop();
        Http::shutdown();
    }

    standin::Server server;
    std::shared_ptr<standin::MarketDesk> desk;
    TempDir local;
    std::string publicRoot;
    bool started = false;
};

void runShots(bool dark, const char* skin) {
    MarketWorld world;
    ASSERT_TRUE(world.started);
    App app(world.config());

    std::vector<Shot> list = shots();
    size_t index = 0;
    bool started = false, setUp = false;
    bool haveLook = false;
    uint64_t lastLook = 0;
    // The hook runs after each frame is drawn: the recorder then holds that frame's texts.
    TextRecorder recorder;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        // Copied and cleared before any of the early returns below; otherwise the texts of the
        // waiting frames would pile up and a shot would show words from frames before it.
        const std::vector<RecordedText> frameTexts = recorder.texts();
        recorder.clear();
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!started) {
            // Sets the session flag directly instead of logging in, and asks for the main frame on
            // each frame until it is the current screen. The skin is set only then, and the return
            // lets a frame be drawn with it.
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen != ScreenId::MainFrame) return;
            setDarkSkin(dark);
            started = true;
            return;
        }
        // The window may draw further frames after it was told to close, when the list is already
        // used up.
        if (index >= list.size()) return;
        MarketPage& market = *app.mainFrame->marketPage;
        Shot& shot = list[index];
        if (!setUp) {
            shot.setUp(*app.mainFrame, market);
            setUp = true;
            // Forgets the last fingerprint, so the new view cannot be taken for settled by
            // matching a frame of the view before it.
            haveLook = false;
            return;
        }
        if (market.pending || !market.loaded) return;
        for (const char* p : shot.pictures)
            if (!pictureReady(p)) return;
        // Read once two frames in a row drew the same: a dialog's dimming has
        // faded in and windows that size themselves have taken their size.
        const uint64_t look = testing_support::drawDataFingerprint(ImGui::GetDrawData());
        // With fingerprints A, B, B the third frame is the one that is kept. The comparison starts
        // only when the data and the pictures are in, so a still loading screen does not count as
        // settled.
        if (!haveLook || look != lastLook) {
            haveLook = true;
            lastLook = look;
            return;
        }
        shot.rgba = testing_support::readBackBuffer(app.window, shot.width, shot.height);
        shot.dialogOpen = market.confirmOpen || market.startAuctionOpen;
        // Taken from the copy made at the top of the hook, since the recorder is already empty by
        // now. Pixels, texts and glyphs thus belong to the same frame.
        shot.texts = frameTexts;
        shot.glyphs = testing_support::drawnTexts();
        // The page area as the main frame lays it out (the stage is not scrolled).
        shot.s = contentScale();
        shot.pageWidth = (kStageWidth - 84.0f) * shot.s;
        // Centres the page in the width that the scrollbar leaves. With a width of 1920, a
        // scrollbar of 14 and a page of 1000, the left edge is at 453.
        shot.page = ImVec2(std::floor((static_cast<float>(shot.width) - ImGui::GetStyle().ScrollbarSize - shot.pageWidth) * 0.5f),
                           106.0f * shot.s);
        ++index;
        setUp = false;
        if (index >= list.size()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    world.stop();
    // The skin is global too, so it goes back to gold for whatever test runs next.
    setDarkSkin(false);

    EXPECT_EQ(result, 0);
    // A run that hit the time limit stops short of the end, and the message names the shot it was
    // stuck on. Later shots have no pixels, so no check is run.
    ASSERT_EQ(index, list.size()) << "stopped at " << (index < list.size() ? list[index].name : "the end");
    for (const Shot& shot : list) {
        SCOPED_TRACE(shot.name);
        ASSERT_EQ(shot.width, 1920);
        EXPECT_TRUE(testing_support::saveScreenshot(std::string("market-") + skin + "-" + shot.name, shot.rgba, shot.width, shot.height));
        const std::string name = shot.name;
        // Compared as std::string, since two char pointers would compare addresses. A shot that
        // opens a dialog has to be added here, or its open dialog counts as an error.
        const bool dialog = name == "own-auction" || name == "gate" || name == "repurchase" || name == "gold-drop" || name == "discard";
        EXPECT_EQ(shot.dialogOpen, dialog);
        // The header's brown, undimmed while no dialog stands over the page.
        if (!dialog) {
            EXPECT_GT(shot.count(0x31, 0x21, 0x14), 5000) << "the header";
        }
        shot.check(shot);
    }
}

// Looks through the frame drawn last and returns a copy, so the result can be kept across frames.
// Empty when nothing matches.
std::optional<testing_support::DrawnText> drawnRun(const std::function<bool(const testing_support::DrawnText&)>& wanted) {
    for (const testing_support::DrawnText& t : testing_support::drawnTexts())
        if (wanted(t)) return t;
    return std::nullopt;
}

// The pointer sits on whole pixels while the targets are fractions, so the positions cannot be
// compared for equality.
bool closeTo(ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 1.5f && std::abs(a.y - b.y) < 1.5f; }

// Pixels that differ between two read-back frames in a rectangle.
int changedIn(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, ImVec2 min, ImVec2 max) {
    // The size is taken from the first frame only; both have to come from a window of the same
    // size.
    const int height = static_cast<int>(a.size() / 4) / std::max(width, 1);
    int n = 0;
    for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(height, static_cast<int>(max.y)); ++y)
        for (int x = std::max(0, static_cast<int>(min.x)); x < std::min(width, static_cast<int>(max.x)); ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            // The three channel differences are added up: 8, 8 and 8 make 24 and do not count, 9,
            // 8 and 8 do. Slight shifts in shade are left out this way.
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24) ++n;
        }
    return n;
}

// The stand-in's depot holds "Heiltrank" seven times (its quantity "7"); belt slot 4 is empty.
TEST(MarketDraw, DepotItemHeldOverABeltSlotShowsItsNameAtThePointer) {
    MarketWorld world;
    ASSERT_TRUE(world.started);
    App app(world.config());

    // The order of the names matters: after the run, a range of steps tells whether the button is
    // still held. The number in the give-up message counts from Start as 0, so 4 means Drag.
    enum class Step { Start, Open, Point, Press, Drag, Leave, Release, Done };
    Step step = Step::Start;
    std::string failure;
    std::unique_ptr<XPointer> pointer;
    ImVec2 source, target, away;
    std::vector<uint8_t> before, during;
    int width = 0, height = 0;
    ImVec2 heldAt;
    std::optional<testing_support::DrawnText> label, tooltip;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
            failure = "gave up at step " + std::to_string(static_cast<int>(step));
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        MarketPage* market = app.mainFrame ? app.mainFrame->marketPage.get() : nullptr;
        const ImGuiIO& io = ImGui::GetIO();
        switch (step) {
        case Step::Start:
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen != ScreenId::MainFrame) return;
            setDarkSkin(false);
            app.mainFrame->navigate("page=inventar");
            pointer = std::make_unique<XPointer>(app.window);
            if (!pointer->usable()) {
                failure = "no XTest on this display";
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            step = Step::Open;
            return;
        case Step::Open: {
            if (!market || market->pending || !market->loaded) return;
            // Waits for the pictures before the first frame is read, so that a late one does not
            // show up as a change made by the drag.
            if (!pictureReady("assets/ordel-reference/item-slot.webp") || !pictureReady("assets/images/items/heiltrank.webp")) return;
            const auto depotTitle = drawnRun([](const auto& t) { return t.text == "MARKTPLATZ-DEPOT:"; });
            const auto infoTitle = drawnRun([](const auto& t) { return t.text == "ITEM-INFO"; });
            label = drawnRun([](const auto& t) { return t.text == "I4"; });
            if (!depotTitle || !infoTitle || !label) return;
            // The quantity under the depot's Heiltrank, inside the depot panel.
            const auto quantity = drawnRun([&](const auto& t) {
                return t.text == "7" && t.min.y > depotTitle->max.y && t.max.x < infoTitle->min.x && t.max.y < label->min.y;
            });
            if (!quantity) return;
            const float s = contentScale();
            // From the quantity up onto the item's picture, and from the I4 label up into its
            // slot. Both are measured from drawn text, so they follow the layout and the scale.
            source = ImVec2(quantity->centre().x, quantity->min.y - 14.0f * s);
            target = ImVec2(label->centre().x, label->min.y - 24.0f * s);
            away = ImVec2(target.x, label->max.y + 60.0f * s);  // below the belt: no drop target there
            before = testing_support::readBackBuffer(app.window, width, height);
            pointer->moveTo(source);
            step = Step::Point;
            return;
        }
        case Step::Point:
            // X delivers the move some time later. Pressing before ImGui has the new position
            // would grab whatever lay under the old one.
            if (!closeTo(io.MousePos, source)) return;
            pointer->button(true);
            step = Step::Press;
            return;
        case Step::Press:
            // The press has to be seen while the pointer is still on the item, or the drag would
            // not start from it.
            if (!io.MouseDown[0]) return;
            pointer->moveTo(target);
            step = Step::Drag;
            return;
        case Step::Drag: {
            const ImGuiPayload* payload = ImGui::GetDragDropPayload();
            // Being at the target is not enough: the payload shows that the depot item is really
            // held, not just that the pointer has moved.
            if (!closeTo(io.MousePos, target) || !payload || !payload->IsDataType("VLM_INV")) return;
            // The tooltip window shows from its second frame on (its first one measures it).
            tooltip = drawnRun([&](const auto& t) { return t.text == "Heiltrank" && t.min.x >= target.x && t.min.y >= target.y; });
            if (!tooltip) return;
            heldAt = io.MousePos;
            during = testing_support::readBackBuffer(app.window, width, height);
            pointer->moveTo(away);
            step = Step::Leave;
            return;
        }
        case Step::Leave:
            // The button is let go only once the pointer has left the belt; an earlier release
            // would drop the item into the slot and post a change.
            if (!closeTo(io.MousePos, away)) return;
            pointer->button(false);
            step = Step::Release;
            return;
        case Step::Release:
            // Waits for the payload to be gone as well, so the page has dealt with the release
            // before the window closes and any POST it caused can be found below.
            if (io.MouseDown[0] || ImGui::GetDragDropPayload()) return;
            step = Step::Done;
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        case Step::Done: return;
        }
    };
    const int result = app.run();
    // The button is down from Press up to and including Leave. A run that ended there would leave
    // it held on the X server, for whatever uses the display next.
    if (pointer && step > Step::Point && step < Step::Release) pointer->button(false);
    pointer.reset();
    world.stop();

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(step, Step::Done);
    ASSERT_EQ(width, 1920);
    // Both are read below without another test, so the run stops here if either was never found.
    ASSERT_TRUE(tooltip && label);
    EXPECT_TRUE(testing_support::saveScreenshot("market-gold-depot-drag", during, width, height));
    // Letting go away from every slot moved nothing.
    for (const standin::Request& r : world.server.requests())
        EXPECT_FALSE(r.method == "POST" && r.query.find("page=markt") != std::string::npos) << "a drag let go outside the slots posted " << r.body;

    const float s = contentScale();
    // The dragged item's name stands beside the pointer, over what was drawn there before.
    EXPECT_LT(tooltip->min.x - heldAt.x, 48.0f * s) << "the name is not at the pointer";
    EXPECT_LT(tooltip->min.y - heldAt.y, 48.0f * s) << "the name is not at the pointer";
    // Finding the name in the draw data does not prove that it can be seen; the changed pixels in
    // its box do.
    EXPECT_GT(changedIn(before, during, width, tooltip->min, tooltip->max), 20) << "no name drawn at the pointer in the picture";
    // The belt slot under the pointer is outlined in F0D090; it was not before the drag.
    const float b = 52.0f * s;
    // The 52 unit slot above its label, with a small margin for the outline. At scale 1 a label
    // centred at 500 with its top at 900 gives x from 471 to 529 and y from 831 to 900.
    const ImVec2 slotMin(label->centre().x - b / 2 - 3, label->min.y - 14.0f * s - b - 3 * s);
    const ImVec2 slotMax(label->centre().x + b / 2 + 3, label->min.y);
    // At scale 1 more than 104 pixels are needed, half of the 208 along the slot's four sides. The
    // frame from before the drag may have fewer than 26, so the outline has to come from the drag.
    EXPECT_GT(countIn(during, width, slotMin, slotMax, 0xF0D090, 12), static_cast<int>(2.0f * b)) << "the slot held over is not outlined";
    EXPECT_LT(countIn(before, width, slotMin, slotMax, 0xF0D090, 12), static_cast<int>(b / 2)) << "the slot was outlined before the drag";
}

// Both skins run the same list and the same checks, each with a new server, asset folder and App;
// the skin's name goes only into the screenshot names.
TEST(MarketDraw, EveryViewAndDialogInTheGoldSkin) { runShots(false, "gold"); }
TEST(MarketDraw, EveryViewAndDialogInTheDarkSkin) { runShots(true, "dark"); }

}  // namespace
