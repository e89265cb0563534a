// The catacombs page as the player clicks it against the stand-in: every
// button posts once with its fields in order, replies and reloads show the
// result, and the page sends nothing while a request is out.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"
#include "config/Log.h"
#include "tests/pages/CatacombsFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using catacombs_test::BackEnd;
using catacombs_test::Hub;
using nlohmann::json;
using standin::FormPairs;

// A popup (a combo's list) is open and shown, past the frame in which it sizes itself unseen.
bool popupShown() {
    // A popup counts only when it was submitted this frame and both of ImGui's hidden-frame
    // counters are zero. A freshly opened auto-sized window is laid out for a frame without being
    // shown, and a click aimed at a list item then would not reach it.
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active && w->HiddenFramesCannotSkipItems == 0 && w->HiddenFramesCanSkipItems == 0)
            return true;
    return false;
}

// Every test gets its own server and a page that has already loaded once. The members are built in
// declaration order, so server must stand before hub, whose initialiser reads server.config(); on
// the way out the hub goes first, while the server still exists.
class CatacombsActions : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests may rely on a loaded
    // snapshot and a token that is not empty.
    void SetUp() override {
        ASSERT_TRUE(server.started);
        ASSERT_TRUE(hub.settle()) << "the first snapshot";
        token = catacombs::pageJsonString(hub.page.snapshot, "csrf");
        ASSERT_FALSE(token.empty());
    }
    // Clicks the nth text and waits for the page to be idle again.
    bool click(const std::string& label, size_t nth = 0) {
        // False means either that the label was not on screen or that the page did not become
        // idle. When a click sends nothing the page is idle already, so true alone does not prove
        // that a request went out; tests count requests for that.
        if (!hub.ui.clickText(label, hub.draw, nth)) return false;
        return hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); });
    }
    // Opens the combo whose preview reads preview, then clicks the nth text item.
    bool choose(const std::string& preview, const std::string& item, size_t nth = 0) {
        // A fresh frame first, so that the preview is looked up in what the page shows now and not
        // in what stood there before the last change.
        hub.ui.frame(hub.draw);
        const testing_support::RecordedText* shown = hub.ui.find(preview);
        if (!shown) return false;
        hub.ui.click(shown->centre(), hub.draw);
        // The list needs further frames before its items can be hit, so the item is clicked only
        // once the popup is really visible.
        if (!hub.ui.frameUntil(hub.draw, popupShown)) return false;
        return click(item, nth);
    }
    // For targets that carry no text of their own. It cannot tell whether anything lay under the
    // point, so the caller has to check the effect.
    bool clickAt(ImVec2 at) {
        hub.ui.click(at, hub.draw);
        return hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); });
    }
    // Returns the whole text that contains the given part, wherever in it the part stands. Nothing
    // found gives an empty string, so a comparison fails with a readable message instead of
    // following a null pointer.
    std::string shownText(const std::string& prefix) const {
        const testing_support::RecordedText* t = hub.ui.findContaining(prefix);
        return t ? t->text : std::string();
    }

    BackEnd server;
    Hub hub{server.config()};
    // Taken from the first snapshot and expected in every later form of the test, across replies
    // and reloads.
    std::string token;
};

// One row of the button table. The rows share one page and one server, so a row starts from
// whatever the rows before it left behind.
struct ActionCase {
    const char* name;
    // Sets the view and the input buffers directly, without typing. Null keeps the page as the
    // previous row left it, as with reject_app, which uses the view opened for accept_app.
    std::function<void(CatacombsPage&)> prepare;
    const char* label;  // the text clicked, "" when click picks the point
    // Counts from zero among equal labels: "SPEICHERN" with 0 is the button for the clan
    // description, with 1 the one for the website.
    size_t nth;
    FormPairs fields;   // after "action", before client_snapshot and _csrf
    // What the query holds beyond the two fixed parameters. Only the battles row has one; the rows
    // in the other views expect none.
    const char* queryTail;
};

