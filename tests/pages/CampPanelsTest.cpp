// The camp's other panels against the stand-in, drawn headless: ammunition,
// alloys, special ability, training confirmation, the bottom buttons, the info
// modal's geometry, the curtain on a controlled clock and the gladiator strip.
#include "tests/pages/CampHarness.h"

#include "pages/camp/CampRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using camp_test::CampHarness;
using camp_test::fixture;
using camp_test::postedBodies;
using camp_test::kActionPath;
using camp_test::kDataPath;
using camp_test::kExtraPath;
using testing_support::DrawnText;
using testing_support::findDrawnText;

// The runs drawn right after each run reading label, in drawing order.
std::vector<std::string> valuesAfter(const std::vector<DrawnText>& runs, const std::string& label) {
    // A label that is the very last run has no value after it and is left out.
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i)
        if (runs[i].text == label) out.push_back(runs[i + 1].text);
    return out;
}

// ---- Ammunition

TEST(CampAmmo, PacksAndTypedAmounts) {
    CampHarness h;
    nlohmann::json extras = fixture("client/lager_extra.php.json");
    // Without its ammo_gold, weapon 2003 falls back to 25 gold a shot, so the packs of 10, 50 and
    // 100 must cost 250, 1250 and 2500.
    for (nlohmann::json& w : extras["weapons"])
        if (w["inventory_id"] == 2003) w.erase("ammo_gold");
    // Set before the first load, so the page never sees the fixture's own price.
    h.backEnd.route("GET", kExtraPath, camp_test::jsonReply(extras.dump()));
    ASSERT_TRUE(h.loadAll());
    ASSERT_TRUE(h.clickText("Munition"));
    ASSERT_TRUE(h.settle("##ammo-modal"));
    EXPECT_EQ(h.camp->ammoPriceGold, 25) << "a weapon without a price per shot";
    auto texts = h.texts();
    EXPECT_NE(findDrawnText(texts, "ANZAHL ERHÖHEN"), nullptr);
    // Prices are plain products, without digit grouping.
    for (const char* price : {"250 Gold", "1250 Gold", "2500 Gold"}) EXPECT_NE(findDrawnText(texts, price), nullptr) << price;

    // The third OK buys the pack of 100; the purchase closes the modal.
    ASSERT_TRUE(h.clickText("OK", 2));
    // settle reports whether the window is shown once things have calmed down, so false here means
    // that the modal has closed.
    EXPECT_FALSE(h.settle("##ammo-modal"));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=buy_speer&inventory_id=2003&amount=100&client_snapshot=1"});

    // Each case sets exactly one of sent and notice, and the loop below branches on sent.
    struct Case {
        const char* typed;
        const char* sent;    // the amount posted, or null
        const char* notice;  // else the error notice
    };
    const char* const invalid = "Bitte eine gültige Menge (min. 1) eingeben.";
    // The limits from both sides: 10000 is sent and 10001 refused. Leading spaces are skipped, and
    // reading stops at the first character that is not a digit, so "12x" buys 12. A number too
    // large for a 32-bit integer gets the notice for invalid input, not the one for the maximum.
    const Case cases[] = {
        {"10000", "10000", nullptr}, {"10001", nullptr, "Maximal 10000 pro Kauf."},
        {"0", nullptr, invalid},     {"abc", nullptr, invalid},
        {"99999999999", nullptr, invalid}, {"12x", "12", nullptr},
        {"  7", "7", nullptr},       {"-4", nullptr, invalid},
        {"", nullptr, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        // Requests and status are wiped for each case, so what is checked below can only come from
        // this one.
        h.backEnd.clearRequests();
        h.camp->actionStatus.clear();
        h.camp->ammoModalRequested = true;
        ASSERT_TRUE(h.settle("##ammo-modal"));
        // Put into the field directly; typing with keys has its own test below. The OK with index
        // 3 belongs to the typed amount, after those of the three packs.
        h.camp->ammoAmountText = c.typed;
        ASSERT_TRUE(h.clickText("OK", 3));
        ASSERT_TRUE(h.actionDone());
        if (c.sent) {
            EXPECT_EQ(postedBodies(h),
                      std::vector<std::string>{std::string("action=buy_speer&inventory_id=2003&amount=") + c.sent + "&client_snapshot=1"});
            EXPECT_FALSE(h.settle("##ammo-modal"));
        } else {
            EXPECT_TRUE(postedBodies(h).empty());
            EXPECT_EQ(h.camp->actionStatus, c.notice);
            EXPECT_TRUE(h.camp->actionStatusIsError);
            // Error notices stay for 7 seconds from the click; the tolerance covers the frames
            // drawn since then.
            EXPECT_NEAR(h.camp->actionStatusUntil, ImGui::GetTime() + 7.0, 0.2);
            EXPECT_TRUE(h.settle("##ammo-modal")) << "a refusal keeps the modal open";
            // A refused case leaves the modal open, so it is closed by hand before the next case
            // asks for it again.
            ASSERT_TRUE(h.clickText("Schließen"));
        }
    }
}

TEST(CampAmmo, TheFieldTakesTypedText) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    ASSERT_TRUE(h.clickText("Munition"));
    ASSERT_TRUE(h.settle("##ammo-modal"));
    // The smallest pack at the fixture's own price: 10 * 30 = 300.
    EXPECT_NE(findDrawnText(h.texts(), "300 Gold"), nullptr) << "30 gold a shot";
    const std::vector<DrawnText> runs = h.texts();
    const DrawnText* label = findDrawnText(runs, "Menge");
    ASSERT_NE(label, nullptr);
    // The input has no text of its own to search for, so the click goes 60 pixels to the right of
    // its label.
    h.click(ImVec2(label->max.x + 60, label->centre().y));
    // Two backspaces remove the amount already in the field; without them the typed text would be
    // added to it.
    h.ui.pressKey(ImGuiKey_Backspace, h.drawer());
    h.ui.pressKey(ImGuiKey_Backspace, h.drawer());
    h.ui.type("12x", h.drawer());
    EXPECT_EQ(h.camp->ammoAmountText, "12x");
    ASSERT_TRUE(h.clickText("OK", 3));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=buy_speer&inventory_id=2003&amount=12&client_snapshot=1"});
    EXPECT_EQ(h.camp->actionStatus, "12 Speere gekauft.");
}

