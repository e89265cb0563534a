// The camp's actions against the stand-in: what is posted, how each kind of
// reply becomes the page notice, and the rules for starting requests.
#include "tests/pages/CampHarness.h"

#include "tests/support/DeadPort.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using camp_test::CampHarness;
using camp_test::kActionPath;
using camp_test::kDataPath;
using camp_test::kExtraPath;

// Expected when a weapon is equipped and the reply is a plain redirect back. The table wants it
// flagged as an error, while the same redirect for armour yields the success text.
const char* const kWeaponHint = "Waffen werden in der Arena über die Tasten 1–9 ausgerüstet.";

// One row of the reply table: the reply served, and the exact notice it must turn into. The status
// is compared after clean-up, so a message of "<b>Gut</b> " has to arrive as "Gut".
struct ReplyCase {
    const char* name;
    standin::Reply reply;
    bool weapon;  // the action equips a weapon
    const char* status;
    bool error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ReplyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CampActionReply : public ::testing::TestWithParam<ReplyCase> {};

// Each row gets a fresh harness, loads the camp once, posts one equip action and pumps frames
// until the reply has been handled. The request counts at the end therefore cover exactly one load
// and one reload.
TEST_P(CampActionReply, BecomesTheNoticeAndReloadsTheCamp) {
    const ReplyCase& c = GetParam();
    CampHarness h;
    ASSERT_TRUE(h.started);
    ASSERT_TRUE(h.loadAll());
    h.desk->answer("equip", c.reply);
    // Moves the clock well away from zero, so that a deadline counted from zero shows up: with the
    // post at about 3 s the notice must end near 10 s, and a bare 7 would miss the tolerance.
    for (int i = 0; i < 30; ++i) h.frame(0.1f);  // the clock is 3 s on
    const double posted = ImGui::GetTime();

    // The posted fields do not say whether the item is a weapon. Only this flag tells the two
    // redirect rows apart, so it has to be set before the reply is handled.
    h.camp->lastEquipWasWeapon = c.weapon;
    h.camp->postAction({{"action", "equip"}, {"inventory_id", "1004"}, {"client_snapshot", "1"}}, "Ausgerüstet.");
    EXPECT_EQ(h.camp->actionKind, 3);
    ASSERT_TRUE(h.actionDone(CampHarness::kInstant));  // the notice is timed on the ImGui clock

    EXPECT_EQ(h.camp->actionStatus, c.status);
    EXPECT_EQ(h.camp->actionStatusIsError, c.error);
    EXPECT_EQ(h.camp->actionKind, 0);
    // Any HTTP reply uses up the flag, error replies included. Only a failed connection leaves it
    // set, as the next test shows.
    EXPECT_FALSE(h.camp->lastEquipWasWeapon);
    // The half second of tolerance covers the frames pumped between posting and handling the
    // reply.
    EXPECT_NEAR(h.camp->actionStatusUntil, posted + 7.0, 0.5);
    const auto actions = h.requestsTo(kActionPath);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].method, "POST");
    EXPECT_EQ(actions[0].query, "page=lager");
    EXPECT_EQ(actions[0].body, "action=equip&inventory_id=1004&client_snapshot=1");
    // Two requests: one from loadAll and one after the reply.
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 2u) << "every reply reloads the data";
    EXPECT_EQ(h.requestsTo(kExtraPath).size(), 2u) << "and the extras";
}