// Runs through one long session. Exactly one more post per row proves that a click sends once, and
// the form, the query and the status are compared after each reply.
TEST_F(CatacombsActions, EachButtonPostsOnceWithItsFieldsInOrder) {
    CatacombsPage& page = hub.page;
    // Builds a prepare step that only switches the view. The lambda keeps the bare pointer, which
    // is fine for the string literals passed here because they live as long as the program.
    auto view = [](const char* v) { return [v](CatacombsPage& p) { p.view = v; }; };
    // The order matters. twofa_begin has to come before twofa_disable, leave_clan before
    // create_clan, and twofa_disable expects the confirm_pw "neu1234" that the change_email row
    // put into the page. When a row is moved or added, check which buffers and which server state
    // the later rows depend on.
    const std::vector<ActionCase> cases = {
        {"update_text", [](CatacombsPage& p) { p.view = "overview"; p.profileText = "Neu & besser"; }, "TEXT ÄNDERN", 0,
         {{"action", "update_text"}, {"profile_text", "Neu & besser"}}, ""},
        {"change_pw", [](CatacombsPage& p) { p.view = "settings"; p.oldPassword = "geheim"; p.newPassword = "neu1234"; }, "PASSWORT SPEICHERN", 0,
         {{"action", "change_pw"}, {"old_pw", "geheim"}, {"new_pw", "neu1234"}, {"totp_code", ""}}, ""},
        {"change_email", [](CatacombsPage& p) { p.newEmail = "m@neu.test"; p.confirmPassword = "neu1234"; }, "EMAIL SPEICHERN", 0,
         {{"action", "change_email"}, {"new_email", "m@neu.test"}, {"confirm_pw", "neu1234"}, {"totp_code", ""}}, ""},
        {"twofa_begin", nullptr, "2FA AKTIVIEREN", 0, {{"action", "twofa_begin"}}, ""},
        {"twofa_disable", [](CatacombsPage& p) { p.totpCode = "123456"; }, "2FA DEAKTIVIEREN", 0,
         {{"action", "twofa_disable"}, {"confirm_pw", "neu1234"}, {"totp_code", "123456"}}, ""},
        {"change_username", [](CatacombsPage& p) { p.renameOpen = true; p.newUsername = "Marcus II"; }, "OK (350.000 GOLD)", 0,
         {{"action", "change_username"}, {"new_username", "Marcus II"}}, ""},
        {"change_avatar_char", view("avatar"), "", 0, {{"action", "change_avatar_char"}, {"char_id", "1"}}, ""},
        {"kick_member", view("members"), "KICK", 0, {{"action", "kick_member"}, {"kick_user_id", "4712"}}, ""},
        {"accept_app", view("manage"), "ANNEHMEN", 0, {{"action", "accept_app"}, {"app_id", "301"}}, ""},
        {"reject_app", nullptr, "ABLEHNEN", 0, {{"action", "reject_app"}, {"app_id", "302"}}, ""},
        {"update_clan_description", [](CatacombsPage& p) { p.clanDescription = "Eisern."; }, "SPEICHERN", 0,
         {{"action", "update_clan_description"}, {"clan_description", "Eisern."}}, ""},
        {"update_clan_website", [](CatacombsPage& p) { p.clanWebsite = "https://e.test/?a=1"; }, "SPEICHERN", 1,
         {{"action", "update_clan_website"}, {"clan_website", "https://e.test/?a=1"}}, ""},
        {"donate_silver", [](CatacombsPage& p) { p.view = "battles"; p.searchName = "Marcus A"; p.silverDonation = "500"; }, "EINZAHLEN", 0,
         {{"action", "donate_silver"}, {"amount", "500"}}, "&view=battles&search_name=Marcus%20A"},
        {"payout_silver", [](CatacombsPage& p) { p.view = "overview"; p.searchName.clear(); p.payoutUserId = 4713; p.payoutAmount = "100"; },
         "AUSZAHLEN", 0, {{"action", "payout_silver"}, {"target_user_id", "4713"}, {"amount", "100"}}, ""},
        {"apply_to_clan", [](CatacombsPage& p) { p.selectedClanId = 8; p.applicationText = "Hallo Wölfe"; }, "BEWERBEN", 0,
         {{"action", "apply_to_clan"}, {"clan_id", "8"}, {"application_text", "Hallo Wölfe"}}, ""},
        {"post_clan_info", [](CatacombsPage& p) { p.selectedClanId = 0; p.clanInfoText = "Training um 20 Uhr"; }, "SCHREIBEN", 0,
         {{"action", "post_clan_info"}, {"clan_info_text", "Training um 20 Uhr"}}, ""},
        {"delete_clan_info", nullptr, "Löschen", 0, {{"action", "delete_clan_info"}, {"msg_id", "900"}}, ""},
        {"set_clan_tax", [](CatacombsPage& p) { p.clanTax = "12"; }, "STEUER", 0, {{"action", "set_clan_tax"}, {"clan_tax_percent", "12"}}, ""},
        {"leave_clan", view("manage"), "WIRKLICH VERLASSEN", 0, {{"action", "leave_clan"}}, ""},
        {"create_clan", [](CatacombsPage& p) { p.view = "overview"; p.newClanName = "Neue Garde"; p.newClanTag = "NG"; p.clanWebsite = "ng.test"; },
         "GRÜNDEN", 0, {{"action", "create_clan"}, {"clan_name", "Neue Garde"}, {"clan_tag", "NG"}, {"clan_web", "ng.test"}, {"clan_text", ""}}, ""},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare(page);
        // Taken before the click, so the check below is about this row alone, whatever the earlier
        // rows have sent.
        const size_t before = server.pagePosts().size();
        // Leaving takes two clicks: the first only brings up the confirming button, which the
        // common path below then presses. The post count must not move in between.
        if (std::string(c.name) == "leave_clan") {
            hub.ui.frame(hub.draw);
            ASSERT_TRUE(click("CLAN VERLASSEN")) << hub.ui.dump();
            ASSERT_EQ(server.pagePosts().size(), before) << "the first click only asks";
        }
        // The avatar has no label to click, so the point is worked out from the heading above the
        // pictures.
        if (std::string(c.label).empty()) {
            hub.ui.frame(hub.draw);
            const testing_support::RecordedText* heading = hub.ui.find("Profilbild");
            ASSERT_NE(heading, nullptr) << hub.ui.dump();
            // 24 to the right of the heading's left edge and 16 + 24 = 40 below its top. The
            // expected char_id "1" shows which picture this has to hit, so a change to the layout
            // of the avatar view can break this row.
            ASSERT_TRUE(clickAt(ImVec2(heading->min.x + 24.0f, heading->min.y + 16.0f + 24.0f)));
        } else {
            // Draws the state set by prepare, since the label is looked up among the texts of the
            // last frame.
            hub.ui.frame(hub.draw);
            ASSERT_TRUE(click(c.label, c.nth)) << hub.ui.dump();
        }
        const auto posts = server.pagePosts();
        ASSERT_EQ(posts.size(), before + 1) << hub.ui.dump();
        // Every action ends with the same two fields, so the table leaves them out and they are
        // added here in the order in which the page sends them.
        FormPairs expected = c.fields;
        expected.emplace_back("client_snapshot", "1");
        expected.emplace_back("_csrf", token);
        EXPECT_EQ(standin::formPairs(posts.back().body), expected);
        // The search stays in the address while an action is posted: "Marcus A" must come back as
        // Marcus%20A, with the space as %20 and not as a plus sign.
        EXPECT_EQ(posts.back().query, std::string("page=katakomben&client_snapshot=1") + c.queryTail);
        EXPECT_TRUE(page.statusOk) << page.statusText;
        EXPECT_TRUE(page.errorText.empty()) << page.errorText;
    }
    // The last reply shows the new clan and the player as its founder.
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("DEIN CLAN")) << hub.ui.dump();
    EXPECT_TRUE(hub.ui.shows("Neue Garde"));
    page.view = "members";
    hub.ui.frame(hub.draw);
    // Ties two rows together: the founder is listed under the name set by change_username, so the
    // server has carried the rename into the new clan.
    EXPECT_NE(shownText("Gründer").find("Marcus II"), std::string::npos) << hub.ui.dump();
    page.view = "manage";
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("BESCHREIBUNG")) << "the founder has the owner block";
}