// ---- Alloys, special ability, training

TEST(CampShop, AlloysShowTheirStockAndBuyTheChosenAmount) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    // The belt, then the shop: stock read from ice, poison and ruby.
    EXPECT_EQ(valuesAfter(texts, "Bestand:"), (std::vector<std::string>{"3", "1", "0", "3", "1", "0"}));
    for (const char* shown : {"HIER ERHÄLTST DU LEGIERUNGEN", "ZINN-LEGIERUNG", "GIFT-LEGIERUNG", "FEUER-LEGIERUNG", "600 Silber",
                              "350 Gold", "550 Gold", "x 2", "x 3", "x 4", "12"})
        EXPECT_NE(findDrawnText(texts, shown), nullptr) << shown;
    EXPECT_EQ(findDrawnText(texts, "Zinn-Legierung")->colour, rgbColor(0x80C8FF)) << "the belt's colour";

    // The tin card's selector: its popup lists the presets.
    std::vector<const DrawnText*> buys;
    // The pointers lead into texts, which therefore has to stay unchanged while buys is in use.
    for (const DrawnText& r : texts)
        if (r.text == "KAUFEN") buys.push_back(&r);
    ASSERT_EQ(buys.size(), 4u) << "the ability's, then one per alloy";
    // buys[0] is the ability's button, so buys[1] is tin's. The selector lies 25 + 3 + 21 = 49
    // pixels to the left of that button's centre.
    h.click(ImVec2(buys[1]->centre().x - 25 - 3 - 21, buys[1]->centre().y));
    ASSERT_TRUE(h.clickText("50"));
    EXPECT_EQ(h.camp->alloyAmountPreset[0], 2);
    // The other two presets are set without the popup. Index 2 was 50, and index 3 is 100, as the
    // posted bodies below show.
    h.camp->alloyAmountPreset[1] = 3;
    h.camp->alloyAmountPreset[2] = 9;  // shown and bought as 500

    const char* const bodies[3] = {"action=buy_alloy&alloy_type=tin&amount=50", "action=buy_alloy&alloy_type=poison&amount=100",
                                   "action=buy_alloy&alloy_type=fire&amount=500"};
    const char* const notices[3] = {"50 Legierungen (tin) gekauft.", "100 Legierungen (poison) gekauft.", "500 Legierungen (fire) gekauft."};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        h.backEnd.clearRequests();
        // The index is shifted by one to skip the ability's button, which reads KAUFEN too.
        ASSERT_TRUE(h.clickText("KAUFEN", 1 + static_cast<std::size_t>(i)));
        ASSERT_TRUE(h.actionDone());
        EXPECT_EQ(postedBodies(h), std::vector<std::string>{bodies[i]});
        EXPECT_EQ(h.camp->actionStatus, notices[i]);
    }

    // With the stand-in's message gone, the success text is the alloy's name.
    h.desk->answer("buy_alloy", standin::campJsonWithoutMessage(true));
    // Index 2 is poison, so the name that replaces the message is Gift-Legierung.
    ASSERT_TRUE(h.clickText("KAUFEN", 2));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(h.camp->actionStatus, "Gift-Legierung gekauft.");
}