// The rows trace the order of judgement. A JSON object with "ok" decides by itself, and only a
// real boolean true is a success: the text "true" counts as a failure but still shows its message.
// A message that is missing, blank once its tags are gone, or not a string falls back to the
// success text or "Fehlgeschlagen.". Row names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Replies, CampActionReply,
    ::testing::Values(
        ReplyCase{"RedirectBackForArmour", standin::campRedirectBack(), false, "Ausgerüstet.", false},
        ReplyCase{"RedirectBackForAWeapon", standin::campRedirectBack(), true, kWeaponHint, true},
        ReplyCase{"RedirectToLogin", standin::campRedirectToLogin(), false, "Aktion nicht ausgeführt (HTTP 302).", true},
        ReplyCase{"RedirectToLoginForAWeapon", standin::campRedirectToLogin(), true, "Aktion nicht ausgeführt (HTTP 302).", true},
        ReplyCase{"HtmlPage", standin::campHtmlPage(), false, "Aktion nicht ausgeführt (HTTP 200).", true},
        ReplyCase{"ServerError", standin::campHtmlPage(500), false, "Aktion nicht ausgeführt (HTTP 500).", true},
        ReplyCase{"JsonWithoutOk", camp_test::jsonReply(R"({"message":"egal"})"), false, "Aktion nicht ausgeführt (HTTP 200).", true},
        ReplyCase{"JsonArray", camp_test::jsonReply(R"([{"ok":true}])"), false, "Aktion nicht ausgeführt (HTTP 200).", true},
        ReplyCase{"OkWithMessage", camp_test::jsonReply(R"({"ok":true,"message":"<b>Gut</b> "})"), false, "Gut", false},
        ReplyCase{"OkWithoutMessage", standin::campJsonWithoutMessage(true), true, "Ausgerüstet.", false},
        ReplyCase{"OkWithAnEmptyMessage", camp_test::jsonReply(R"({"ok":true,"message":" <br> "})"), false, "Ausgerüstet.", false},
        ReplyCase{"OkWithAMessageOfAnotherType", camp_test::jsonReply(R"({"ok":true,"message":5})"), false, "Ausgerüstet.", false},
        ReplyCase{"NotOkWithMessage", standin::campJson(false, "Zu wenig Gold."), false, "Zu wenig Gold.", true},
        ReplyCase{"NotOkWithoutMessage", standin::campJsonWithoutMessage(false), false, "Fehlgeschlagen.", true},
        ReplyCase{"OkAsText", camp_test::jsonReply(R"({"ok":"true","message":"sicher?"})"), false, "sicher?", true},
        ReplyCase{"OkAsTextWithoutMessage", camp_test::jsonReply(R"({"ok":"yes"})"), false, "Fehlgeschlagen.", true},
        // A JSON reply with "ok" is judged by it even under a redirect status.
        ReplyCase{"JsonUnderARedirectStatus", camp_test::jsonReply(R"({"ok":false})", 302), false, "Fehlgeschlagen.", true}),
    [](const ::testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

TEST(CampActions, AConnectionFailureKeepsTheWeaponFlagForTheNextReply) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    h.app->config.web_base = testing_support::deadBaseUrl() + "/public/";
    h.camp->lastEquipWasWeapon = true;
    h.camp->postAction({{"action", "equip"}, {"inventory_id", "2002"}, {"client_snapshot", "1"}}, "Ausgerüstet.");
    ASSERT_TRUE(h.actionDone());
    EXPECT_EQ(h.camp->actionStatus.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << h.camp->actionStatus;
    EXPECT_GT(h.camp->actionStatus.size(), std::string("Verbindung fehlgeschlagen: ").size()) << "with the reason";
    EXPECT_TRUE(h.camp->actionStatusIsError);
    EXPECT_TRUE(h.camp->lastEquipWasWeapon);
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 2u) << "a failed action still reloads";
}

TEST(CampActions, ASecondActionWhileOneIsPendingIsDropped) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    // Holds the first reply back, so the action slot is certain to be occupied when the next two
    // calls are made.
    h.backEnd.delay(kActionPath, standin::kHeldUntilReleased);
    h.desk->answer("equip", standin::campJsonWithoutMessage(true));
    h.camp->postAction({{"action", "equip"}, {"inventory_id", "1"}}, "erste");
    h.camp->postAction({{"action", "equip"}, {"inventory_id", "2"}}, "zweite");
    h.camp->buyAmmo(5);
    // A dropped call must not touch the success text either. The reply carries no message, so this
    // text becomes the notice, and "zweite" would be shown for the first action.
    EXPECT_EQ(h.camp->actionSuccessText, "erste");
    h.backEnd.delay(kActionPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(h.actionDone());
    const auto actions = h.requestsTo(kActionPath);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].body, "action=equip&inventory_id=1");
    EXPECT_EQ(h.camp->actionStatus, "erste");
}

// The accepted range is 1 to 10000, both ends included. Amounts outside it must leave the request
// slot empty and send nothing.
TEST(CampActions, AmmunitionIsBoughtOnlyInBounds) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    h.camp->ammoItemId = 2003;
    struct Case {
        int amount;
        bool sent;
    };
    for (const Case& c : {Case{0, false}, Case{-3, false}, Case{10001, false}, Case{1, true}, Case{10000, true}}) {
        SCOPED_TRACE(c.amount);
        // The harness is shared by all amounts, so the log is emptied to make each count belong to
        // one case.
        h.backEnd.clearRequests();
        h.camp->buyAmmo(c.amount);
        // Checked before actionDone, which waits until the slot is free again.
        EXPECT_EQ(h.camp->actionRequest.has_value(), c.sent);
        ASSERT_TRUE(h.actionDone());
        const auto actions = h.requestsTo(kActionPath);
        ASSERT_EQ(actions.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(actions[0].body, "action=buy_speer&inventory_id=2003&amount=" + std::to_string(c.amount) + "&client_snapshot=1");
            EXPECT_EQ(h.camp->actionStatus, std::to_string(c.amount) + " Speere gekauft.") << "the stand-in's answer";
        }
    }
}