TEST_F(CatacombsActions, NothingIsSentWhileARequestIsOut) {
    // Holds back the replies until stop(false), so the request stays out for as long as the test
    // needs it.
    server.routes->stop(true);
    hub.page.silverDonation = "5";
    hub.ui.frame(hub.draw);
    // clickText and not click, because click would wait for an idle page, which cannot come while
    // the server is held.
    ASSERT_TRUE(hub.ui.clickText("EINZAHLEN", hub.draw));
    ASSERT_TRUE(hub.page.pageRequest.has_value());
    // Every other sender while the action is out.
    hub.page.clanInfoText = "x";
    hub.page.spDonation = "5";
    // True here means only that the label was found and clicked; a disabled button still draws its
    // text. Whether anything was sent is settled by the counts at the end.
    for (const char* label : {"EINZAHLEN", "SCHREIBEN", "SP SPENDEN", "TEXT ÄNDERN", "KÄMPFE", "Löschen"})
        EXPECT_TRUE(hub.ui.clickText(label, hub.draw)) << label;
    // The same senders called directly, past the buttons. The guard has to sit in the methods as
    // well, as disabled buttons would not stop these calls.
    hub.page.load();
    hub.page.postAction({{"action", "leave_clan"}});
    hub.page.donateSp(3);
    EXPECT_EQ(hub.page.view, "overview") << "the view buttons are disabled";
    server.routes->stop(false);
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
    // Counted only after the server has been released, so a click that had merely been queued
    // would show up here. The one post is the first donation, and the one GET is the first
    // snapshot loaded in SetUp.
    EXPECT_EQ(server.pagePosts().size(), 1u);
    EXPECT_EQ(server.pageGets().size(), 1u);
    // SP donations go to a path of their own and would not appear among the page posts, hence the
    // separate check.
    EXPECT_TRUE(server.requests("POST", standin::kClanLevelPath).empty());
}

TEST_F(CatacombsActions, PayingInMovesSilverIntoTheTreasury) {
    hub.ui.frame(hub.draw);
    // Numbers are in German form, with dots between thousands. The player's silver has no decimals
    // while the treasury shows two.
    EXPECT_EQ(shownText("Dein Silber: "), "Dein Silber: 750.000");
    EXPECT_TRUE(hub.ui.shows("125.000,00 Silber"));
    hub.page.silverDonation = "500";
    ASSERT_TRUE(click("EINZAHLEN"));
    hub.ui.frame(hub.draw);
    // 750.000 - 500 = 749.500 for the player, and 125.000 + 500 = 125.500 in the treasury below.
    // Both come with the reply to the action; the test does not ask for a reload.
    EXPECT_EQ(shownText("Dein Silber: "), "Dein Silber: 749.500");
    EXPECT_TRUE(hub.ui.shows("125.500,00 Silber")) << hub.ui.dump();
    EXPECT_TRUE(hub.ui.shows("500 Silber eingezahlt."));
}

TEST_F(CatacombsActions, ARefusedActionShowsItsMessageAndKeepsTheContent) {
    // Applies to the next donation only, so the second click further down is accepted without
    // switching anything back.
    server.routes->refuseNext("donate_silver", "Die Kasse ist heute zu.");
    hub.page.silverDonation = "500";
    ASSERT_TRUE(click("EINZAHLEN"));
    hub.ui.frame(hub.draw);
    const testing_support::RecordedText* status = hub.ui.find("Die Kasse ist heute zu.");
    ASSERT_NE(status, nullptr) << hub.ui.dump();
    EXPECT_EQ(status->colour, rgbColor(0xFF9999));
    EXPECT_TRUE(hub.ui.shows("CLANKASSE"));
    // The amount from before the click: a refusal must not book anything on screen.
    EXPECT_TRUE(hub.ui.shows("125.000,00 Silber"));
    // A good reply next turns the line to the success look.
    ASSERT_TRUE(click("EINZAHLEN"));
    hub.ui.frame(hub.draw);
    const testing_support::RecordedText* done = hub.ui.find("500 Silber eingezahlt.");
    // The amount was not entered again, so this message also shows that the refusal left "500" in
    // the input field.
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->colour, rgbColor(0x9FDF9F));
}

TEST_F(CatacombsActions, SpDonationReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        bool sends;
    };
    // Texts that must send nothing: empty, no number, zero, negative, and 99999999999, which lies
    // far beyond the 32-bit limit of 2147483647.
    for (const Case& c : {Case{"", false}, {"abc", false}, {"0", false}, {"-3", false}, {"99999999999", false}}) {
        SCOPED_TRACE(c.text);
        hub.page.spDonation = c.text;
        hub.ui.frame(hub.draw);
        ASSERT_TRUE(hub.ui.clickText("SP SPENDEN", hub.draw));
        EXPECT_FALSE(hub.page.pageRequest.has_value());
    }
    EXPECT_TRUE(server.requests("POST", standin::kClanLevelPath).empty());
    // The baseline for the reload that follows a successful donation.
    const size_t gets = server.pageGets().size();
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // this gives 25.
    hub.page.spDonation = "  25 SP";
    hub.ui.frame(hub.draw);
    ASSERT_TRUE(hub.ui.clickText("SP SPENDEN", hub.draw));
    // Two requests follow one another here, the donation and then a reload of the page. Waiting
    // for idle alone could end before the reload has been counted, so the wait asks for the extra
    // GET as well.
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle() && server.pageGets().size() > gets; }));
    const auto posts = server.requests("POST", standin::kClanLevelPath);
    ASSERT_EQ(posts.size(), 1u);
    // This path takes JSON with the number as a number, unlike the page actions, which post a form
    // with text fields.
    EXPECT_EQ(posts[0].body, R"({"action":"donate","sp":25})");
    EXPECT_EQ(server.pageGets().size(), gets + 1);
    hub.ui.frame(hub.draw);
    // 25 SP more on the clan's bar, and 25 fewer to spend: 900 - 25 = 875.
    EXPECT_TRUE(hub.ui.shows("375 / 1000 SP")) << hub.ui.dump();
    EXPECT_TRUE(hub.ui.shows("Spendbare SP: 875"));
    EXPECT_TRUE(hub.ui.shows("25 SP gespendet."));
}