TEST(CampShop, AlloyInfosOpenByTheirOwnKeys) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    // The shop's tin card; its buttons and selector share a colour and read as one line.
    const auto runs = h.texts();
    const DrawnText* infos = nullptr;
    // Only the beginning is compared, because the run goes on with its neighbours' text. The first
    // match wins, and the label INFOS AUSBLENDEN is ruled out as it begins with the same word.
    for (const DrawnText& r : runs)
        if (!infos && r.text.rfind("INFOS", 0) == 0 && r.text != "INFOS AUSBLENDEN") infos = &r;
    ASSERT_NE(infos, nullptr);
    // Ten pixels into the run is still within the first button; the centre of the joined line
    // could lie on one of its neighbours.
    h.click(ImVec2(infos->min.x + 10, infos->centre().y));
    ASSERT_TRUE(h.settle("##info-modal"));
    EXPECT_EQ(h.camp->infoTitle, "Zinn-Legierung");
    EXPECT_TRUE(h.camp->infoHasVideo);
    h.ui.pressKey(ImGuiKey_Escape, h.drawer());
    EXPECT_FALSE(h.settle("##info-modal"));
    EXPECT_FALSE(h.camp->infoHasVideo);
    EXPECT_EQ(h.camp->infoVideo.state(), VideoPlayer::None) << "closing stops the video";

    // Counted from 0, so tin and poison come first. Fire has a text but no title and no video,
    // which tests the fallback to the alloy's name.
    ASSERT_TRUE(h.clickText("Infos", 2));  // the belt's fire card
    ASSERT_TRUE(h.settle("##info-modal"));
    EXPECT_EQ(h.camp->infoTitle, "Feuer-Legierung") << "its own title is empty";
    EXPECT_EQ(h.camp->infoText, "Brennt sich in die Rüstung.");
    EXPECT_FALSE(h.camp->infoHasVideo);
}

TEST(CampShop, TheSpecialAbility) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    auto texts = h.texts();
    EXPECT_NE(findDrawnText(texts, "Blutrausch"), nullptr);
    EXPECT_EQ(valuesAfter(texts, "Kampf:"), std::vector<std::string>{"3"});
    EXPECT_EQ(valuesAfter(texts, "| Depot:"), std::vector<std::string>{"2"});
    ASSERT_TRUE(h.clickText("Taste: Space"));
    // Half a second of page time, so that an action started by the click would have begun by now.
    h.frames(5, 0.1f);
    EXPECT_FALSE(h.camp->actionRequest.has_value()) << "the key hint does nothing";

    // Preset 1 stands for 20 charges, as the posted body shows. KAUFEN with index 0 is the
    // ability's own button.
    h.camp->abilityAmountPreset = 1;
    ASSERT_TRUE(h.clickText("KAUFEN", 0));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=buy_ability&amount=20"});
    EXPECT_EQ(h.camp->actionStatus, "20 Ladungen der Spezialfähigkeit gekauft.");

    // Without a name the word stands twice.
    nlohmann::json extras = fixture("client/lager_extra.php.json");
    extras["spec_name"] = "";
    h.backEnd.route("GET", kExtraPath, camp_test::jsonReply(extras.dump()));
    // An explicit load makes the page fetch the changed extras; loadAll then waits for them.
    h.camp->load();
    ASSERT_TRUE(h.loadAll());
    EXPECT_EQ(testing_support::countDrawnText(h.texts(), "Spezialfähigkeit"), 2);
}

