#pragma once
// The camp's two records: the gladiator and its equipment from the camp data
// reply (arena_client_lager.php), and the shop tables and display values from
// the camp extras reply (client/lager_extra.php). Plain values; each reply
// replaces its record whole.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A number that may be missing from a reply.
struct OptionalNumber {
    bool present = false;
    double value = 0.0;
};

// One armour piece or weapon of the gladiator.
struct CampItem {
    int64_t inventory_id = 0;
    std::string name;
    int32_t level = 1;
    // Percent of condition; for a ranged weapon the ammunition count its row shows.
    double durability = 100.0;
    bool is_equipped = false;
    bool is_gold_item = false;
    std::string image_path;
    double base_strength = 0.0;  // when the extras give no strength
    double base_defense = 0.0;   // when the extras give no defence
};

struct CampGladiator {
    int32_t id = 0;
    std::string name;
    std::string image_path;
    bool is_owned = false;
    bool is_active = false;
    double price_silver = 0.0;
};

struct CampBeltSlot {
    bool filled = false;
    int64_t inventory_id = 0;
    int32_t quantity = 1;
    std::string name;
    std::string image_path;
};

struct CampData {
    int64_t character_id = 0;
    // The gladiator's kind as well as its name ("Versus"): it picks portrait, pictures and model.
    std::string character_display;
    int32_t char_level = 1;
    int32_t training_tier = 1;
    std::string player_title;
    std::string league_name;
    int32_t start_arena_id = 0;
    double siegpunkte = 0.0;
    double total_strength = 0.0;
    double total_defense = 0.0;
    double total_defense_cur = 0.0;
    std::string char_image;  // shown while the 3D model is not ready
    std::vector<CampGladiator> all_chars;
    std::vector<CampItem> armor_items;
    std::vector<CampItem> weapon_items;
    std::array<CampBeltSlot, 10> belt{};
    bool armor_needs_repair = false;
    bool weapon_needs_repair = false;
    bool merc_arena_blocked = false;
    bool premium_active = false;
    int32_t alloy_ice = 0;
    int32_t alloy_poison = 0;
    int32_t alloy_ruby = 0;
    int32_t footer_registered = 0;
    int32_t footer_online = 0;
};

// The upgrade and repair table of one item.
struct CampItemCost {
    std::string name;
    bool is_weapon = false;
    bool is_gold = false;
    bool currency_gold = false;  // upgrades cost gold, else silver
    OptionalNumber cost_l1;      // the first upgrade step
    OptionalNumber cost_l250;    // all steps from level 1 to 250
    int32_t step_base = 500;     // per-level factor without the cost pair
    OptionalNumber str_l1, str_l250;
    OptionalNumber def_l1, def_l250;
    OptionalNumber iron_def_l1, iron_def_l250;  // the gold-armour ramp
    double dur = 100.0;              // durability as the extras see it
    double repair_gold_full = 0.0;   // 0: the formula prices the repair
    bool armor_suite = false;
    std::string desc;
};

struct CampWeaponInfo {
    int32_t key_slot = 0;  // the arena number key, 1 to 9
    double display_strength = 0.0;
    bool ranged = false;
    int32_t ammo_gold = 0;  // gold per shot; 0 when the reply gave less than 1
    std::string ui_name;
};

struct CampAlloyInfo {
    std::string title;
    std::string video;  // server asset path
    std::string description;
};

struct CampExtraData {
    std::map<int64_t, CampItemCost> items;
    std::map<std::string, CampAlloyInfo> alloy_info;
    bool upgrade_premium = false;
    double upgrade_cost_mul = 1.0;
    int32_t gold_armor_ramp_level = 100;
    double repair_cost_mul = 1.0;
    double repair_gold_player_level_mul = 1.0;
    int32_t repair_armor_base = 1100;
    int32_t repair_armor_pieces = 1;
    int32_t repair_weapon_base = 900;
    int32_t repair_weapon_pieces = 1;
    double jackpot = 0.0;
    int32_t unread_messages = 0;
    std::string clan_name;
    bool two_fa = false;
    std::string player_title;  // wins over the camp data's title when not empty
    std::string spec_name;
    std::string spec_icon;
    int32_t spec_count = 0;
    // Texts, not numbers: the alloy shop shows them as they are.
    std::string alloy_price_tin = "600 Silber";
    std::string alloy_price_poison = "350 Gold";
    std::string alloy_price_fire = "550 Gold";
    std::vector<int64_t> weapon_order;  // reply order; an id named twice is listed twice
    std::map<int64_t, CampWeaponInfo> weapons;
    std::map<int64_t, double> armor_defense;
    std::map<int64_t, std::string> armor_names;
};

// ---- Reading the replies. Every field is looked up by key with its default;
// a value of another JSON type than the field's keeps the default, and nothing throws.

// Appends one item per object element of a JSON array (or per member value of
// an object), in order; elements that are no objects are skipped.
void parseCampItem(const nlohmann::json& list, std::vector<CampItem>& items);

// The record of a camp data reply whose root is an object with "ok" true. The
// footer counters come from its "frame" object; the session is not touched.
CampData readCampData(const nlohmann::json& root);

// The record of a camp extras reply whose root is an object with "ok" true.
CampExtraData readCampExtraData(const nlohmann::json& root);

// ---- The typed readers behind them, for the camp's other replies.

// A JSON number truncated toward zero and clamped into int32; a boolean as 0 or 1.
int32_t campInt32(const nlohmann::json& object, const char* key, int32_t def);
// A JSON number truncated toward zero and clamped into int64.
int64_t campInt64(const nlohmann::json& object, const char* key, int64_t def);
double campDouble(const nlohmann::json& object, const char* key, double def);
// Only a JSON boolean counts.
bool campBool(const nlohmann::json& object, const char* key, bool def);
std::string campString(const nlohmann::json& object, const char* key, const std::string& def);
// Present exactly when the key holds a JSON number.
OptionalNumber campOptionalNumber(const nlohmann::json& object, const char* key);
// The member when it is an object, else null.
const nlohmann::json* campObject(const nlohmann::json& object, const char* key);

// A camp reply's root when the body is a JSON object of sane depth; false for
// anything else (no JSON, another JSON value, nesting beyond reason).
bool parseCampReply(const std::string& body, nlohmann::json& root);