TEST_F(CatacombsActions, ReinforcementsLoadPerTabClickAndDonationsMoveGoldAndSp) {
    hub.ui.frame(hub.draw);
    ASSERT_TRUE(click("VERSTÄRKEN"));
    EXPECT_EQ(server.requests("GET", standin::kClanReinforcePath).size(), 1u);
    // A second click on this tab loads the list again, whereas a second click on "KÄMPFE" closes
    // its view.
    ASSERT_TRUE(click("VERSTÄRKEN"));
    EXPECT_EQ(server.requests("GET", standin::kClanReinforcePath).size(), 2u) << "each click on the tab loads the list";
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("Gold 5.000,50 / 20.000,00    SP 100 / 500")) << hub.ui.dump();
    EXPECT_TRUE(hub.ui.shows("Eisenbarren 3/10   Holzbalken 5/5"));
    EXPECT_TRUE(hub.ui.shows("Erst ab Clan-Level 6."));
    EXPECT_TRUE(hub.ui.shows("+10% Verteidigung   ·   Maximale Stufe erreicht"));
    EXPECT_FALSE(hub.ui.shows("Ohne Schlüssel")) << "a card without key is not drawn";
    EXPECT_EQ(hub.ui.all("SPENDEN").size(), 2u) << "only the two donatable cards have the button";
    // Remembered as the starting point for the sums below: 500.000,00 gold and 900 SP.
    EXPECT_EQ(shownText("Dein Gold: "), "Dein Gold: 500.000,00    Spendbare SP: 900    Max. Mitglieder: 20");

    // The buffers are kept per reinforcement key. Gold accepts a decimal comma, so "1000,5" is
    // sent as 1000.5; SP takes whole numbers only, so "12,9" is cut to 12 and not rounded to 13.
    hub.page.reinforceGold["kaserne"] = "1000,5";
    hub.page.reinforceSp["kaserne"] = "12,9";
    // Several cards carry this label and the first one is meant, which is "kaserne" as the body
    // below confirms.
    ASSERT_TRUE(click("SPENDEN"));
    const auto posts = server.requests("POST", standin::kClanReinforcePath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"action":"donate","gold":1000.5,"reinforce_key":"kaserne","sp":12})");
    hub.ui.frame(hub.draw);
    // 5.000,50 + 1.000,50 = 6.001,00 gold and 100 + 12 = 112 SP on the card. On the player's side
    // 500.000,00 - 1.000,50 = 498.999,50 and 900 - 12 = 888.
    EXPECT_TRUE(hub.ui.shows("Gold 6.001,00 / 20.000,00    SP 112 / 500")) << hub.ui.dump();
    EXPECT_EQ(shownText("Dein Gold: "), "Dein Gold: 498.999,50    Spendbare SP: 888    Max. Mitglieder: 20");
    const testing_support::RecordedText* title = hub.ui.find("SPENDEN-HISTORY");
    // The blanks before "Gold" pick out a history row, where the name and the building come first.
    // The card's line begins with "Gold" and so does not match.
    const testing_support::RecordedText* first = hub.ui.findContaining("   Gold ");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "marcus   Kaserne   Gold 1.000,50   SP 12");
    // The row must stand below the history title, which rules out a match in the cards above it.
    EXPECT_GT(first->min.y, title->min.y);
    EXPECT_TRUE(hub.ui.shows("Spende für Kaserne verbucht."));
}

TEST_F(CatacombsActions, LeavingShowsTheFoundingPanel) {
    hub.page.view = "manage";
    hub.ui.frame(hub.draw);
    // The first click only swaps in the confirming button; nothing has been left yet.
    ASSERT_TRUE(click("CLAN VERLASSEN"));
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("WIRKLICH VERLASSEN"));
    ASSERT_TRUE(click("WIRKLICH VERLASSEN"));
    hub.ui.frame(hub.draw);
    // The view stays on "manage" after leaving, so that tab must cope with a player without a clan
    // and show this notice instead of the owner's controls.
    EXPECT_TRUE(hub.ui.shows("Nur für Clan-Mitglieder.")) << hub.ui.dump();
    EXPECT_FALSE(hub.ui.shows("VERSTÄRKEN"));
    hub.page.view = "overview";
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("EIGENEN CLAN GRÜNDEN"));
    EXPECT_TRUE(hub.ui.shows("Kostet 200.000 Silber."));
    EXPECT_FALSE(hub.ui.shows("DEIN CLAN"));
}

TEST_F(CatacombsActions, BattleLogsListEightSessionsAndTheReportStopsRows) {
    hub.ui.frame(hub.draw);
    const size_t gets = server.pageGets().size();
    ASSERT_TRUE(click("KÄMPFE"));
    // Opening the logs costs exactly one load, which asks for the battles view. The count at the
    // end of the test builds on this number.
    EXPECT_EQ(server.pageGets().size(), gets + 1);
    EXPECT_NE(server.pageGets().back().query.find("&view=battles"), std::string::npos);
    hub.ui.frame(hub.draw);
    // Sessions start "14.12. 10:00" .. ; the ninth and tenth are not listed.
    for (int i = 0; i < 10; ++i) {
        // Three sessions share a day and the hour rises with the index: 0 gives "14.12. 10:00", 4
        // gives "13.12. 14:00" and 8 gives "12.12. 18:00". The texts are therefore unique and can
        // be used to find a row.
        const std::string started = std::to_string(14 - i / 3) + ".12. 1" + std::to_string(i) + ":00";
        EXPECT_EQ(hub.ui.shows(started), i < 8) << started;
    }
    EXPECT_TRUE(hub.ui.shows("1.250 SP (Turnier)"));
    EXPECT_TRUE(hub.ui.shows("120,500"));

    // What one session's report must and must not show. The session is the index in the list, the
    // same number that openBattle holds while the report is open.
    struct Report {
        int session;
        std::vector<std::string> shows;
        std::vector<std::string> hides;
    };
    // The cases differ in the bonus rate, 12 or 9 percent, in how SP is given, as a decimal number
    // or as a tournament text, and in whether there was any silver or gold at all; without any,
    // the lines still appear with zeros.
    const Report reports[] = {
        {0, {"Kills gesamt: 2", "Silber gesamt (inkl. +12% Bonus): 15.000", "davon +12% Bonus: 1.350", "Gold gesammelt: 12,25",
             "SP gesamt: 120,500", "Du wurdest getötet.", "Name des Gegners: Gegner 1"},
         {"Erhaltene Punkte: 16"}},  // the death row's points are not shown
        {1, {"SP gesamt: 1.250 SP (Turnier)", "Erhaltene Punkte: 15", "Kampfdauer: 30 Sek."}, {}},
        {2, {"Silber gesamt (inkl. +12% Bonus): 0", "davon +12% Bonus: 0", "Gold gesammelt: 0,00"}, {}},
        {3, {"Silber gesamt (inkl. +9% Bonus): 15.300", "davon +9% Bonus: 1.380"}, {}},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.session);
        const std::string started = std::to_string(14 - r.session / 3) + ".12. 1" + std::to_string(r.session) + ":00";
        ASSERT_TRUE(click(started)) << hub.ui.dump();
        EXPECT_EQ(hub.page.openBattle, r.session);
        hub.ui.frame(hub.draw);
        EXPECT_TRUE(hub.ui.shows("Kampfbericht"));
        for (const std::string& s : r.shows) EXPECT_TRUE(hub.ui.shows(s)) << s << "\n" << hub.ui.dump();
        for (const std::string& s : r.hides) EXPECT_FALSE(hub.ui.shows(s)) << s;
        if (r.session == 0) {
            // 1080 high: the box is 420 high, its inner bottom at 740; rows stop past 650.
            const auto heads = hub.ui.all("Gegner getötet.");
            ASSERT_FALSE(heads.empty());
            // The one added stands for the death row, which reads "Du wurdest getötet." and is
            // therefore not among the heads found.
            EXPECT_LT(heads.size() + 1, 20u) << "twenty rows do not fit";
            // A row may start as long as it is not past 650; the half pixel only absorbs rounding.
            for (const auto* h : heads) EXPECT_LE(h->min.y, 650.0f + 0.5f);
            const testing_support::RecordedText* total = hub.ui.findContaining("Silber gesamt");
            ASSERT_NE(total, nullptr);
            // The totals follow directly after the last row. Starting past 650, they prove that
            // the rows ended for lack of space and not because the list had run out, and that the
            // totals are drawn all the same.
            EXPECT_GT(total->min.y + 0.5f, 650.0f) << "the row loop ended only past the line";
        }
        // The report takes the click on another session row under it; only BESTÄTIGEN closes it.
        const int other = (r.session + 1) % 8;
        // The row's text is still drawn under the report, so the click itself succeeds. What
        // counts is that openBattle stays unchanged.
        ASSERT_TRUE(click(std::to_string(14 - other / 3) + ".12. 1" + std::to_string(other) + ":00"));
        EXPECT_EQ(hub.page.openBattle, r.session);
        ASSERT_TRUE(click("BESTÄTIGEN"));
        EXPECT_EQ(hub.page.openBattle, -1);
        hub.ui.frame(hub.draw);
        EXPECT_FALSE(hub.ui.shows("Kampfbericht"));
    }
    ASSERT_TRUE(click("KÄMPFE"));
    EXPECT_EQ(hub.page.view, "overview");
    // Still the single load from opening the logs, so the four reports were drawn from data the
    // page already had.
    EXPECT_EQ(server.pageGets().size(), gets + 1) << "closing the logs loads nothing";
}