TEST(CampShop, TrainingIsConfirmedWithJaOrToldToSaveUp) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    // Set after loading, because a camp reply writes the header values again. The page compares
    // the price with the session's gold, so this is enough to switch between the two dialogs.
    h.app->session.gold = 0;
    ASSERT_TRUE(h.clickText("TRAINIEREN"));
    ASSERT_TRUE(h.settle("##lager-modal"));
    EXPECT_NE(findDrawnText(h.texts(), "ZU WENIG GOLD"), nullptr);
    // Without enough gold the dialog only informs: there is no JA, and its OK must post nothing.
    EXPECT_EQ(findDrawnText(h.texts(), "JA"), nullptr);
    ASSERT_TRUE(h.clickText("OK"));
    EXPECT_FALSE(h.settle("##lager-modal"));
    h.frames(5, 0.1f);
    EXPECT_TRUE(postedBodies(h).empty());

    h.app->session.gold = 400000;
    ASSERT_TRUE(h.clickText("TRAINIEREN"));
    ASSERT_TRUE(h.settle("##lager-modal"));
    EXPECT_NE(findDrawnText(h.texts(), "AUSBILDUNG STARTEN"), nullptr);
    EXPECT_NE(findDrawnText(h.texts(), "Möchtest du das Training zum Robustus"), nullptr) << "the line break";
    ASSERT_TRUE(h.clickText("JA"));
    EXPECT_FALSE(h.settle("##lager-modal"));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=train_char&target_level=3"});
    EXPECT_EQ(h.camp->actionStatus, "Ausbildung zur Stufe 3 abgeschlossen.");
}

// ---- Bottom buttons

TEST(CampBottom, TheArenaOpensUnlessAMercenaryIsOutOrTheArmourIsBroken) {
    // defence is the armour's full value and current is what is left of it. The arena is closed
    // when something of a positive full value is down to 0, or when a mercenary is out.
    struct Case {
        const char* name;
        bool mercenary;
        double defence, current;
        const char* tooltip;  // its beginning; null: enabled, no tooltip
    };
    // Zero out of zero is no armour at all and leaves the arena open. If both reasons apply, the
    // tooltip names the mercenary.
    const Case cases[] = {
        {"ready", false, 120.5, 97.25, nullptr},
        {"no armour at all", false, 0, 0, nullptr},
        {"broken armour", false, 120.5, 0, "Schutz ist 0"},
        {"a mercenary out", true, 120.5, 97.25, "Ein Söldner ist unterwegs - mit keinem Gladiator"},
        {"both", true, 120.5, 0, "Ein Söldner ist unterwegs - mit keinem Gladiator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so arenaCalls starts at 0 and no tooltip is left over from
        // the case before.
        CampHarness h;
        nlohmann::json data = fixture("arena_client_lager.php.json");
        data["merc_arena_blocked"] = c.mercenary;
        data["total_defense"] = c.defence;
        data["total_defense_cur"] = c.current;
        h.backEnd.route("GET", kDataPath, camp_test::jsonReply(data.dump()));
        ASSERT_TRUE(h.loadAll());
        const std::vector<DrawnText> runs = h.texts();
        const DrawnText* arena = findDrawnText(runs, "ZUR ARENA");
        ASSERT_NE(arena, nullptr);
        // A tooltip sizes itself in its first frame and shows from the next.
        h.hover(arena->centre());
        h.frames(3, 1.0f / 60.0f);
        std::string tooltip;
        for (const DrawnText& r : testing_support::drawnTexts())
            if (r.text.rfind("Schutz ist 0", 0) == 0 || r.text.rfind("Ein Söldner", 0) == 0) tooltip = r.text;
        // rfind from position 0 tests how the text begins, so the rest of the tooltip is free to
        // change.
        if (c.tooltip) EXPECT_EQ(tooltip.rfind(c.tooltip, 0), 0u) << tooltip;
        else EXPECT_EQ(tooltip, "");
        h.click(arena->centre());
        // The click is made in every case; a disabled button must swallow it.
        EXPECT_EQ(h.arenaCalls, c.tooltip ? 0 : 1);
    }
}

TEST(CampBottom, LinksAndRepairAll) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    ASSERT_TRUE(h.clickText("SÖLDNER"));
    ASSERT_TRUE(h.clickText("MISSIONEN"));
    EXPECT_EQ(h.targets, (std::vector<std::string>{"page=soeldner", "page=liga&view=missions"}));

    // The font of these tests has no arrows; the labels are found by their words.
    const auto clickLabel = [&](const std::string& words) {
        // Clicks the first run that contains the words and reports false if there is none, so a
        // missing label fails at the call.
        for (const DrawnText& r : h.texts())
            if (r.text.find(words) != std::string::npos) {
                h.click(r.centre());
                return true;
            }
        return false;
    };
    ASSERT_TRUE(clickLabel("ALLE RÜSTUNGEN"));
    ASSERT_TRUE(h.actionDone());
    ASSERT_TRUE(clickLabel("ALLE WAFFEN"));
    ASSERT_TRUE(h.actionDone());
    // The order matters as well: each repair is awaited before the next label is clicked.
    EXPECT_EQ(postedBodies(h), (std::vector<std::string>{"action=repair_all_armor", "action=repair_all_weapons"}));
    EXPECT_EQ(h.camp->actionStatus, "Waffen repariert.") << "the stand-in sends the site's redirect";

    // Nothing to repair: nothing is sent.
    nlohmann::json data = fixture("arena_client_lager.php.json");
    data["armor_needs_repair"] = false;
    h.backEnd.route("GET", kDataPath, camp_test::jsonReply(data.dump()));
    h.camp->load();
    ASSERT_TRUE(h.loadAll());
    // Cleared after the reload, so that only a request caused by the next click could show up.
    h.backEnd.clearRequests();
    ASSERT_TRUE(clickLabel("ALLE RÜSTUNGEN"));
    h.frames(5, 0.1f);
    EXPECT_TRUE(postedBodies(h).empty());
}