TEST(CampActions, AnUpgradeWaitsOutItsBlockAndItsSlot) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const FormFields fields = {{"action", "upgrade_item"}, {"inventory_id", "1001"}, {"levels", "1"}};
    // The modal blocks the next upgrade for 3 s after a successful one.
    h.camp->nextUpgradeAt = ImGui::GetTime() + 3.0;
    // Two of the three seconds are still to run, so the post that follows must be dropped.
    for (int i = 0; i < 10; ++i) h.frame(0.1f);  // 1 s later
    h.camp->postUpgrade(fields);
    EXPECT_FALSE(h.camp->upgradeRequest.has_value());
    // 21 steps rather than 20: the sum is 3.1 s, so rounding in the 0.1 s steps cannot leave the
    // clock just short of the deadline.
    for (int i = 0; i < 21; ++i) h.frame(0.1f);  // 3.1 s after
    h.camp->postUpgrade(fields);
    ASSERT_TRUE(h.camp->upgradeRequest.has_value());
    h.camp->postUpgrade({{"action", "upgrade_item"}, {"inventory_id", "9"}});
    h.camp->upgradeRequest->wait();
    h.camp->upgradeRequest.reset();
    const auto posts = h.requestsTo(kActionPath);
    ASSERT_EQ(posts.size(), 1u) << "one upgrade at a time";
    EXPECT_EQ(posts[0].body, "action=upgrade_item&inventory_id=1001&levels=1");
    EXPECT_FALSE(h.camp->actionRequest.has_value()) << "upgrades leave the action slot free";
}

// These replies differ from the form actions above: anything but a JSON object gives "Unerwartete
// Antwort" with the HTTP status.
TEST(CampActions, JsonActionRepliesAreJudgedByTheirOwnRules) {
    struct Case {
        const char* name;
        standin::Reply reply;
        const char* status;
        bool error;
    };
    const Case cases[] = {
        {"not JSON", standin::campHtmlPage(), "Unerwartete Antwort (HTTP 200).", true},
        {"JSON but no object", camp_test::jsonReply("[true]", 502), "Unerwartete Antwort (HTTP 502).", true},
        {"ok without message", standin::campJsonWithoutMessage(true), "Gewechselt.", false},
        {"not ok without message", standin::campJsonWithoutMessage(false), "Fehlgeschlagen.", true},
        {"not ok, an empty message", standin::campJson(false, ""), "Fehlgeschlagen.", true},
        {"not ok with message", standin::campJson(false, "<i>Nicht dein</i> Gladiator"), "Nicht dein Gladiator", true},
    };
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.backEnd.route("POST", kDataPath, c.reply);
        // Kind, success text and request are set by hand, as a caller starting a JSON action would
        // leave them. Kind 1 selects these rules, where postAction sets 3.
        h.camp->actionKind = 1;
        h.camp->actionSuccessText = "Gewechselt.";
        h.camp->actionRequest = Http::postJsonAsync(h.app->config.api_base + "arena_client_lager.php", R"({"action":"switch_char"})");
        ASSERT_TRUE(h.actionDone());
        EXPECT_EQ(h.camp->actionStatus, c.status);
        EXPECT_EQ(h.camp->actionStatusIsError, c.error);
        EXPECT_EQ(h.camp->actionKind, 0);
    }
}

TEST(CampActions, InfoModalsAreFilledFromTheExtras) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    CampPage& camp = *h.camp;
    camp.openAlloyInfo("tin", "ZINN");
    EXPECT_TRUE(camp.infoModalRequested);
    EXPECT_EQ(camp.infoTitle, "Zinn-Legierung");
    EXPECT_EQ(camp.infoText, "Verlangsamt getroffene Gegner.\nWirkt zwölf Treffer lang.");
    EXPECT_TRUE(camp.infoHasVideo);
    EXPECT_EQ(camp.infoImage, "");

    // Cleared by hand, so the check further down proves that a later call raised it again.
    camp.infoModalRequested = false;
    camp.openAlloyInfo("fire", "FEUER");
    EXPECT_EQ(camp.infoTitle, "FEUER") << "an empty title gives way";
    EXPECT_EQ(camp.infoText, "Brennt sich in die Rüstung.");
    // The tin entry had set this to true, so each call must overwrite what the last one left.
    EXPECT_FALSE(camp.infoHasVideo);
    // The stock's name is no info key.
    camp.openAlloyInfo("ice", "EIS");
    EXPECT_EQ(camp.infoTitle, "EIS");
    // An unknown key empties the text instead of keeping the one from "fire", and the modal still
    // opens under the label passed in.
    EXPECT_EQ(camp.infoText, "");
    EXPECT_TRUE(camp.infoModalRequested);

    camp.openItemInfo(camp.data.armor_items.at(0), "Eisenhelm");
    EXPECT_EQ(camp.infoTitle, "Eisenhelm");
    EXPECT_EQ(camp.infoText, "Ein schlichter Helm aus Eisen.");
    EXPECT_EQ(camp.infoImage, "assets/images/items/helm.webp");
    EXPECT_FALSE(camp.infoHasVideo);
    // Follows an item that has a description, so an empty text shows that the helmet's was
    // cleared.
    camp.openItemInfo(camp.data.weapon_items.at(3), "Dreizack");
    EXPECT_EQ(camp.infoText, "") << "no table, no description";
}

}  // namespace