TEST_F(CatacombsActions, KickIsOfferedOnlyInTheOwnClanForOthersThanTheOwner) {
    struct Case {
        bool kick;
        int32_t selected;
        std::vector<std::string> kickable;  // members with the button
    };
    // Selection 0 and selection 7 must give the same buttons, as both show the player's own clan.
    // Clan 8 is another one and has none even with the permission, and without the permission the
    // own clan has none either.
    const Case cases[] = {
        {true, 0, {"Ilva", "Tarek", "Doran", "Ysra", "Malgor"}},
        {true, 7, {"Ilva", "Tarek", "Doran", "Ysra", "Malgor"}},
        {true, 8, {}},
        {false, 0, {}},
    };
    hub.page.view = "members";
    const json original = hub.page.snapshot;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kick) + " " + std::to_string(c.selected));
        // Each case starts from the untouched copy, so a permission set for one case does not
        // carry over into the next.
        hub.page.snapshot = original;
        hub.page.snapshot["perms"]["kick"] = c.kick;
        // The snapshot is written here directly and not through a reply, so the test moves the
        // generation on itself.
        ++hub.page.snapshotGeneration;
        hub.page.selectedClanId = c.selected;
        hub.ui.frame(hub.draw);
        const auto kicks = hub.ui.all("KICK");
        EXPECT_EQ(kicks.size(), c.kickable.size()) << hub.ui.dump();
        // Pairs the buttons with the expected names by position, so kickable must list the members
        // in the order in which they are drawn. The second bound keeps the loop inside the vector
        // when the counts differ, as the check above does not stop the test.
        for (size_t i = 0; i < kicks.size() && i < c.kickable.size(); ++i) {
            const std::string row = shownText(c.kickable[i] + "   Lvl");
            const testing_support::RecordedText* text = hub.ui.find(row);
            ASSERT_NE(text, nullptr) << c.kickable[i];
            // The button and the member's text must share a row: their centres may differ by 6
            // pixels at most, which catches a button drawn beside the wrong member.
            EXPECT_NEAR(kicks[i]->centre().y, text->centre().y, 6.0f) << c.kickable[i];
        }
        if (c.selected == 8) {
            EXPECT_TRUE(hub.ui.shows("Fenris   Lvl 50   Brutus   Gründer"));
        }
    }
}

TEST_F(CatacombsActions, TheManageTabCountsApplications) {
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("VERWALTUNG 2")) << hub.ui.dump();
    // Changed in place and without a new generation: the label follows the snapshot from one frame
    // to the next.
    hub.page.snapshot["app_count"] = 3;
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("VERWALTUNG 3"));
    hub.page.snapshot["app_count"] = 0;
    hub.ui.frame(hub.draw);
    // With no applications the label stands alone, without a 0.
    EXPECT_TRUE(hub.ui.shows("VERWALTUNG"));
}

TEST_F(CatacombsActions, TypingKeepsTheBuffersThroughAReply) {
    hub.ui.frame(hub.draw);
    const testing_support::RecordedText* heading = hub.ui.find("DEIN PROFIL");
    ASSERT_NE(heading, nullptr);
    // 20 to the right of the heading's left edge and 36 below its top, which lies inside the text
    // field. A different layout of this panel would make the click miss, and the check for an
    // active item below would say so.
    hub.ui.click(ImVec2(heading->min.x + 20.0f, heading->min.y + 16.0f + 20.0f), hub.draw);
    hub.ui.type(" und mehr", hub.draw);
    // The rule under test holds only while a field is being edited, so without focus the rest of
    // the test would prove nothing.
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    const std::string typed = hub.page.profileText;
    // Looks for the words anywhere, because the click decides where in the existing text the
    // cursor lands.
    ASSERT_NE(typed.find("und mehr"), std::string::npos) << typed;
    // The reply brings the stored profile text, which must not overwrite what is being typed. The
    // buffer is compared with its state before the load.
    hub.page.load();
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
    EXPECT_EQ(hub.page.profileText, typed);
}