// ---- Info modal

ImVec2 infoSize() {
    // ImGui keeps a window's record after it has closed, so the size means something only while
    // settle says that the modal is shown.
    const ImGuiWindow* w = ImGui::FindWindowByName("##info-modal");
    return w != nullptr ? w->Size : ImVec2(0, 0);
}

// The description's child window shows a scroll bar.
bool descriptionScrolls() {
    // A child window's full name also contains its parent's name and an id, so only a part is
    // compared. Active leaves out the records of windows that are no longer drawn.
    for (const ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("##info-desc") != std::string::npos && w->Active) return w->ScrollbarY;
    return false;
}

TEST(CampInfo, TheWindowFitsItsMediaAndText) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    CampPage& camp = *h.camp;
    // At cs 1 on 1920 pixels: 640 wide, media 0.52 of 600 = 312 wide.
    struct Case {
        const char* name;
        std::string image, text;
        bool video;
        float height;  // 0: a line or two of text, no more
        bool scrolls;
    };
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "Zeile " + std::to_string(i) + "\n";
    // A window with only a title is 65 high, and media or text add to that. The 312 wide media box
    // gives 312 * 3 / 4 = 234 for a picture and 312 * 9 / 16 = 175.5 for a video, which the
    // tolerance of 1 covers. Text grows up to 260 and scrolls beyond that.
    const Case cases[] = {
        {"nothing but a title", "", "", false, 65, false},
        {"a picture not here yet keeps 4:3", "assets/images/items/helm.webp", "", false, 65 + 234, false},
        {"a video without its size keeps 16:9", "", "", true, 65 + 175, false},
        {"a long text scrolls in 260", "", longText, false, 65 + 260, true},
        {"a short text does not", "", "Kurz.", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camp.infoTitle = "Titel";
        camp.infoImage = c.image;
        camp.infoText = c.text;
        camp.infoHasVideo = c.video;
        // No file is there to open, so the clip's size never becomes known and the 16:9 default
        // stays in use.
        if (c.video) camp.infoVideo.open("/nonexistent/clip.mp4");
        camp.infoModalRequested = true;
        ASSERT_TRUE(h.settle("##info-modal"));
        EXPECT_FLOAT_EQ(infoSize().x, 640.0f);
        if (c.height == 0) {
            // The height of a short text depends on the font, so only a range is checked: above 65
            // and below 125.
            EXPECT_GT(infoSize().y, 65.0f);
            EXPECT_LT(infoSize().y, 65.0f + 60.0f);
        } else {
            EXPECT_NEAR(infoSize().y, c.height, 1.0f) << "ImGui keeps whole pixels";
        }
        EXPECT_EQ(descriptionScrolls(), c.scrolls);
        // Each case has to close the modal, because the next one sets its fields and opens it
        // afresh.
        h.ui.pressKey(ImGuiKey_Escape, h.drawer());
        ASSERT_FALSE(h.settle("##info-modal"));
    }

    // A narrow display: 0.92 of it.
    ImGui::GetIO().DisplaySize = ImVec2(600, 1080);
    // Only the title is left, as the last case had no video. 0.92 of 600 is 552, which is less
    // than the usual 640 and so decides the width.
    camp.infoText = "";
    camp.infoImage = "";
    camp.infoModalRequested = true;
    ASSERT_TRUE(h.settle("##info-modal"));
    EXPECT_FLOAT_EQ(infoSize().x, 552.0f);
}

