// The camp's two replies as the stand-in serves them: what the records and the
// session take from them, and what a reply that is malformed, wrongly typed or
// refused leaves behind. Nothing ends the client; nothing is retried by itself.
#include "tests/pages/CampHarness.h"

#include "tests/support/DeadPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <ostream>
#include <string>

namespace {

using camp_test::CampHarness;
using camp_test::kDataPath;
using camp_test::kExtraPath;
using nlohmann::json;

// Tests here set routes, call load and poll by hand without drawing a frame, then read the page's
// two records and the App's session. Each test gets its own harness, so nothing carries over
// between tests, while several serve calls within one test build on each other.
class CampDataTest : public ::testing::Test {
protected:
    // EXPECT and not ASSERT, because a constructor can't return early through ASSERT_*.
    CampDataTest() { EXPECT_TRUE(h.started); }

    // Serves the bodies and waits for both replies to be taken.
    void serve(const std::string& data, const std::string& extra = R"({"ok":true})", int status = 200,
               const char* type = "application/json") {
        // The status and type parameters shape the data reply alone; the extras always go out as
        // 200 with a JSON type.
        standin::Reply reply{status, data, type, {}};
        h.backEnd.route("GET", kDataPath, reply);
        h.backEnd.route("GET", kExtraPath, standin::Reply{200, extra, "application/json", {}});
        takeReplies();
    }
    // Starts a load and polls until neither request is out. No frame runs here, so poll has to be
    // called by hand for a reply to be taken. On a timeout the ASSERT leaves only this helper, and
    // the calling test goes on to its own checks.
    void takeReplies() {
        h.camp->load();
        const auto start = std::chrono::steady_clock::now();
        while (h.camp->dataRequest || h.camp->extraRequest) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, camp_test::kGiveUpAfter);
            h.camp->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // These three return references to the live objects, not copies, so what a test reads through
    // them changes with the next reply.
    CampData& data() { return h.camp->data; }
    CampExtraData& extra() { return h.camp->extra; }
    SessionState& session() { return h.app->session; }

    CampHarness h;
};

// One refused or unreadable reply and the error text the page must show for it. The body is a
// std::string because one case builds its body at run time.
struct FailedCase {
    const char* name;
    int status;
    std::string body;
    const char* type;
    const char* error;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FailedCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class FailedCampReply : public ::testing::TestWithParam<FailedCase> {};

// Gives both requests the same bad reply and checks that only loadError changes. The session is
// filled with values unlike its defaults first, so that a reset would show. Nothing calls load
// here: drawing the page starts it.
TEST_P(FailedCampReply, BecomesTheLoadErrorAndChangesNothingElse) {
    const FailedCase& c = GetParam();
    CampHarness h;
    ASSERT_TRUE(h.started);
    h.backEnd.route("GET", kDataPath, standin::Reply{c.status, c.body, c.type, {}});
    h.backEnd.route("GET", kExtraPath, standin::Reply{c.status, c.body, c.type, {}});
    h.app->session.username = "marcus";
    h.app->session.silver = 5.0;
    h.app->session.level = 9;
    // loadError comes from the data reply alone, so the extras may still be out at this point;
    // they are waited for separately before the final checks.
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->loadError.empty(); }));
    EXPECT_EQ(h.camp->loadError, c.error);
    EXPECT_FALSE(h.camp->dataLoaded);
    EXPECT_FALSE(h.app->session.headerLoaded);
    EXPECT_EQ(h.app->session.username, "marcus");
    EXPECT_DOUBLE_EQ(h.app->session.silver, 5.0);
    EXPECT_EQ(h.app->session.level, 9);
    EXPECT_EQ(h.camp->data.char_level, 1);

    // The page waits for the player: more frames start nothing.
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->extraRequest; }));
    // Twenty more frames would each have had the chance to start a new load if the page took a
    // failure for "not loaded yet"; the count of one rules that out.
    for (int i = 0; i < 20; ++i) h.frame();
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 1u);
    EXPECT_DOUBLE_EQ(h.camp->extra.jackpot, 0.0);
}

// Builds well-formed JSON with "ok" true and 300 arrays inside one another, so the depth is the
// only thing that can get it refused.
std::string deeplyNested() {
    std::string body = R"({"ok":true,"x":)";
    body += std::string(300, '[') + std::string(300, ']') + "}";
    return body;
}