TEST_F(CatacombsActions, SwitchesOfTheStandInReachThePage) {
    struct Case {
        const char* name;
        std::function<void()> on;
        std::string error;  // "" when the action is accepted
    };
    // The switches stay on until they are turned off, so each case first clears the one before it.
    // Taking out or moving a case means moving its clean-up too.
    const Case cases[] = {
        {"wrapped", [&] { server.routes->wrapJson(true); }, ""},
        {"redirected", [&] { server.routes->wrapJson(false); server.routes->redirectForms(true); }, "Katakomben nicht ladbar (HTTP 302)"},
        {"not JSON", [&] { server.routes->redirectForms(false); server.routes->notJson(418); }, "Katakomben nicht ladbar (HTTP 418)"},
        {"bad token", [&] { server.routes->notJson(std::nullopt); hub.page.snapshot["csrf"] = "falsch"; }, "Sitzung abgelaufen. Bitte neu laden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.on();
        hub.page.silverDonation = "1";
        hub.ui.frame(hub.draw);
        // True for the failing cases as well: the page has to become idle again after an error, or
        // the next case could not send.
        ASSERT_TRUE(click("EINZAHLEN"));
        EXPECT_EQ(hub.page.errorText, c.error);
        hub.ui.frame(hub.draw);
        EXPECT_TRUE(hub.ui.shows("CLANKASSE")) << "the content stays";
    }
}

TEST_F(CatacombsActions, SearchingByLetterAndNameReloadsWithTheSearch) {
    hub.ui.frame(hub.draw);
    const size_t gets = server.pageGets().size();
    // The letter combo: "-" and the letters A to Z.
    ASSERT_TRUE(choose("-", "A")) << hub.ui.dump();
    // The choice is written to the page and loaded at once, without a further button.
    EXPECT_EQ(hub.page.searchLetter, "A");
    ASSERT_EQ(server.pageGets().size(), gets + 1);
    EXPECT_EQ(server.pageGets().back().query, "page=katakomben&client_snapshot=1&search_letter=A");
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("PROFIL: Aurora")) << hub.ui.dump();
    // The letter already chosen loads again; "-" empties it.
    ASSERT_TRUE(choose("A", "A"));  // the list is drawn before the preview
    // Picking the same letter again is not ignored but works as a reload.
    EXPECT_EQ(server.pageGets().size(), gets + 2);
    ASSERT_TRUE(choose("A", "-"));
    EXPECT_TRUE(hub.page.searchLetter.empty());
    EXPECT_EQ(server.pageGets().size(), gets + 3);
    const testing_support::RecordedText* label = hub.ui.find("Suche");
    ASSERT_NE(label, nullptr);
    // The input field has no text to find while it is empty, so it is hit 60 pixels to the right
    // of the left edge of its label and level with it.
    hub.ui.click(ImVec2(label->min.x + 60.0f, label->centre().y), hub.draw);
    hub.ui.type("Marcus A", hub.draw);
    hub.ui.pressKey(ImGuiKey_Enter, hub.draw);
    // Asks for exactly four loads since the start: three from the letter combo and one from Enter.
    // If typing sent loads of its own, the count would run past four and the wait would fail.
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle() && server.pageGets().size() == gets + 4; }));
    // The letter was emptied before, so its parameter is left out altogether and not sent with an
    // empty value.
    EXPECT_EQ(server.pageGets().back().query, "page=katakomben&client_snapshot=1&search_name=Marcus%20A");
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("PROFIL: Marcus Aurel"));
}

// The texts of a button: drawn at full strength while it can be pressed, dimmed while not.
constexpr ImU32 kAlphaMask = 0xFF000000u;
// Looks only at the alpha byte: 0xFF means full strength, and any dimming brings it below that,
// whatever the text colour. A missing label gives false too, so a check for "dimmed" says
// something only together with a check that the label is there, such as the clickText that usually
// follows it.
bool drawnEnabled(const testing_support::RecordedText* label) { return label && (label->colour & kAlphaMask) == kAlphaMask; }

// The price and the rule stand above the first button, which only opens the form;
// the request goes from the second one, and only with a name.
TEST_F(CatacombsActions, TheUserNameChangeOpensFirstThenSendsTheName) {
    CatacombsPage& page = hub.page;
    page.view = "settings";
    // Held before the load, so that the request is still out while the button is looked at and
    // pressed.
    server.routes->stop(true);
    page.load();
    ASSERT_TRUE(page.pageRequest.has_value());
    hub.ui.frame(hub.draw);
    EXPECT_FALSE(drawnEnabled(hub.ui.find("USERNAME ÄNDERN"))) << "a request is out\n" << hub.ui.dump();
    ASSERT_TRUE(hub.ui.clickText("USERNAME ÄNDERN", hub.draw));
    EXPECT_FALSE(page.renameOpen) << "pressed while a request is out";
    server.routes->stop(false);
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));

    // The baseline for the whole opening phase; neither opening the form nor pressing OK without a
    // name may raise it.
    const size_t posts = server.pagePosts().size();
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(drawnEnabled(hub.ui.find("USERNAME ÄNDERN")));
    EXPECT_TRUE(hub.ui.shows("Username ändern kostet 350.000 Gold und ist nur alle 30 Tage möglich."));
    ASSERT_TRUE(hub.ui.clickText("USERNAME ÄNDERN", hub.draw));
    EXPECT_TRUE(page.renameOpen);
    hub.ui.frame(hub.draw);
    // The form takes the place of the button that opened it, so the button must be gone in the
    // next frame.
    EXPECT_FALSE(hub.ui.shows("USERNAME ÄNDERN"));
    EXPECT_FALSE(drawnEnabled(hub.ui.find("OK (350.000 GOLD)"))) << "no name yet\n" << hub.ui.dump();
    ASSERT_TRUE(hub.ui.clickText("OK (350.000 GOLD)", hub.draw));
    EXPECT_EQ(server.pagePosts().size(), posts) << "opening and an empty name send nothing";

    // The name field stands right below the two lines.
    const testing_support::RecordedText* rule = hub.ui.find("Der geänderte Username ist gleichzeitig dein neuer Login-Name.");
    ASSERT_NE(rule, nullptr);
    // 20 to the right and 26 below the top left corner of the rule's text. This relies on the
    // field following that line directly.
    hub.ui.click(ImVec2(rule->min.x + 20.0f, rule->min.y + 16.0f + 10.0f), hub.draw);
    hub.ui.type("Marcus II", hub.draw);
    // The typed text reaches the page's buffer at once, and that is what enables OK in the next
    // frame.
    EXPECT_EQ(page.newUsername, "Marcus II");
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(drawnEnabled(hub.ui.find("OK (350.000 GOLD)")));
    ASSERT_TRUE(click("OK (350.000 GOLD)"));
    const auto sent = server.pagePosts();
    ASSERT_EQ(sent.size(), posts + 1);
    EXPECT_EQ(standin::formPairs(sent.back().body),
              (FormPairs{{"action", "change_username"}, {"new_username", "Marcus II"}, {"client_snapshot", "1"}, {"_csrf", token}}));
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("OK (350.000 GOLD)")) << "the form stays open";
}