TEST(CampInfo, ClosedByItsButtonOrAClickOutside) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    h.camp->openItemInfo(h.camp->data.armor_items.at(0), "Eisenhelm");
    h.click(ImVec2(5, 5));  // in the frame it opens: stays
    ASSERT_TRUE(h.settle("##info-modal"));
    EXPECT_NE(findDrawnText(h.texts(), "EISENHELM"), nullptr) << "the title, upper-cased";
    EXPECT_NE(findDrawnText(h.texts(), "EIN SCHLICHTER HELM AUS EISEN."), nullptr);
    // The same point that was ignored while the modal was opening now counts as a click outside.
    h.click(ImVec2(5, 5));
    EXPECT_FALSE(h.settle("##info-modal"));

    h.camp->openAlloyInfo("tin", "Zinn");
    ASSERT_TRUE(h.settle("##info-modal"));
    ASSERT_TRUE(h.clickText("×"));
    EXPECT_FALSE(h.settle("##info-modal"));
    EXPECT_FALSE(h.camp->infoHasVideo);
    EXPECT_EQ(h.camp->infoVideo.state(), VideoPlayer::None);
}

// ---- Curtain

class Curtain : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps gtest from running the test body, so the tests can rely on
    // a loaded camp.
    void SetUp() override {
        ASSERT_TRUE(h.started);
        ASSERT_TRUE(h.loadAll());
    }
    // The thumbnail of the nth gladiator: 40 across, 54 apart, the first 184 down.
    static ImVec2 thumb(int n) {
        // The centre of the picture: 20 is half of its 40 pixels. For n = 1 this is 184 + 54 + 20
        // = 258 below the top of the strip.
        return ImVec2(camp_test::kStripLeft + 39, camp_test::kStripTop + 184 + 54 * static_cast<float>(n) + 20);
    }
    // Starts a closing without a gladiator switch, so no request is pending that could hold the
    // curtain.
    void start() {
        h.camp->curtainPhase = 1;
        h.camp->curtainPhaseStart = ImGui::GetTime();
    }
    // The phases are 0 open, 1 closing, 2 closed and 3 opening. The closure runs from 0 for fully
    // open to 1 for fully closed.
    int phase() const { return h.camp->curtainPhase; }
    float closure() const { return h.camp->curtainClosure; }

    CampHarness h;
};

TEST_F(Curtain, ClosesInSevenTenthsHoldsAQuarterAndOpensInNineTenths) {
    h.camp->modelReady = [] { return true; };
    start();
    // The clock moves only by the steps given here. 0.5 of the 0.7 seconds is about 71 % of the
    // way, before easing.
    h.frame(0.5f);
    EXPECT_EQ(phase(), 1);
    EXPECT_FLOAT_EQ(closure(), static_cast<float>(easeInOutCubic(0.5 / 0.7)));
    // 0.75 seconds in all, past the 0.7 that closing takes.
    h.frame(0.25f);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(closure(), 1.0f);
    h.frame(0.125f);
    EXPECT_EQ(phase(), 2) << "closed for at least a quarter of a second";
    h.frame(0.125f);
    EXPECT_EQ(phase(), 3);
    h.frame(0.5f);
    EXPECT_FLOAT_EQ(closure(), static_cast<float>(1.0 - easeInOutCubic(0.5 / 0.9)));
    // Together 1.0 second of opening, more than the 0.9 it needs, so the phase goes back to 0.
    h.frame(0.5f);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(closure(), 0.0f);
}

TEST_F(Curtain, AModelThatIsNotReadyHoldsItThreeSeconds) {
    // No seam: the viewer itself, which loads nothing yet and is never ready.
    start();
    // From here on the curtain is closed. The following frames take it to about 2.5, 2.875 and
    // 3.125 seconds after that, so the limit of 3 lies between the last two.
    h.frame(0.75f);
    ASSERT_EQ(phase(), 2);
    h.frame(2.5f);
    EXPECT_EQ(phase(), 2);
    h.frame(0.375f);
    EXPECT_EQ(phase(), 2);
    h.frame(0.25f);
    EXPECT_EQ(phase(), 3) << "3 s after it closed";
}