// Two kinds of failure are told apart. A body that yields no JSON object gives the text with the
// HTTP status, even when that is 200. An object whose "ok" is not the boolean true gives its own
// message if that is a non-empty text, otherwise the fixed sentence without a status: the 403 case
// shows no 403.
INSTANTIATE_TEST_SUITE_P(
    Replies, FailedCampReply,
    ::testing::Values(
        FailedCase{"ServerError", 500, "<html><body>Internal Server Error</body></html>", "text/html",
                   "Lagerstätte nicht ladbar (HTTP 500)"},
        FailedCase{"HtmlPage", 200, "<!DOCTYPE html><html></html>", "text/html", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"Empty", 200, "", "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"CutShort", 200, R"({"ok":true,"armor_items":[{"name":"Hel)", "application/json",
                   "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"ArrayRoot", 200, R"([{"ok":true}])", "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"TextRoot", 200, R"("ok")", "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"NullRoot", 200, "null", "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"NestedPastReason", 200, deeplyNested(), "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        FailedCase{"NotOk", 200, R"({"ok":false,"message":"Nicht eingeloggt"})", "application/json", "Nicht eingeloggt"},
        FailedCase{"NotOkWithoutMessage", 200, R"({"ok":false})", "application/json", "Lagerstätte nicht ladbar."},
        FailedCase{"MessageOfAnotherType", 403, R"({"ok":false,"message":{"de":"x"}})", "application/json",
                   "Lagerstätte nicht ladbar."},
        FailedCase{"EmptyMessage", 200, R"({"ok":false,"message":""})", "application/json", "Lagerstätte nicht ladbar."},
        FailedCase{"OkAsText", 200, R"({"ok":"true","message":"kein Boolean"})", "application/json", "kein Boolean"},
        FailedCase{"OkAsNumber", 200, R"({"ok":1})", "application/json", "Lagerstätte nicht ladbar."},
        FailedCase{"OkMissing", 200, R"({"character_id":5})", "application/json", "Lagerstätte nicht ladbar."}),
    [](const ::testing::TestParamInfo<FailedCase>& param) { return std::string(param.param.name); });

// Builds a second App and page whose API base is a dead address, so no HTTP reply ever arrives;
// that must be reported as status 0 through the same error text.
TEST(CampDataTransport, AConnectionFailureIsStatusZero) {
    CampHarness h;
    ClientConfig config;
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(config);
    CampPage camp(app, nullptr, nullptr);
    camp.load();
    const auto start = std::chrono::steady_clock::now();
    // The loop asserts nothing on a timeout: loadError would then still be empty and the check
    // after it fails.
    while (camp.dataRequest && std::chrono::steady_clock::now() - start < camp_test::kGiveUpAfter) {
        camp.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(camp.loadError, "Lagerstätte nicht ladbar (HTTP 0)");
}

// Uses the harness's own routes, without serve, so the values come from the fixture files.
TEST_F(CampDataTest, TheFixtureFillsRecordAndSession) {
    // Set to something other than the fixture's name, to show that the reply's frame overwrites
    // it.
    h.app->session.username = "login-name";
    takeReplies();
    ASSERT_TRUE(h.camp->dataLoaded);
    EXPECT_EQ(h.camp->loadError, "");
    const CampData& d = data();
    EXPECT_EQ(d.character_display, "Versus");
    EXPECT_EQ(d.char_level, 7);
    EXPECT_EQ(d.training_tier, 2);
    EXPECT_EQ(d.player_title, "Veteran");
    EXPECT_DOUBLE_EQ(d.total_defense_cur, 97.25);
    ASSERT_EQ(d.all_chars.size(), 4u);
    EXPECT_FALSE(d.all_chars[3].is_owned);
    EXPECT_DOUBLE_EQ(d.all_chars[3].price_silver, 25000);
    ASSERT_EQ(d.armor_items.size(), 5u);
    EXPECT_EQ(d.armor_items[1].name, "Goldener Brustpanzer");
    EXPECT_TRUE(d.armor_items[1].is_gold_item);
    // A durability below one percent is kept as it is, neither rounded to 0 nor raised to 1.
    EXPECT_DOUBLE_EQ(d.armor_items[2].durability, 0.4);
    ASSERT_EQ(d.weapon_items.size(), 4u);
    EXPECT_TRUE(d.belt[0].filled);
    EXPECT_EQ(d.belt[0].quantity, 3);
    // The gap between the filled slots 0 and 2 must survive: later items don't move up.
    EXPECT_FALSE(d.belt[1].filled);
    EXPECT_EQ(d.belt[2].name, "Fackel");
    EXPECT_EQ(d.alloy_ice, 3);
    EXPECT_EQ(d.footer_registered, 15230);
    EXPECT_EQ(d.footer_online, 87);

    // The session is fed from two places in the data reply: the frame object gives the header
    // values such as name, rank and gold, the top level gives character and level.
    const SessionState& s = session();
    EXPECT_TRUE(s.headerLoaded);
    EXPECT_EQ(s.username, "marcus");
    EXPECT_EQ(s.rank, 12);
    EXPECT_DOUBLE_EQ(s.gold, 1234.6);
    EXPECT_EQ(s.clan_tag, "VLM");
    EXPECT_TRUE(s.is_admin);
    EXPECT_EQ(s.character_id, 4711);
    EXPECT_EQ(s.character_name, "Versus");
    EXPECT_EQ(s.level, 7);
    EXPECT_EQ(s.training_tier, 2);

    const CampExtraData& x = extra();
    // The order list keeps its four entries with 2001 twice, while the map holds each id once and
    // so has three.
    EXPECT_EQ(x.weapon_order, (std::vector<int64_t>{2001, 2003, 2001, 2002}));
    EXPECT_EQ(x.weapons.size(), 3u);
    EXPECT_TRUE(x.weapons.at(2003).ranged);
    EXPECT_EQ(x.weapons.at(2003).ammo_gold, 30);
    EXPECT_DOUBLE_EQ(x.items.at(1002).dur, 100);
    EXPECT_TRUE(x.items.at(1002).iron_def_l250.present);
    // The present flag tells a cost the reply leaves out from a cost of 0.
    EXPECT_FALSE(x.items.at(1003).cost_l1.present);
    EXPECT_EQ(x.alloy_info.at("tin").video, "assets/videos/legierung_eis.mp4");
    EXPECT_EQ(x.repair_armor_pieces, 5);
    EXPECT_DOUBLE_EQ(x.repair_gold_player_level_mul, 1.2);
    EXPECT_EQ(x.spec_name, "Blutrausch");
    EXPECT_EQ(x.unread_messages, 3);
}

// Shows which session values a bare reply resets and which it keeps. Level, tier and character id
// fall back to 1, 1 and 0, but the character's name stays, and headerLoaded needs a frame.
TEST_F(CampDataTest, AReplyOfOnlyOkGivesDefaults) {
    // The session starts from values unlike the defaults, since otherwise a reset and an untouched
    // field would look the same.
    session().level = 40;
    session().training_tier = 3;
    session().character_id = 99;
    session().character_name = "Alt";
    serve(R"({"ok":true})");
    ASSERT_TRUE(h.camp->dataLoaded);
    const CampData& d = data();
    EXPECT_EQ(d.char_level, 1);
    EXPECT_EQ(d.training_tier, 1);
    EXPECT_EQ(d.player_title, "Anfänger");
    EXPECT_TRUE(d.armor_items.empty() && d.weapon_items.empty() && d.all_chars.empty());
    for (const CampBeltSlot& slot : d.belt) EXPECT_FALSE(slot.filled);
    EXPECT_EQ(session().level, 1);
    EXPECT_EQ(session().training_tier, 1);
    EXPECT_EQ(session().character_id, 0);
    EXPECT_EQ(session().character_name, "Alt") << "a reply without the name keeps it";
    EXPECT_FALSE(session().headerLoaded) << "no frame, no header";
}

// A good reply is not merged into the old record: a key it leaves out goes back to its default.
// Only a reply that is not ok leaves the old record alone.
TEST_F(CampDataTest, ANewerReplyReplacesTheWholeRecord) {
    serve(R"({"ok":true,"league_name":"Goldliga","armor_items":[{"inventory_id":1}],"frame":{"footer_online":5}})");
    EXPECT_EQ(data().league_name, "Goldliga");
    serve(R"({"ok":true,"char_level":3})");
    EXPECT_EQ(data().league_name, "");
    EXPECT_TRUE(data().armor_items.empty());
    EXPECT_EQ(data().footer_online, 0) << "without a frame the counters are 0";
    // A failed reload keeps the last good record in place.
    serve(R"({"ok":false,"message":"Wartung"})");
    EXPECT_EQ(h.camp->loadError, "Wartung");
    EXPECT_TRUE(h.camp->dataLoaded);
    EXPECT_EQ(data().char_level, 3);
}

// An element's index in the array is its slot, whether or not the elements before it are usable,
// and what lies past slot 9 is dropped.
TEST_F(CampDataTest, TheBeltFollowsArrayPositions) {
    struct Case {
        const char* name;
        std::string belt;
        std::vector<bool> filled;  // slots 0..9
    };
    // Ids run from 1 to 12, so slot i holds id i + 1, and ids 11 and 12 find no slot.
    std::string twelve = "[";
    for (int i = 0; i < 12; ++i) twelve += std::string(i ? "," : "") + R"({"inventory_id":)" + std::to_string(i + 1) + "}";
    twelve += "]";
    const std::vector<bool> none(10, false), all(10, true);
    std::vector<bool> second = none;
    second[1] = true;
    // The full belt comes first on purpose of order: the next case must then empty nine slots that
    // were filled, which shows that old slots don't linger.
    const Case cases[] = {
        {"twelve objects fill ten slots", twelve, all},
        {"a null first leaves slot 0 empty", R"([null,{"name":"Fackel"}])", second},
        {"what is no object leaves its slot empty", R"([3,{"name":"x"},"y"])", second},
        {"null", "null", none},
        {"an object is no belt", R"({"0":{"name":"x"}})", none},
        {"a text is no belt", R"("voll")", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(R"({"ok":true,"belt_items":)" + c.belt + "}");
        ASSERT_TRUE(h.camp->dataLoaded);
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(data().belt[i].filled, c.filled[i]) << i;
    }
    // Served again because the last case left the belt empty. The objects carry only an id, so
    // quantity shows its default.
    serve(R"({"ok":true,"belt_items":)" + twelve + "}");
    EXPECT_EQ(data().belt[9].inventory_id, 10);
    EXPECT_EQ(data().belt[9].quantity, 1) << "quantity defaults to 1";
}

// Within a frame object a missing name is kept but a missing rank becomes 0. A frame of another
// type is passed over as a whole, so rank stays 4.
TEST_F(CampDataTest, TheFrameRefreshesTheSession) {
    session().username = "login-name";
    session().rank = 4;
    serve(R"({"ok":true,"frame":{"silver":10}})");
    EXPECT_TRUE(session().headerLoaded);
    EXPECT_EQ(session().username, "login-name") << "no username: kept";
    EXPECT_EQ(session().rank, 0) << "no rank: 0";
    EXPECT_DOUBLE_EQ(session().silver, 10);

    session().rank = 4;
    serve(R"({"ok":true,"frame":[1,2]})");
    EXPECT_EQ(session().rank, 4) << "a frame that is no object changes nothing";
}

// Puts many wrongly typed values into one reply, so that each must fall back by itself without
// costing its neighbours or the whole reply.
TEST_F(CampDataTest, WrongTypesKeepTheirDefaultsAndTheRestApplies) {
    session().username = "marcus";
    session().character_name = "Versus";
    serve(R"({"ok":true,"char_level":"5","training_tier":true,"character_id":4.9e20,"league_name":7,
        "siegpunkte":"12","premium_active":1,"character_name":[1],"start_arena_id":-2.7,
        "alloys":{"ice":2.9,"poison":"3","ruby":false},
        "all_chars":[{"id":1,"name":"Versus"},"Belrok",null,{"id":"4","name":"Torvan"}],
        "armor_items":{"a":{"inventory_id":11,"durability":"kaputt","is_equipped":1,"level":2.5},"b":5},
        "weapon_items":"keine",
        "frame":{"username":{"n":5},"rank":"x","silver":"12.5","gold":[1],"is_admin":"1","clan_tag":{},
                 "footer_registered":null,"footer_online":7.8}})");
    ASSERT_TRUE(h.camp->dataLoaded);
    const CampData& d = data();
    EXPECT_EQ(d.char_level, 1);
    EXPECT_EQ(d.training_tier, 1) << "a boolean counts for a 32-bit field";
    // 4.9e20 lies far above the 64-bit maximum of about 9.22e18, so the field takes that maximum.
    EXPECT_EQ(d.character_id, std::numeric_limits<int64_t>::max()) << "clamped, not wrapped";
    EXPECT_EQ(d.league_name, "");
    // Numbers written as text are not parsed: "12" here and "3" for the poison alloy both give 0.
    EXPECT_DOUBLE_EQ(d.siegpunkte, 0);
    EXPECT_FALSE(d.premium_active) << "only a boolean is a flag";
    EXPECT_EQ(d.start_arena_id, -2) << "truncated toward zero";
    EXPECT_EQ(d.alloy_ice, 2);
    EXPECT_EQ(d.alloy_poison, 0);
    EXPECT_EQ(d.alloy_ruby, 0);
    // Of the four elements the text and the null are dropped, and the two objects close up, so
    // Torvan moves from index 3 to 1. The belt, by contrast, keeps positions.
    ASSERT_EQ(d.all_chars.size(), 2u) << "elements that are no objects are skipped";
    EXPECT_EQ(d.all_chars[1].id, 0);
    EXPECT_EQ(d.all_chars[1].name, "Torvan");
    // The list arrives as an object with members "a" and "b". Their values are taken like array
    // elements, and b's 5 is skipped because it is no object.
    ASSERT_EQ(d.armor_items.size(), 1u) << "an object's member values count as the list";
    EXPECT_EQ(d.armor_items[0].inventory_id, 11);
    // A text in a number field gives the field's own default, which is 100 for durability and not
    // 0.
    EXPECT_DOUBLE_EQ(d.armor_items[0].durability, 100);
    EXPECT_FALSE(d.armor_items[0].is_equipped);
    EXPECT_EQ(d.armor_items[0].level, 2);
    EXPECT_TRUE(d.weapon_items.empty());
    EXPECT_EQ(d.footer_registered, 0);
    EXPECT_EQ(d.footer_online, 7);

    // The frame is an object, so it applies: its wrongly typed numbers, flag and clan tag fall to
    // 0, false and empty, while username keeps the value it had.
    const SessionState& s = session();
    EXPECT_EQ(s.username, "marcus");
    EXPECT_EQ(s.rank, 0);
    EXPECT_DOUBLE_EQ(s.silver, 0);
    EXPECT_DOUBLE_EQ(s.gold, 0);
    EXPECT_FALSE(s.is_admin);
    EXPECT_EQ(s.clan_tag, "");
    EXPECT_EQ(s.character_name, "Versus");
}

// Fractions are cut toward zero and values out of range stop at the field's limit. A boolean
// counts as a number in a 32-bit field: false gives 0, which the default of 1 could not.
TEST_F(CampDataTest, NumbersAtTheEdgesOfTheirFields) {
    struct Case {
        const char* value;
        int32_t level;
    };
    // 18446744073709551615 is 2^64 - 1; plain narrowing to 32 bits would turn it into -1, so the
    // expected maximum proves the clamp.
    const Case cases[] = {{"7.9", 7},          {"-7.9", -7},           {"1e20", std::numeric_limits<int32_t>::max()},
                          {"-1e20", std::numeric_limits<int32_t>::min()}, {"18446744073709551615", std::numeric_limits<int32_t>::max()},
                          {"false", 0},        {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        serve(std::string(R"({"ok":true,"char_level":)") + c.value + "}");
        EXPECT_EQ(data().char_level, c.level) << c.value;
    }
    // The first id is above the 64-bit range and is clamped. The second, -9.2e18, is just inside
    // it and is a value a double holds exactly, so it must arrive unchanged.
    serve(R"({"ok":true,"character_id":18446744073709551615,"weapon_items":[{"inventory_id":-9.2e18}]})");
    EXPECT_EQ(data().character_id, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(data().weapon_items.at(0).inventory_id, -9200000000000000000);
}

// One reply covers the id-keyed tables and the price, upgrade and repair settings. Each table
// holds repeated ids, elements without an id or wrongly typed fields, to show what wins and what
// falls back.
TEST_F(CampDataTest, ExtrasTablesAndTheirEdgeCases) {
    serve(R"({"ok":true})", R"({"ok":true,
        "weapons":[{"inventory_id":5,"ui_name":"erst","ammo_gold":-3},{"inventory_id":6,"ranged":"ja"},
                   {"inventory_id":5,"ui_name":"spaeter","ammo_gold":12,"key_slot":4},"kein Objekt"],
        "armor":[{"inventory_id":7,"display_defense":"9","ui_name":"Panzer"},{"display_defense":3}],
        "items":[{"inventory_id":5,"cost_l1":"50","cost_l250":50000,"currency":"Gold","step_base":"9"},
                 {"inventory_id":6,"cost_l1":50,"currency":"gold","dur":12.5,"armor_suite":true},
                 {"inventory_id":6,"cost_l1":60}],
        "alloy_prices":{"tin":"7 Silber","fire":550},
        "alloy_info":{"ice":{"title":"Eis"},"poison":"Gift","fire":null},
        "upgrade_cfg":{"premium":true,"cost_mul":"2","gold_armor_ramp_level":120},
        "repair_cfg":{"armor_pieces":0,"weapon_pieces":-4,"armor_base":2000,"cost_mul":1.5}})");
    const CampExtraData& x = extra();
    // The order list has one entry per object in the array, so 5 appears twice; the text element
    // at the end adds none.
    EXPECT_EQ(x.weapon_order, (std::vector<int64_t>{5, 6, 5})) << "a repeated id is listed again";
    ASSERT_EQ(x.weapons.size(), 2u);
    EXPECT_EQ(x.weapons.at(5).ui_name, "spaeter") << "the later element wins";
    EXPECT_EQ(x.weapons.at(5).ammo_gold, 12);
    EXPECT_EQ(x.weapons.at(5).key_slot, 4);
    EXPECT_FALSE(x.weapons.at(6).ranged);
    // The defence "9" is a text and becomes 0, yet the same element's name still applies.
    EXPECT_DOUBLE_EQ(x.armor_defense.at(7), 0);
    EXPECT_EQ(x.armor_names.at(7), "Panzer");
    // The armour element without an id is stored under key 0 with an empty name, not skipped.
    EXPECT_EQ(x.armor_names.at(0), "") << "a missing id is 0";

    const CampItemCost& five = x.items.at(5);
    EXPECT_FALSE(five.cost_l1.present) << "a number as text is no number";
    EXPECT_TRUE(five.cost_l250.present);
    EXPECT_DOUBLE_EQ(five.cost_l250.value, 50000);
    EXPECT_FALSE(five.currency_gold) << "only \"gold\" is gold";
    // The text "9" is refused and the default step of 500 stays.
    EXPECT_EQ(five.step_base, 500);
    EXPECT_DOUBLE_EQ(x.items.at(6).cost_l1.value, 60) << "a later table replaces an earlier one whole";
    EXPECT_FALSE(x.items.at(6).currency_gold);
    // The second element for id 6 names no durability, so the default of 100 returns and not the
    // 12.5 of the first. The two are never merged.
    EXPECT_DOUBLE_EQ(x.items.at(6).dur, 100);

    // Prices are kept as display texts: a text is taken as sent, while a missing price or a number
    // leaves the default text standing.
    EXPECT_EQ(x.alloy_price_tin, "7 Silber");
    EXPECT_EQ(x.alloy_price_poison, "350 Gold");
    EXPECT_EQ(x.alloy_price_fire, "550 Gold") << "a number keeps the text";
    // Only ice brings an object; the text for poison and the null for fire create no entry.
    ASSERT_EQ(x.alloy_info.size(), 1u);
    EXPECT_EQ(x.alloy_info.at("ice").title, "Eis");
    EXPECT_TRUE(x.upgrade_premium);
    EXPECT_DOUBLE_EQ(x.upgrade_cost_mul, 1.0);
    EXPECT_EQ(x.gold_armor_ramp_level, 120);
    // Piece counts have a floor of 1: both the 0 for armour and the -4 for weapons are raised to
    // it.
    EXPECT_EQ(x.repair_armor_pieces, 1);
    EXPECT_EQ(x.repair_weapon_pieces, 1);
    EXPECT_EQ(x.repair_armor_base, 2000);
    // The weapon base is absent from the reply, so 900 is its default, next to an armour base that
    // was sent.
    EXPECT_EQ(x.repair_weapon_base, 900);
    EXPECT_DOUBLE_EQ(x.repair_cost_mul, 1.5);

    // Currency "gold" as written is gold.
    serve(R"({"ok":true})", R"({"ok":true,"items":[{"inventory_id":1,"currency":"gold"}]})");
    EXPECT_TRUE(extra().items.at(1).currency_gold);
}

// The extras are optional to the page: a reply that is unreadable or lacks a boolean "ok" of true
// changes no field and, unlike a bad data reply, sets no loadError.
TEST_F(CampDataTest, AnExtrasReplyThatIsNotOkKeepsTheOldRecordSilently) {
    serve(R"({"ok":true})", R"({"ok":true,"jackpot":12.25,"unread_messages":3})");
    ASSERT_DOUBLE_EQ(extra().jackpot, 12.25);
    for (const char* kept : {R"({"ok":false,"jackpot":1})", "[]", "null", R"({"jackpot":1})", R"({"ok":"true","jackpot":1})",
                             "<html></html>", ""}) {
        SCOPED_TRACE(kept);
        // The data reply is good every time, so an error text could only come from the extras.
        serve(R"({"ok":true})", kept);
        EXPECT_DOUBLE_EQ(extra().jackpot, 12.25);
        EXPECT_EQ(extra().unread_messages, 3);
        EXPECT_EQ(h.camp->loadError, "");
    }
    // A good reply replaces every field.
    serve(R"({"ok":true})", R"({"ok":true,"jackpot":{},"unread_messages":-1e30})");
    // The empty object is no number and gives 0, not the old 12.25; -1e30 is clamped to the 32-bit
    // minimum.
    EXPECT_DOUBLE_EQ(extra().jackpot, 0.0);
    EXPECT_EQ(extra().unread_messages, std::numeric_limits<int32_t>::min());
}

// Serves ids 0 to 1499 and expects the first thousand in their order, so the last one kept is 999.
// The surplus is cut off without failing the reply.
TEST_F(CampDataTest, ListsAreCutAtAThousandEntries) {
    std::string many = R"({"ok":true,"armor_items":[)";
    for (int i = 0; i < 1500; ++i) many += std::string(i ? "," : "") + R"({"inventory_id":)" + std::to_string(i) + "}";
    many += "]}";
    serve(many);
    ASSERT_EQ(data().armor_items.size(), 1000u);
    EXPECT_EQ(data().armor_items.back().inventory_id, 999);
}

// A load asked while one of its kind is out starts none at once; the one out is
// made again when it ends, and its reply, which may predate what asked for the
// load, is dropped: the later reply is what counts.
TEST_F(CampDataTest, ALoadWhileOneIsOutFollowsItAndOnlyTheLaterReplyCounts) {
    // Each data reply carries its own running number as silver, so the session tells which reply
    // was applied last. Atomic, because the route's handler may run on another thread than the
    // test.
    std::atomic<int> served{0};
    h.backEnd.route("GET", kDataPath, [&served](const standin::Request&) {
        return standin::Reply{200, json{{"ok", true}, {"frame", {{"silver", ++served}}}}.dump(), "application/json", {}};
    });
    // The wait counts on the follow-up starting in the same poll that ends the request before it;
    // a gap between them would let this hold after one round.
    const auto idle = [&] { return !h.camp->dataRequest && !h.camp->extraRequest; };
    // Holding the data reply back makes sure the first load is still out when the second is asked
    // for.
    h.backEnd.delay(kDataPath, standin::kHeldUntilReleased);
    h.camp->load();
    h.camp->load();
    // Lets the held reply go, and the follow-up's too; without it the wait below would run into
    // its time limit.
    h.backEnd.delay(kDataPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(h.frameUntil(idle));
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 2u);
    EXPECT_EQ(h.requestsTo(kExtraPath).size(), 2u);
    EXPECT_DOUBLE_EQ(session().silver, 2.0) << "the first reply is dropped unread";

    // A load while only the data is out starts the extras at once, the data once the one out ends.
    h.backEnd.delay(kDataPath, standin::kHeldUntilReleased);
    // The third data request is held while its extras finish, which leaves just one of the two
    // kinds out for the next load.
    h.camp->load();
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->extraRequest; }));
    EXPECT_TRUE(h.camp->dataRequest.has_value());
    h.camp->load();
    EXPECT_TRUE(h.camp->extraRequest.has_value()) << "the extras at once";
    h.backEnd.delay(kDataPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(h.frameUntil(idle));
    // The counts run over the whole test: two from the first part, one from the load that was held
    // and one from the load after it. Silver 4 shows that the third data reply was dropped like
    // the first.
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 4u);
    EXPECT_EQ(h.requestsTo(kExtraPath).size(), 4u);
    EXPECT_DOUBLE_EQ(session().silver, 4.0);
}

}  // namespace