// Each of these buttons needs something chosen or typed first, and no request out.
TEST_F(CatacombsActions, ButtonsStayDimAndSilentUntilTheyHaveWhatTheyNeed) {
    CatacombsPage& page = hub.page;
    struct Case {
        const char* label;
        // Each entry names what is missing and puts the page into that state. The entries run one
        // after the other without a reload in between, so a later one may build on an earlier one.
        std::vector<std::pair<const char*, std::function<void(CatacombsPage&)>>> lacking;
        // Adds what was missing and relies on the other buffers set by the lacking steps: for
        // "BEWERBEN" it only chooses the clan, and the text "Hallo" is already there. It is called
        // twice, so it must give the same state both times.
        std::function<void(CatacombsPage&)> complete;
        FormPairs fields;
    };
    const std::vector<Case> cases = {
        {"BEWERBEN",
         {{"no clan chosen", [](CatacombsPage& p) { p.selectedClanId = 0; p.applicationText = "Hallo"; }}},
         [](CatacombsPage& p) { p.selectedClanId = 8; },
         {{"action", "apply_to_clan"}, {"clan_id", "8"}, {"application_text", "Hallo"}}},
        {"AUSZAHLEN",
         {{"no member chosen", [](CatacombsPage& p) { p.payoutUserId = 0; p.payoutAmount = "100"; }}},
         [](CatacombsPage& p) { p.payoutUserId = 4713; },
         {{"action", "payout_silver"}, {"target_user_id", "4713"}, {"amount", "100"}}},
        {"SCHREIBEN",
         {{"no text", [](CatacombsPage& p) { p.clanInfoText.clear(); }}},
         [](CatacombsPage& p) { p.clanInfoText = "Treffen um acht"; },
         {{"action", "post_clan_info"}, {"clan_info_text", "Treffen um acht"}}},
        // Last: the founding panel stands only for a player outside a clan.
        {"GRÜNDEN",
         {{"no name", [](CatacombsPage& p) {
               // Only the page's copy says that the player has no clan; the server still has the
               // clan, so any reload undoes this. The "no tag" entry below gets by without it
               // because nothing is loaded in between.
               p.snapshot["in_clan"] = false;
               p.newClanName.clear();
               p.newClanTag = "NG";
           }},
          {"no tag", [](CatacombsPage& p) { p.newClanName = "Neue Garde"; p.newClanTag.clear(); }}},
         [](CatacombsPage& p) {
             // Set again here because this step also runs after the reload, which puts the player
             // back into the clan.
             p.snapshot["in_clan"] = false;
             p.newClanName = "Neue Garde";
             p.newClanTag = "NG";
             // The reload fills this buffer with the website of the present clan, which would
             // otherwise be sent as clan_web; the expected form has it empty.
             p.clanWebsite.clear();
         },
         {{"action", "create_clan"}, {"clan_name", "Neue Garde"}, {"clan_tag", "NG"}, {"clan_web", ""}, {"clan_text", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t posts = server.pagePosts().size();
        for (const auto& [why, lack] : c.lacking) {
            SCOPED_TRACE(why);
            lack(page);
            hub.ui.frame(hub.draw);
            EXPECT_FALSE(drawnEnabled(hub.ui.find(c.label))) << hub.ui.dump();
            ASSERT_TRUE(hub.ui.clickText(c.label, hub.draw));
            // Checked right after the click, as a request would already be held in pageRequest at
            // this point.
            EXPECT_FALSE(page.pageRequest.has_value());
        }
        c.complete(page);
        // Complete, but a request is out.
        server.routes->stop(true);
        page.load();
        hub.ui.frame(hub.draw);
        EXPECT_FALSE(drawnEnabled(hub.ui.find(c.label))) << "while a request is out";
        ASSERT_TRUE(hub.ui.clickText(c.label, hub.draw));
        server.routes->stop(false);
        ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
        // By now the held load is answered, so a click that had been stored up and sent late would
        // be counted as well.
        EXPECT_EQ(server.pagePosts().size(), posts);

        c.complete(page);  // again: the reload brought back the clan and its website
        hub.ui.frame(hub.draw);
        EXPECT_TRUE(drawnEnabled(hub.ui.find(c.label))) << hub.ui.dump();
        ASSERT_TRUE(click(c.label));
        const auto sent = server.pagePosts();
        EXPECT_EQ(sent.size(), posts + 1);
        FormPairs expected = c.fields;
        expected.emplace_back("client_snapshot", "1");
        expected.emplace_back("_csrf", token);
        // The count above is checked without stopping the test, so an empty list must not reach
        // back().
        if (!sent.empty()) {
            EXPECT_EQ(standin::formPairs(sent.back().body), expected);
        }
    }
}

// The list fails: the panel and the status line say so, the page does not ask
// again by itself, and NEU LADEN does. One donation at a time.
TEST_F(CatacombsActions, TheReinforcementListFailsWithAReloadButtonAndDonatesOnceAtATime) {
    CatacombsPage& page = hub.page;
    const auto listGets = [&] { return server.requests("GET", standin::kClanReinforcePath).size(); };
    // The stand-in makes its answer as the request comes in: a maintenance page.
    server.routes->notJson(500);
    server.routes->stop(true);
    hub.ui.frame(hub.draw);
    // No waiting here either: the list request is held, and the next frame has to show the loading
    // text.
    ASSERT_TRUE(hub.ui.clickText("VERSTÄRKEN", hub.draw));
    hub.ui.frame(hub.draw);
    EXPECT_TRUE(hub.ui.shows("Verstärkungen werden geladen …")) << hub.ui.dump();
    EXPECT_FALSE(hub.ui.shows("NEU LADEN")) << "no button while the list is out";
    server.routes->stop(false);
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
    // A few more frames give the page the chance to ask again, which it must not do.
    for (int i = 0; i < 5; ++i) hub.ui.frame(hub.draw);
    EXPECT_EQ(listGets(), 1u) << "a failed list is not asked again by itself";
    // The same message stands twice, and the order of the results is the drawing order: first the
    // status line, then the panel. The colours tell them apart.
    const auto failed = hub.ui.all("Verstärken nicht ladbar.");
    ASSERT_EQ(failed.size(), 2u) << hub.ui.dump();
    EXPECT_EQ(failed[0]->colour, rgbColor(0xFF9999)) << "the status line, in the error look";
    EXPECT_EQ(failed[1]->colour, rgbColor(0xE8DCC4)) << "the panel";
    EXPECT_TRUE(drawnEnabled(hub.ui.find("NEU LADEN")));

    // Ends the maintenance answers, so the next request for the list succeeds.
    server.routes->notJson(std::nullopt);
    ASSERT_TRUE(click("NEU LADEN"));
    EXPECT_EQ(listGets(), 2u);
    hub.ui.frame(hub.draw);
    EXPECT_FALSE(hub.ui.shows("NEU LADEN"));
    // Stops the test if it fails, because the steps below press both buttons by index.
    ASSERT_EQ(hub.ui.all("SPENDEN").size(), 2u) << hub.ui.dump();

    page.reinforceGold["kaserne"] = "10";
    server.routes->stop(true);
    ASSERT_TRUE(hub.ui.clickText("SPENDEN", hub.draw));
    ASSERT_TRUE(page.reinforceRequest.has_value());
    hub.ui.frame(hub.draw);
    // One donation dims the buttons of all cards, not only its own.
    for (const testing_support::RecordedText* button : hub.ui.all("SPENDEN")) EXPECT_FALSE(drawnEnabled(button));
    // The pressed button and the one on the other card are both tried, followed by the method
    // itself, so neither the drawing code nor a direct call may start a second donation.
    ASSERT_TRUE(hub.ui.clickText("SPENDEN", hub.draw, 0));
    ASSERT_TRUE(hub.ui.clickText("SPENDEN", hub.draw, 1));
    page.donateReinforcement("kaserne");
    server.routes->stop(false);
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
    const auto donations = server.requests("POST", standin::kClanReinforcePath);
    ASSERT_EQ(donations.size(), 1u);
    // An SP field that was left empty is sent as 0, and the gold amount goes out as a decimal
    // number even when it is whole.
    EXPECT_EQ(donations[0].body, R"({"action":"donate","gold":10.0,"reinforce_key":"kaserne","sp":0})");
}

// Passwords go only into the form; not even a failed transfer writes them to the log.
TEST(CatacombsLog, NoPasswordReachesTheLog) {
    testing_support::TempDir dir;
    openLogFile(dir.file("client.log"));
    // Distinctive texts that do not occur in one another, so a hit in the log can be traced to one
    // field.
    const char* const secrets[] = {"Alt-Pw-7731", "Neu-Pw-8842", "Bestaetigt-9953", "Code-4471"};
    // Once with a server that answers and once with an address where nobody listens, since failed
    // transfers take another path and write to the log.
    for (const bool reachable : {true, false}) {
        BackEnd server;
        ASSERT_TRUE(server.started);
        ClientConfig config = server.config();
        if (!reachable) config.api_base = testing_support::deadBaseUrl() + "/public/api/";
        Hub hub(config);
        // Hands the page a snapshot directly, as the unreachable case cannot load one. "twofa" is
        // true so that the button for switching it off is there.
        catacombs_test::answer(hub.page, R"({"ok":true,"twofa":true,"profile":{"username":"m"}})");
        hub.page.view = "settings";
        hub.page.oldPassword = secrets[0];
        hub.page.newPassword = secrets[1];
        hub.page.confirmPassword = secrets[2];
        hub.page.totpCode = secrets[3];
        // Between them the three forms carry all four values: the first has the old and the new
        // password, the other two the confirmation, and the code goes along as totp_code.
        for (const char* label : {"PASSWORT SPEICHERN", "EMAIL SPEICHERN", "2FA DEAKTIVIEREN"}) {
            hub.ui.frame(hub.draw);
            ASSERT_TRUE(hub.ui.clickText(label, hub.draw)) << label << hub.ui.dump();
            ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return hub.idle(); }));
        }
        if (reachable) {
            // Proves that the passwords really were sent; without this the search of the log could
            // pass because nothing had happened.
            EXPECT_EQ(server.pagePosts().size(), 3u);
        }
    }
    // Moves the log on to another file, so that the first one is finished before it is read.
    openLogFile(dir.file("other.log"));
    const std::string log = dir.read("client.log");
    // A log without any entry would pass the search for secrets without proving anything, so a
    // line about a transfer has to be there first.
    EXPECT_NE(log.find("HTTP "), std::string::npos) << "the failed transfers are logged:\n" << log;
    for (const char* secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Against an expired login every load fails: the page tries again after 2 s, then 4, 8, ... on the UI clock.
TEST(CatacombsRetry, AFailingFirstLoadBacksOff) {
    // Uses a page of its own instead of the fixture, whose SetUp insists on a first load that
    // succeeds.
    BackEnd server;
    ASSERT_TRUE(server.started);
    server.routes->notJson(500);
    App app(server.config());
    CatacombsPage page(app);
    testing_support::PageHarness ui;
    testing_support::PageHarness::Draw draw = [&](ImVec2 o, float w) { return page.draw(o, w); };
    const size_t before = server.pageGets().size();
    // 100 frames of 0.1 s. With waits of 2, 4 and 8 s the tries fall at about 0, 2 and 6 s, and
    // the next would be due at about 14 s, so three are expected.
    for (int i = 0; i < 100; ++i) {  // ten seconds of UI clock
        ui.frame(draw, 0.1f);
        // The reply is there before the next frame (the transfer has its own time-outs).
        if (page.pageRequest) page.pageRequest->wait();
    }
    const size_t sent = server.pageGets().size() - before;
    // The upper bound leaves some room, but a page that asked again in every frame would come
    // close to a hundred.
    EXPECT_LE(sent, 5u);
    EXPECT_GE(sent, 3u) << "it still tries again";
    EXPECT_TRUE(ui.shows("Katakomben nicht ladbar (HTTP 500)"));
    EXPECT_TRUE(ui.shows("Katakomben werden geladen …"));
    // A navigation tries at once.
    page.open();
    // The running wait of about 8 s has not ended yet, so a request at this point can only come
    // from open() itself.
    EXPECT_TRUE(page.pageRequest.has_value());
    server.routes->notJson(std::nullopt);
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return page.loaded; }));
    // A load that succeeds puts the wait back to its first value, so a later failure starts again
    // with the short wait and not with the doubled one.
    EXPECT_DOUBLE_EQ(page.retryWait, CatacombsPage::kFirstRetryWait);
}

}  // namespace