TEST_F(Curtain, PendingRequestsHoldItUntilTheyEndButNeverPastEightSeconds) {
    h.camp->modelReady = [] { return true; };
    h.desk->hold("switch_char", true);
    h.click(thumb(1));
    ASSERT_TRUE(h.camp->actionRequest.has_value());
    ASSERT_EQ(phase(), 1);
    h.frame(0.75f);
    ASSERT_EQ(phase(), 2);
    // The model counts as ready and 4 seconds is past the limit for a slow one, so only the
    // pending request can be holding the curtain.
    h.frame(4.0f);
    EXPECT_EQ(phase(), 2) << "the switch is still out";

    // Released: closed until the reply and the reload are in, then it opens.
    h.desk->hold("switch_char", false);
    // The reply needs real time, while these frames hardly move the page's clock; otherwise the
    // wait itself could run into the 8-second limit.
    ASSERT_TRUE(h.frameUntil([&] { return phase() != 2; }, CampHarness::kInstant));
    EXPECT_EQ(phase(), 3);
    EXPECT_FALSE(h.camp->actionRequest || h.camp->dataRequest || h.camp->extraRequest) << "opened with nothing pending";
    EXPECT_TRUE(h.camp->data.all_chars.at(1).is_active) << "the new gladiator is in";

    // A switch that never comes back: open 8 s after closing, whatever is pending.
    h.frame(1.0f);
    ASSERT_EQ(phase(), 0);
    h.desk->hold("switch_char", true);
    h.click(thumb(0));  // Versus is no longer the active one
    ASSERT_TRUE(h.camp->actionRequest.has_value());
    h.frame(0.75f);
    ASSERT_EQ(phase(), 2);
    // The two frames stop at 7.75 and 8.25 seconds after closing, one on each side of the limit.
    h.frame(7.75f);
    EXPECT_EQ(phase(), 2);
    h.frame(0.5f);
    EXPECT_EQ(phase(), 3);
    // The request is still out, so it was the limit that opened the curtain and not a reply.
    EXPECT_TRUE(h.camp->actionRequest.has_value());
    h.desk->hold("switch_char", false);
}

TEST_F(Curtain, ItsTextComesSixTenthsAfterClosing) {
    start();
    h.frame(0.75f);
    ASSERT_EQ(phase(), 2);
    // 0.5 seconds after closing is too early for the text; the next step, at 0.75, is past the
    // 0.6.
    h.frame(0.5f);
    EXPECT_EQ(findDrawnText(testing_support::drawnTexts(), "GLADIATOR WIRD VORBEREITET ..."), nullptr);
    h.frame(0.25f);
    std::vector<DrawnText> runs = testing_support::drawnTexts();
    int lines = 0;
    for (const DrawnText& r : runs)
        if (r.text == "GLADIATOR WIRD VORBEREITET ...") ++lines;
    EXPECT_EQ(lines, 2) << "shadow and text";
}

TEST_F(Curtain, ASwitchWhileItOpensContinuesFromWhereItStands) {
    h.camp->modelReady = [] { return true; };
    h.click(thumb(1));
    // The switch and the reload finish while the curtain's clock all but stands still, so the
    // closing can be stepped through below with nothing pending.
    ASSERT_TRUE(h.actionDone(CampHarness::kInstant));
    h.frame(0.75f);
    h.frame(0.25f);
    ASSERT_EQ(phase(), 3);
    // 0.5 of the 0.9 seconds leaves the curtain partly open, which is the state the next click has
    // to catch.
    h.frame(0.5f);
    const float halfOpen = closure();
    ASSERT_GT(halfOpen, 0.0f);
    ASSERT_LT(halfOpen, 1.0f);

    h.click(thumb(2));  // Torvan
    ASSERT_EQ(phase(), 1);
    const float atClick = closure();
    ASSERT_GT(atClick, 0.0f);
    h.frame(CampHarness::kInstant);
    // The closure at the click becomes the progress of the new closing, which is then eased. With
    // 0.35, the closing carries on as if 0.35 * 0.7 = 0.245 seconds had already passed.
    EXPECT_NEAR(closure(), easeInOutCubic(atClick), 1e-3) << "not back to open";
    // The rest of the way closes sooner than a whole closing would.
    h.frame(static_cast<float>(0.7 - atClick * 0.7) + 0.02f);
    EXPECT_EQ(phase(), 2);
}

// ---- Gladiator strip

TEST(CampStrip, ClicksByWhatTheGladiatorIs) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const auto thumb = [](int n) { return ImVec2(camp_test::kStripLeft + 39, camp_test::kStripTop + 184 + 54 * static_cast<float>(n) + 20); };
    // The switch is posted to the same address from which the camp is loaded, so the method tells
    // the two apart.
    const auto switches = [&] {
        std::vector<std::string> out;
        for (const standin::Request& r : h.requestsTo(kDataPath))
            if (r.method == "POST") out.push_back(r.body);
        return out;
    };
    EXPECT_NE(findDrawnText(h.texts(), "MARKT"), nullptr);

    // The active one: nothing.
    h.click(thumb(0));
    h.frames(5, 0.1f);
    EXPECT_TRUE(switches().empty());
    EXPECT_EQ(h.camp->curtainPhase, 0);

    // One not owned: the market's gladiators, and a tooltip that says so.
    h.hover(thumb(3));
    h.frames(3, 1.0f / 60.0f);
    bool tipped = false;
    // The tooltip is recognised by the name and the space after it, so its wording is free to
    // change.
    for (const DrawnText& r : testing_support::drawnTexts()) tipped = tipped || r.text.rfind("Quenari ", 0) == 0;
    EXPECT_TRUE(tipped);
    h.click(thumb(3));
    EXPECT_EQ(h.targets, std::vector<std::string>{"page=markt&cat=gladiatoren"});
    EXPECT_TRUE(switches().empty());

    // An owned one: the switch, the curtain, and nothing more while it is out.
    h.desk->hold("switch_char", true);
    h.click(thumb(1));
    EXPECT_EQ(h.camp->actionKind, 1);
    EXPECT_EQ(h.camp->curtainPhase, 1);
    // While the first switch is out, a click on another owned gladiator must not send a second
    // one, and a click on one not owned must not open the market again.
    h.click(thumb(2));
    h.click(thumb(3));
    ASSERT_TRUE(h.frameUntil([&] { return switches().size() == 1; }));
    // One more second of page time after the first request has arrived, in which a second one
    // would show itself.
    h.frames(10, 0.1f);
    EXPECT_EQ(switches(), std::vector<std::string>{R"({"action":"switch_char","char_id":2})"});
    EXPECT_EQ(h.targets.size(), 1u) << "the market link waits too";

    h.desk->hold("switch_char", false);
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(h.camp->actionStatus, "Belrok ist jetzt dein Gladiator.");
    EXPECT_FALSE(h.camp->actionStatusIsError);
    // The reloaded camp is Belrok's: the ring, the name and the model follow.
    EXPECT_TRUE(h.camp->data.all_chars.at(1).is_active);
    EXPECT_FALSE(h.camp->data.all_chars.at(0).is_active);
    EXPECT_EQ(h.camp->data.character_display, "Belrok");
    // The path is built from the reloaded name and training tier, so it shows that both now belong
    // to the new gladiator.
    EXPECT_EQ(gladiatorIdleModelPath(h.camp->data.character_display, h.camp->data.training_tier),
              "assets/models/belrok_tier1/belrok_tier1_idle.glb");
    EXPECT_NE(findDrawnText(h.texts(), "GLADIATOREN-INFOS: BELROK"), nullptr);
    // The gold ring (radius 22) around Belrok's thumbnail, none around Versus's.
    const auto goldNear = [](ImVec2 centre) {
        // Counts vertices of the ring's colour between 20.5 and 24 pixels from the centre, a band
        // around the radius of 22. ImGui packs colours as alpha, blue, green, red, so the constant
        // is an opaque red 0xFF, green 0xD7, blue 0.
        int n = 0;
        const ImDrawData* d = ImGui::GetDrawData();
        for (int l = 0; l < d->CmdListsCount; ++l)
            for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
                n += v.col == 0xff00d7ffu && std::hypot(v.pos.x - centre.x, v.pos.y - centre.y) > 20.5f &&
                     std::hypot(v.pos.x - centre.x, v.pos.y - centre.y) < 24.0f;
        return n;
    };
    // Called only for the frame it draws, so that the vertices counted next show the camp after
    // the switch.
    h.texts();
    EXPECT_GE(goldNear(thumb(1)), 32);
    EXPECT_EQ(goldNear(thumb(0)), 0);

    // A refusal is the page's error notice, and the camp reloads all the same.
    h.desk->answer("switch_char", standin::campJson(false, "Nicht jetzt."));
    // Taken before the click, since the address has already been asked several times in this test.
    const std::size_t loads = h.requestsTo(kDataPath).size();
    h.click(thumb(2));
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(h.camp->actionStatus, "Nicht jetzt.");
    EXPECT_TRUE(h.camp->actionStatusIsError);
    EXPECT_EQ(h.requestsTo(kDataPath).size(), loads + 2) << "the switch and the reload";
}

}  // namespace
