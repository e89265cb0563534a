// CPU time of one full head-up display frame on a crowded arena, headless at
// 1920 x 1080 (new frame, the scene window with the name plates, drawHud,
// Render; no GPU): 200 creatures, 35 players each with a lion and a bear, 30
// crates on the minimap, 100 chat lines, 40 floating texts, 20 damage numbers,
// a notice and the level-up, and every dialog open at once (alloys, vendor with
// ten offers, arena list, users, block list, settings, leave).
//
// Beside it a bare Dear ImGui frame that opens the same windows and issues the
// same draw-list primitives and widgets with plain ImGui calls. It is written
// for this scene: it walks the screen's lists (creatures, players, damage
// numbers, chat lines, floating texts, weapons, offers, users, arenas, blocked
// names) every frame and formats their numbers into stack buffers, but takes
// the scene's fixed choices (open chat tab, weapon mode, active alloy,
// selected preset) as given, looks its labels up once, and wraps the leave
// dialog's two texts and formats its sums once before timing (the dialog
// itself keeps its wrapped texts between frames).
// Before either is timed both frames are drawn and their draw command and
// vertex counts compared, window by window: when they differ the two do not
// draw the same thing, and both benchmarks stop with an error naming the
// windows instead of giving a figure.
//
// Counters per frame: vertices, indices, draw commands and heap allocations
// (operator new is replaced in this program and counts the main thread's
// calls). Target: at most 1.5x the bare frame. On a shared machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true and
// compare the "_min" rows.
#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/CountedAllocations.h"
#include "bench/support/HeadlessUi.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/TextWrap.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"
#include "vulkan/Dlss.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The arena clock stands still at this value. The notice, the companions' end times, the floating
// texts and the leave countdown are set relative to it, so repeated frames draw the same moment
// and their counts can be compared. The bare frame uses the constant directly instead of asking
// the clock.
constexpr double kNow = 1000.0;
constexpr int kEnemies = 200;
constexpr int kPlayers = 35;
constexpr int kCrates = 30;
constexpr int kChatLines = 100;
constexpr int kFloatingTexts = 40;
constexpr int kDamageNumbers = 20;
constexpr int kOffers = 10;
constexpr int kOnlineUsers = 60;
constexpr int kArenas = 40;

// Used twice: fillArena gives weapon i the path at i % 3, and pictures() registers the same paths
// in the same order. That is why bareBottomBar can pick a slot's picture by (k - 1) % 3 without
// looking at the weapon's path. The offer icons below work the same way with i % 2.
const char* const kWeaponImages[3] = {"assets/images/items/gladius.webp", "assets/images/items/axt.webp",
                                      "assets/images/items/speer.webp"};
const char* const kOfferIcons[2] = {"assets/images/items/heiltrank.webp", "assets/images/items/netz.webp"};
// In the order of the cards in bareAlloy (tin, poison, fire), which is not the order of the dust
// counts; see countIndex there.
const char* const kAlloyImages[3] = {"assets/images/items/alloys/tin.png", "assets/images/items/alloys/gift.png",
                                     "assets/images/items/alloys/fire.png"};
const char* const kLogo = "assets/ordel-reference/logo.png";
const char* const kLeavePicture = "assets/images/verlassenimg.webp";
const char* const kSpIcon = "assets/images/sp_icon.svg";

// A texture handle with its pixel size. The size is kept as floats because contain() and the logo
// divide by it to keep the proportions.
struct Pic {
    ImTextureID id = nullptr;
    float w = 0, h = 0;
};

// Registers a flat picture of the given size: 64 x 64 takes 16,384 bytes of RGBA, each 0xC0. The
// pixel values play no part in the counts, but the size does matter to the layout, since pictures
// are fitted by their proportions.
Pic registerPicture(const std::string& webPath, int w, int h) {
    const std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0xC0);
    const UiTexture& t = setNamedTexture(assetPath(webPath), rgba.data(), w, h);
    return Pic{t.id, static_cast<float>(w), static_cast<float>(h)};
}

// ---- The crowded arena

struct Bench {
    // The screen is built from a reference to the app, so it is declared second and thereby
    // destroyed first.
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
};

// Writes the scene straight into the session, the config and the screen's fields, with no server
// reply involved. The bare frame takes several of these values as fixed (level 10, "medium",
// "quality", "tin", the open world tab), so a change here needs the matching change in bare() or
// in the bare windows; otherwise countsDiffer may stop the benchmarks.
void fillArena(App& app, ArenaScreen& s) {
    SessionState& session = app.session;
    session.level = 10;
    session.player_name = "Aurelius";
    session.clan_tag = "LEG";
    session.arenaSoundOn = true;
    session.arenaTotals.kills = 12;
    session.arenaTotals.crates = 7;
    session.arenaTotals.sp = 1234.5;
    session.arenaTotals.gold = 16.0;
    session.arenaTotals.silver = 842.25;
    session.arenaTotals.teeth = 4;
    session.arenaTotals.pigNoses = 2;
    session.arenaTotals.jackpot = 120.5;
    // Names are stored in lower case. "gladiator 7" matches the chat lines and the online user
    // called "Gladiator 7", so the filtering and the unblock label are both exercised; the other
    // two match nobody and just fill rows in the block list.
    for (const char* name : {"troll one", "spammer", "gladiator 7"}) session.blockedUsers.insert(name);
    app.config.show_fps = true;
    app.config.graphics = "medium";
    app.config.dlss = "quality";

    bench_arena::lookDownOnCrowd(s);
    s.holesOpen = true;
    s.spawned = true;
    s.playerX = 2.0f;
    s.playerZ = 3.0f;
    s.world.localHp = 80.0;
    s.world.localMaxHp = 100.0;
    s.arenaName = "Sandgrube";
    s.levelLabel = "Stufe 3 - Wolfsrudel";
    bench_arena::addWolves(s, kEnemies);
    bench_arena::addGladiators(s, kPlayers);
    // addGladiators has already made these players. Both companions run until a minute after kNow,
    // so they count as active in each frame, and the headings step by 0.3 radians so the
    // companions stand in different directions around their owners.
    for (int i = 0; i < kPlayers; ++i) {
        RemotePlayer& p = s.world.players[2001 + i];
        p.ry = 0.3f * static_cast<float>(i);
        p.lionActive = true;
        p.bearActive = true;
        p.lionUntil = kNow + 60.0;
        p.bearUntil = kNow + 60.0;
    }
    // Six columns by five rows: x runs from -50 to 50 and z from -60 to 40, inside the -75 to 75
    // range that the minimap covers.
    for (int i = 0; i < kCrates; ++i) {
        Crate& c = s.world.crates[3001 + i];
        c.id = 3001 + i;
        c.x = static_cast<float>(i % 6) * 20.0f - 50.0f;
        c.z = static_cast<float>(i / 6) * 25.0f - 60.0f;
        c.hp = 10.0;
        c.max = 10.0;
    }
    for (int i = 0; i < kDamageNumbers; ++i) {
        // The first 15 numbers go to creatures 13 ids apart, from "e1001" to "e1183", and the last
        // five to players "p2016" to "p2020". They fall on existing creatures and players as long
        // as kEnemies is at least 183 and kPlayers at least 20. The key format has to match the
        // one barePlates builds.
        const std::string key = i < 15 ? "e" + std::to_string(1001 + i * 13) : "p" + std::to_string(2001 + i);
        s.damageNumbers[key] = DamageNumber{std::to_string(12 + i * 7), 0xFF3344FF, kNow + 0.5};
    }
    // Mixes the cases the chat tells apart: a name colour on every fourth line, long text that
    // needs wrapping on every third, clan scope where i ends in 3, private scope where it ends in
    // 7, and a system line at 0, 25, 50 and 75.
    for (int i = 0; i < kChatLines; ++i) {
        ChatLine line;
        line.name = "Gladiator " + std::to_string(i % 35 + 1);
        line.nameColor = i % 4 == 0 ? "#FFAA00" : "";
        line.text = i % 3 == 0 ? "Wer kommt mit zur Grube im Norden? Dort stehen noch drei Kisten." : "gg " + std::to_string(i);
        line.scope = i % 10 == 3 ? "clan" : i % 10 == 7 ? "pn" : "world";
        line.system = i % 25 == 0;
        s.world.chatLines.push_back(line);
    }
    bench_arena::addFloatingTexts(s, kFloatingTexts, kNow);
    // One weapon for each of the nine slots the bare bar draws. Slots with an odd number get
    // durability 100 and therefore no percentage; slots 2, 4, 6 and 8 get 41, 43, 45 and 47, which
    // adds the corner text.
    for (int i = 0; i < 9; ++i) {
        WeaponEntry w;
        w.slot = i + 1;
        w.invId = 500 + i;
        w.name = "Gladius " + std::to_string(i + 1);
        w.image = kWeaponImages[i % 3];
        w.durability = i % 2 == 0 ? 100 : 40 + i;
        s.weapons.push_back(w);
    }
    s.activeWeaponSlot = 2;
    s.weaponDurability = 73;
    s.skillUsesLeft = 2;
    // Read through countIndex in bareAlloy this is 5 tin, 3 poison and 0 fire, so the fire card
    // takes the dimmed label.
    s.dustCounts = {5, 0, 3};
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 7;
    s.spTotal = 5400.0;
    s.statusText.clear();
    s.noticeText = "Zu weit entfernt.";
    s.noticeTime = kNow - 1.0;
    s.levelUpAt = kNow - 1.0;
    s.chatOpen = true;
    s.chatLinesAtScroll = 0;
    s.nameTagShown = true;
    s.alloyWindowOpen = true;
    s.vendorOpen = true;
    s.hudApplied = true;
    // Icons alternate between two pictures, and offers 0, 3, 6 and 9 cost gold, which changes the
    // colour of the price line.
    for (int i = 0; i < kOffers; ++i) {
        VendorOffer o;
        o.offer = "o" + std::to_string(i);
        o.label = i % 2 == 0 ? "Heiltrank" : "Netz";
        o.qty_label = "x" + std::to_string(1 + i);
        o.icon = kOfferIcons[i % 2];
        o.price_label = std::to_string(100 * (i + 1)) + " Silber";
        o.currency = i % 3 == 0 ? "gold" : "silver";
        s.vendorOffers.push_back(o);
    }
    s.usersOpen = true;
    s.onlineUsersReceived = true;
    // More users than the list window can show at once, so the clipper has rows to skip. Every
    // third has a name colour and every second a league label.
    for (int i = 0; i < kOnlineUsers; ++i)
        s.onlineUsers.push_back(OnlineUser{"Gladiator " + std::to_string(i + 1), i % 3 == 0 ? "#55AAFF" : "",
                                           i % 2 == 0 ? "Bronze" : ""});
    s.blockListOpen = true;
    s.settingsOpen = true;
    s.arenaListOpen = true;
    // Ids start at 1, so the arena at index 6 has id 7, the session's own arena from
    // makeHeadlessArena, and takes the bold "here" row. Empty authors and clans are drawn as a
    // dash.
    for (int i = 0; i < kArenas; ++i) {
        ArenaListEntry e;
        e.id = i + 1;
        e.name = "Sandgrube " + std::to_string(i + 1);
        e.author = i % 3 == 0 ? "" : "Baumeister " + std::to_string(i % 17);
        e.clan = i % 5 == 0 ? "LEG" : "";
        e.playerCount = i % 36;
        e.passwordRequired = i % 11 == 0;
        s.arenaList.push_back(e);
    }
    // An index into the list, not an arena id: the fourth row is highlighted.
    s.arenaListSelected = 3;
    s.leavePending = true;
    // A fraction on purpose of the display: the countdown is rounded up, so 7.4 seconds left reads
    // as 8.
    s.leaveAt = kNow + 7.4;
}

// Handles copied into Bare, so that a bare frame needs no lookup by path.
struct Pictures {
    Pic weapons[3], offers[2], alloys[3], logo, leave, sp, skill;
};

// Built on first use and kept for the whole run. The screen is made first and filled afterwards,
// since fillArena writes into its existing lists. The other lazily built objects, pictures() and
// bare(), call this themselves, so the benchmarks may run in any order.
Bench& bench() {
    static Bench b = [] {
        Bench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return kNow; });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        fillArena(*out.app, *out.screen);
        return out;
    }();
    return b;
}

Pictures& pictures() {
    static Pictures p = [] {
        // Called for its side effect: makeHeadlessArena installs the texture backend, and that has
        // to happen before the first picture is registered.
        bench();
        Pictures out;
        for (int i = 0; i < 3; ++i) out.weapons[i] = registerPicture(kWeaponImages[i], 64, 64);
        // Taller than wide, unlike the square weapon pictures, so contain() has to leave margins
        // at the sides.
        for (int i = 0; i < 2; ++i) out.offers[i] = registerPicture(kOfferIcons[i], 48, 64);
        for (int i = 0; i < 3; ++i) out.alloys[i] = registerPicture(kAlloyImages[i], 96, 96);
        out.logo = registerPicture(kLogo, 300, 118);
        out.leave = registerPicture(kLeavePicture, 96, 160);
        out.sp = registerPicture(kSpIcon, 32, 32);
        out.skill = registerPicture(bench().screen->skillIconPath(), 64, 64);
        return out;
    }();
    return p;
}

// The scene window as the arena screen opens it each frame.
void beginSceneWindow() {
    // Covers the whole display without padding, so plates can be placed in plain screen
    // coordinates. The two style values pushed here stay in force until endSceneWindow pops them,
    // so the two functions must be called as a pair.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##arena-scene", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    // Repeated in each frame so that the name plates stay beneath the display's other windows.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
}

// Removes the two style values that beginSceneWindow pushed; the number has to follow any change
// there.
void endSceneWindow() {
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// ---- Our frame

void oursFrame(ArenaScreen& s) {
    // NewFrame comes first and Render last, because Render produces the draw data that counts()
    // reads. The plates go into the scene window, and drawHud then opens its own windows after
    // that one is closed. bareFrame keeps the same order.
    ImGui::NewFrame();
    beginSceneWindow();
    s.drawNameplates(ImGui::GetWindowDrawList());
    endSceneWindow();
    s.drawHud();
    ImGui::Render();
}

// ---- The bare frame

struct Face {
    // A font with the pixel size to draw it at. ImGui scales the glyphs of the atlas to that size,
    // so one font serves several sizes.
    ImFont* font = nullptr;
    float size = 0;
};

// Offsets a point; ImVec2 has no arithmetic operators of its own unless they are switched on.
ImVec2 add(ImVec2 a, float x, float y) { return ImVec2(a.x + x, a.y + y); }

// A non-negative number in the German form ("5.400,0") into a buffer.
void german(char* out, std::size_t size, double value, int decimals) {
    char digits[48];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    const char* point = std::strchr(digits, '.');
    const std::size_t whole = point != nullptr ? static_cast<std::size_t>(point - digits) : std::strlen(digits);
    std::size_t o = 0;
    // Puts a dot before a digit when the number of digits left is a multiple of three. For 5400
    // with one decimal, digits holds "5400.0" and whole is 4; at i = 1 three digits remain, so the
    // result is "5.400,0". One pass may write two characters, and testing o + 2 keeps room for
    // both and for the closing zero.
    for (std::size_t i = 0; i < whole && o + 2 < size; ++i) {
        if (i > 0 && (whole - i) % 3 == 0) out[o++] = '.';
        out[o++] = digits[i];
    }
    // Swaps the decimal point for a comma. With zero decimals printf writes no point, and this
    // part is skipped.
    if (point != nullptr && o + 1 < size) {
        out[o++] = ',';
        for (const char* c = point + 1; *c != '\0' && o + 1 < size; ++c) out[o++] = *c;
    }
    out[o] = '\0';
}

// The end pointer is passed along, so the text needs no closing zero. Empty views leave early:
// their data may be null, and AddText measures with strlen when the end pointer is null.
void text(ImDrawList* dl, const Face& f, ImVec2 pos, ImU32 col, std::string_view t) {
    if (t.empty()) return;
    dl->AddText(f.font, f.size, pos, col, t.data(), t.data() + t.size());
}
ImVec2 measure(const Face& f, std::string_view t) {
    if (t.empty()) return ImVec2(0.0f, f.size);
    ImVec2 m = f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, t.data(), t.data() + t.size());
    m.x = std::floor(m.x + 0.99999f);
    return m;
}
float width(const Face& f, std::string_view t) { return measure(f, t).x; }
// Draws the text twice, first in black one pixel down and right. Colours are packed as 0xAABBGGRR,
// so the mask keeps the text's alpha and clears its colour. The offset is a real pixel and does
// not grow with the interface scale.
void shadow(ImDrawList* dl, const Face& f, ImVec2 pos, ImU32 col, std::string_view t) {
    text(dl, f, ImVec2(pos.x + 1.0f, pos.y + 1.0f), col & 0xFF000000u, t);
    text(dl, f, pos, col, t);
}
// Floors the position to whole pixels so that the glyphs start on the pixel grid.
ImVec2 centredAt(const Face& f, ImVec2 min, ImVec2 max, std::string_view t) {
    const ImVec2 m = measure(f, t);
    return ImVec2(std::floor(min.x + (max.x - min.x - m.x) * 0.5f), std::floor(min.y + (max.y - min.y - m.y) * 0.5f));
}
void centred(ImDrawList* dl, const Face& f, ImVec2 min, ImVec2 max, ImU32 col, std::string_view t) {
    text(dl, f, centredAt(f, min, max, t), col, t);
}
void shadowCentred(ImDrawList* dl, const Face& f, ImVec2 min, ImVec2 max, ImU32 col, std::string_view t) {
    shadow(dl, f, centredAt(f, min, max, t), col, t);
}
// Eight dark copies around the text and the text itself on top: nine quads, or 36 vertices, for
// each visible glyph. With hundreds of plates this is a large part of the frame's vertices.
void outlined(ImDrawList* dl, const Face& f, ImVec2 at, ImU32 col, std::string_view t) {
    static constexpr float kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const auto& o : kAround) text(dl, f, ImVec2(at.x + o[0], at.y + o[1]), 0xDC000000, t);
    text(dl, f, at, col, t);
}
// AddRectFilledMultiColor takes its corners clockwise from the upper left, so the two top corners
// come first and the two bottom ones last.
void vgrad(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) {
    dl->AddRectFilledMultiColor(min, max, top, top, bottom, bottom);
}
// Fits the picture into the box without distortion and centres it. A 48 x 64 offer icon in a 26 x
// 26 box gets k = min(26/48, 26/64) = 0.40625, so it is drawn 19.5 x 26 with 3.25 pixels free on
// the left and right. The picture's width and height must not be zero.
void contain(ImDrawList* dl, const Pic& p, ImVec2 min, ImVec2 max) {
    const float W = max.x - min.x, H = max.y - min.y;
    const float k = std::min(W / p.w, H / p.h);
    const ImVec2 a(min.x + (W - p.w * k) * 0.5f, min.y + (H - p.h * k) * 0.5f);
    dl->AddImage(p.id, a, ImVec2(a.x + p.w * k, a.y + p.h * k));
}
// A font at a size made current for widgets, as 1.86 allows: the scale set
// just while it is pushed.
void pushFace(const Face& f) {
    // PushFont works out the current font size from the font's Scale as it is called, so the old
    // scale can be put back straight away. Left changed, it would also resize later pushes of the
    // same font. Each call needs an ImGui::PopFont.
    const float saved = f.font->Scale;
    f.font->Scale = f.size / f.font->FontSize;
    ImGui::PushFont(f.font);
    f.font->Scale = saved;
}
// Places an invisible button for the input side of something drawn by hand. InvisibleButton
// asserts on a size of zero, hence the minimum of one pixel. It moves the layout cursor, so
// callers that place a widget afterwards set the cursor again.
bool hit(const char* id, ImVec2 pos, ImVec2 size) {
    ImGui::SetCursorScreenPos(pos);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

// For windows whose frame and background are drawn by hand. Opening one does not take the keyboard
// focus from another.
constexpr ImGuiWindowFlags kHudFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
// Adds the flags for windows that just show something: the mouse passes through to what lies
// beneath, and neither focus nor keyboard navigation reaches them.
constexpr ImGuiWindowFlags kPassiveFlags = kHudFlags | ImGuiWindowFlags_NoMouseInputs |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs |
                                           ImGuiWindowFlags_NoNavFocus;

// Opens a window on exactly the rectangle min to max and returns its draw list. Must be closed
// with endWindow, which pops the style values left on the stack.
ImDrawList* beginWindow(const char* id, ImVec2 min, ImVec2 max, bool front) {
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // ImGui's default minimum window size would enlarge smaller windows, and the clip rectangle
    // would then no longer match the panel drawn inside.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin(id, nullptr, front ? kHudFlags : kHudFlags | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Takes off the last two values pushed, the minimum size and the rounding, once Begin has used
    // them. Padding and border stay until endWindow, so child windows opened in between see them
    // too.
    ImGui::PopStyleVar(2);
    // Dialogs are raised in each frame, so the one opened last lies on top, whatever was clicked.
    // The other windows carry the flag that keeps a click from raising them.
    if (front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    return ImGui::GetWindowDrawList();
}
// Pops the two style values beginWindow leaves in force.
void endWindow() {
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// What the bare frame prepares before timing: scale, fonts, picture handles, labels and the values
// worked out from the scene. The frame functions read it and draw; a change to the scene after
// bare() has run does not reach the values stored here.
struct Bare {
    float s = 1.0f;
    ImVec2 display;
    ImFont *verdana = nullptr, *verdanaBold = nullptr, *title = nullptr, *small = nullptr;
    Pictures pics;
    // Labels, looked up once.
    std::string who, weaponName, skill, durability, buttons[4], hide, list, vendor, current, online, block, unblock,
        chat, players, tabs[3], system, msg, blockList, namePh, dust, tin, poison, fire, available, active, hits, dustPerm,
        settings, gfx, presetLabels[6], nowPreset, fps, dlssStatus, dlssPlugin, floor, dark, bright, floorPct,
        dustTitle, cancel, buy, nowSp, needMax, needSp, jackpot, enemies, goldLabel, notice, listTitle, search,
        refresh, headers[5], here, open, pw, enter, leaveTitle, leaveIntro, rows[7][2], tip, discIn, discSec, fight;
    // The leave dialog's intro and tip wrapped once (the dialog keeps its wrap between frames too).
    std::vector<std::string> introLines, tipLines;
    float introBlockWidth = 0;
    // A negative spNext means that there is no next level; bare() turns that into spAtTop.
    double spBase = 0.0, spNext = -1.0;
    bool spAtTop = true;
    int presetSelected = 0, dlssSelected = 0;
    double skillP = 0.0;
    bool cooling = false;

    // Scales a design size to pixels but keeps at least 6, so 9 at a scale of 0.5 gives 6 and not
    // 4.5.
    Face f(bool bold, float design) const { return Face{bold ? verdanaBold : verdana, std::max(design * s, 6.0f)}; }

    // Draws one of six looks and reports a click. A disabled button still submits its item, so it
    // takes part in layout like an enabled one, but it shows no hover and returns false.
    bool button(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, int style, bool enabled) const {
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
        // Has to directly follow the InvisibleButton, because IsItemHovered asks about the item
        // submitted last.
        const bool hovered = enabled && ImGui::IsItemHovered();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 max = add(pos, size.x, size.y);
        // Styles 0 and 5 share the light face and differ in text colour; 1 is the dark side-panel
        // button with shadowed text; 2 is grey with a darker band across the middle; 3 is the dark
        // button with gold text, white under the mouse and dull when disabled; 4 draws a cross and
        // ignores the label.
        switch (style) {
            case 0:
            case 5:
                dl->AddRectFilledMultiColor(pos, max, 0xFFC4E0EF, 0xFFC4E0EF, 0xFF5895B8, 0xFF5895B8);
                dl->AddLine(ImVec2(pos.x + 1.0f, pos.y + 1.0f), ImVec2(max.x - 1.0f, pos.y + 1.0f), 0x5AFFFFFF, 1.0f);
                dl->AddRect(pos, max, 0xFF000000, 0.0f, 0, 1.0f);
                centred(dl, f(true, 9.0f), pos, max, style == 0 ? 0xFF101A2A : 0xFF000055, label);
                break;
            case 1:
                vgrad(dl, pos, max, 0xFF182A3D, 0xFF0A121A);
                dl->AddRect(pos, max, 0xFF354B5E, 0.0f, 0, 2.0f * s);
                shadowCentred(dl, f(true, 9.0f), pos, max, 0xFF9BC8DC, label);
                break;
            case 2:
                dl->AddRectFilledMultiColor(pos, max, 0xFFB0B0B0, 0xFFB0B0B0, 0xFF9A9A9A, 0xFF9A9A9A);
                dl->AddRectFilled(ImVec2(pos.x, pos.y + size.y * 0.45f), ImVec2(max.x, pos.y + size.y * 0.55f), 0xFF7A7A7A);
                dl->AddRect(pos, max, 0xFF3A3A3A, 0.0f, 0, 1.0f);
                centred(dl, f(true, 12.0f), pos, max, 0xFF000000, label);
                break;
            case 3:
                vgrad(dl, pos, max, 0xFF10203D, 0xFF070F1D);
                dl->AddRect(pos, max, 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
                centred(dl, f(true, 10.0f), pos, max, !enabled ? 0xFF587A8A : hovered ? 0xFFFFFFFF : 0xFF00D7FF, label);
                break;
            case 4: {
                vgrad(dl, pos, max, 0xFF10107A, 0xFF04043A);
                dl->AddRect(pos, max, 0xFF50A0C9, 0.0f, 0, 1.0f);
                // The cross spans 0.22 of the shorter side in each direction from the centre: 4.4
                // pixels on a 20-pixel button.
                const ImVec2 c(pos.x + size.x * 0.5f, pos.y + size.y * 0.5f);
                const float d = 0.22f * std::min(size.x, size.y);
                const float t = std::max(1.6f * s, 1.5f);
                dl->AddLine(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), 0xFFD8E8F0, t);
                dl->AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), 0xFFD8E8F0, t);
                break;
            }
            default:
                break;
        }
        return clicked && enabled;
    }

    // Draws the dialog frame and its title bar, and returns the upper left corner of the space
    // below the bar. With a scale of 1, a window at (100, 100) and a title height of 24, the inner
    // frame starts at 106 and the bar at 108, so the content starts at (108, 132). The dialogs
    // place their rows relative to this point.
    ImVec2 panel(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view titleText, float titleHeight) const {
        dl->AddRectFilledMultiColor(min, max, 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
        dl->AddRect(min, max, 0xFF103A5A, 0.0f, 0, 1.0f);
        const ImVec2 innerMin(min.x + 6.0f * s, min.y + 6.0f * s), innerMax(max.x - 6.0f * s, max.y - 6.0f * s);
        dl->AddRectFilled(innerMin, innerMax, 0xFF08084A);
        dl->AddRect(innerMin, innerMax, 0xFF02022A, 0.0f, 0, 2.0f * s);
        const ImVec2 barMin(innerMin.x + 2.0f * s, innerMin.y + 2.0f * s), barMax(innerMax.x - 2.0f * s, barMin.y + titleHeight);
        vgrad(dl, barMin, barMax, 0xFF10106A, 0xFF04043A);
        const Face t{title, std::max(1.0f, 14.0f * s)};
        shadow(dl, t, ImVec2(barMin.x + 14.0f * s, barMin.y + (titleHeight - 14.0f * s) * 0.5f), 0xFF9BC8DC, titleText);
        return ImVec2(barMin.x, barMin.y + titleHeight);
    }

    // The same cross as button style 4, but through hit(), which also sets the hand cursor. The
    // click is ignored, because the scene has to stay as it is.
    void closeBox(const char* id, ImVec2 pos, float side) const {
        hit(id, pos, ImVec2(side, side));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 max(pos.x + side, pos.y + side);
        vgrad(dl, pos, max, 0xFF10107A, 0xFF04043A);
        dl->AddRect(pos, max, 0xFF50A0C9, 0.0f, 0, 1.0f);
        const ImVec2 c(pos.x + side * 0.5f, pos.y + side * 0.5f);
        const float arm = 0.22f * side, t = std::max(1.6f * s, 1.5f);
        dl->AddLine(ImVec2(c.x - arm, c.y - arm), ImVec2(c.x + arm, c.y + arm), 0xFFD8E8F0, t);
        dl->AddLine(ImVec2(c.x - arm, c.y + arm), ImVec2(c.x + arm, c.y - arm), 0xFFD8E8F0, t);
    }

    // Draws the ring as separate arcs, starting at the top; dividing an arc length by the radius
    // gives its angle. At a scale of 1 a dash starts every 8.3 pixels: radius 46 has a
    // circumference of about 289.0 and gets 35 dashes, radius 37 has about 232.5 and gets 29. The
    // last of those starts at 232.4, so the min() cuts it off at the end of the circle instead of
    // overlapping the first.
    void dashedRing(ImDrawList* dl, ImVec2 c, float radius, float thickness) const {
        const float circumference = 2.0f * IM_PI * radius, dash = 5.2f * s, step = dash + 3.1f * s;
        for (int k = 0;; ++k) {
            const float a = static_cast<float>(k) * step;
            if (a >= circumference) break;
            dl->PathArcTo(c, radius, a / radius - IM_PI * 0.5f, std::min(circumference, a + dash) / radius - IM_PI * 0.5f, 4);
            dl->PathStroke(0xB8081628, 0, thickness);
        }
    }
};

// Built on the first call, with the scene already filled, and kept afterwards. It runs an ImGui
// frame of its own to measure text, so the first call must not happen between NewFrame and Render.
Bare& bare() {
    static Bare b = [] {
        Bare out;
        ArenaScreen& sc = *bench().screen;
        const App& app = *bench().app;
        out.s = uiScale();
        out.display = ImVec2(1920, 1080);
        const UiFonts& fonts = uiFonts();
        out.verdana = fonts.verdana;
        out.verdanaBold = fonts.verdanaBold;
        out.title = fonts.title;
        out.small = fonts.small;
        out.pics = pictures();
        const auto tr = [](const char* key) { return std::string(translateKey(key)); };
        out.who = "[" + app.session.clan_tag + "]" + app.session.player_name;
        // Finds the weapon by its slot number rather than by its index; with slot 2 active this is
        // "Gladius 2".
        for (const WeaponEntry& w : sc.weapons)
            if (w.slot == sc.activeWeaponSlot) out.weaponName = w.name;
        out.skill = tr("arena.skill");
        out.durability = tr("arena.durability");
        out.buttons[0] = tr("arena.soundOn");
        out.buttons[1] = tr("arena.settings");
        out.buttons[2] = tr("arena.chatToggle");
        out.buttons[3] = tr("arena.exit");
        out.hide = tr("arena.hide");
        out.list = tr("arena.list");
        out.vendor = tr("arena.vendor");
        out.current = tr("arena.current");
        out.online = tr("arena.online");
        out.block = tr("arena.block");
        out.unblock = tr("arena.unblock");
        out.chat = tr("arena.chat");
        out.players = tr("arena.players");
        out.tabs[0] = tr("arena.tabWorld");
        out.tabs[1] = tr("arena.tabClan");
        out.tabs[2] = tr("arena.tabPn");
        out.system = tr("arena.system") + ":";
        out.msg = tr("arena.msg");
        out.blockList = tr("arena.blockList");
        out.namePh = tr("arena.namePh");
        out.dust = tr("arena.dust");
        out.tin = tr("arena.tin");
        out.poison = tr("arena.poison");
        out.fire = tr("arena.fire");
        out.available = tr("arena.available");
        out.active = tr("arena.active");
        out.hits = tr("arena.hits");
        out.dustPerm = tr("arena.dustPerm");
        out.settings = tr("arena.settings");
        out.gfx = tr("arena.gfx");
        const char* const presetKeys[6] = {"arena.gfxLegend", "arena.gfxUltra", "arena.gfxHigh",
                                           "arena.gfxMid",    "arena.gfxLow",   "arena.gfxVlow"};
        for (int i = 0; i < 6; ++i) out.presetLabels[i] = tr(presetKeys[i]);
        // Indices into presetKeys and into the list of DLSS labels in bareSettings. They are not
        // read from the config, so they have to be changed together with the values fillArena
        // sets.
        out.presetSelected = 3;  // "medium"
        out.dlssSelected = 2;    // "quality"
        out.nowPreset = tr("arena.now") + tr("arena.gfxMid") + tr("arena.restart");
        out.fps = tr("arena.fps");
        out.dlssStatus = dlss::statusText();
        out.dlssPlugin = dlss::pluginStatusText();
        out.floor = tr("arena.floor");
        out.dark = tr("arena.dark");
        out.bright = tr("arena.bright");
        out.floorPct = tr("arena.floorPct");
        out.dustTitle = tr("arena.dustTitle");
        out.cancel = tr("arena.cancel");
        out.buy = tr("arena.buy");
        out.nowSp = tr("arena.nowSp");
        out.needMax = tr("arena.needMax");
        out.needSp = tr("arena.needSp");
        out.jackpot = tr("arena.jackpot");
        out.enemies = tr("arena.enemies");
        out.goldLabel = tr("arena.gold");
        out.notice = sc.noticeText;
        out.listTitle = tr("arena.list");
        out.search = tr("arena.search");
        out.refresh = tr("arena.refresh");
        const char* const headerKeys[5] = {"arena.colName", "arena.colAuthor", "arena.colClan", "arena.colPlayers",
                                           "arena.colAccess"};
        for (int i = 0; i < 5; ++i) out.headers[i] = tr(headerKeys[i]);
        out.here = tr("arena.here");
        out.open = tr("arena.open");
        out.pw = tr("arena.pw");
        out.enter = tr("arena.enter");
        out.leaveTitle = tr("arena.leave");
        out.discIn = tr("arena.discIn");
        out.discSec = tr("arena.discSec");
        out.fight = tr("arena.fight");
        // No progress value counts as 0, and for that bareOrb draws no arc.
        out.skillP = sc.skillProgress().value_or(0.0);
        out.spBase = std::max(sc.levelEntry(), 0.0);
        out.spNext = sc.nextLevelSp();
        // At the top when there is no next threshold or when the level has reached a known
        // maximum; a maxLevel of 0 leaves the second test out. The SP panel then shows a full bar
        // and the other label.
        out.spAtTop = out.spNext < 0.0 || (sc.maxLevel > 0 && app.session.level >= sc.maxLevel);
        const ArenaSessionTotals& totals = app.session.arenaTotals;
        // The bonus percentage as text, used in two row labels and again in the tip below.
        const std::string k = formatDecimalTrim(sc.killSilverBonusPct, 0, 2);
        const SessionSilver silver = sc.sessionSilver(false);
        // In the order the leave dialog draws them, label first and value second. The numbers are
        // formatted here once, so the timed frame just draws finished strings.
        const std::string rowTexts[7][2] = {
            {tr("arena.sumKills"), std::to_string(totals.kills)},
            {tr("arena.sumCrates"), std::to_string(totals.crates)},
            {tr("arena.sumSp"), formatDecimalTrim(totals.sp, 1, 2)},
            {tr("arena.sumLost"), "0"},
            {tr("arena.sumGold"), formatNumber(totals.gold, 2)},
            {tr("arena.silverPre") + k + tr("arena.silverPost"), formatNumber(silver.total, 2)},
            {tr("arena.bonusPre") + k + tr("arena.bonusPost"), formatNumber(silver.bonus, 2)},
        };
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 2; ++j) out.rows[i][j] = rowTexts[i][j];
        const float s = out.s;
        const float w = std::min(out.display.x - 20.0f * s, 520.0f * s);
        const float x0 = (out.display.x - w) * 0.5f, x1 = x0 + w;
        // The text column of the leave dialog, worked out as bareLeave does it; 108 is the width
        // kept for the picture. At a scale of 1 the dialog runs from 700 to 1220, cx is 708 and
        // right is 1104, so the intro wraps at 380 pixels and the tip at 372. A change to one of
        // the two places needs the same change in the other.
        const float cx = x0 + 8.0f * s, right = x1 - 8.0f * s - 108.0f * s;
        // Cuts a text into lines no wider than wrapWidth, measured with the font pushed at that
        // moment. Spaces before a break are trimmed, and after it one newline or a run of spaces
        // is skipped, so no line starts with a blank left over from the break. The loop relies on
        // wrapLineEnd moving forward.
        const auto wrap = [](const std::string& whole, float wrapWidth, std::vector<std::string>& lines) {
            const char* p = whole.data();
            const char* end = p + whole.size();
            while (p < end) {
                const char* lineEnd = wrapLineEnd(p, end, wrapWidth);
                const char* e = lineEnd;
                while (e > p && e[-1] == ' ') --e;
                lines.emplace_back(p, e);
                p = lineEnd;
                if (p < end && *p == '\n') ++p;
                else
                    while (p < end && *p == ' ') ++p;
            }
        };
        // Pushing a font and measuring with it need a frame in progress. Nothing is drawn, so the
        // frame is closed with EndFrame and makes no draw data.
        ImGui::NewFrame();
        // The intro is wrapped at size 10 and the tip at size 9, the sizes bareLeave draws them
        // with.
        pushFontAt(out.verdana, std::max(10.0f * s, 6.0f));
        wrap(tr("arena.leaveIntro"), right - cx - 16.0f * s, out.introLines);
        for (const std::string& line : out.introLines) out.introBlockWidth = std::max(out.introBlockWidth, textWidth(line));
        popFont();
        pushFontAt(out.verdana, std::max(9.0f * s, 6.0f));
        wrap(tr("arena.tipPre") + k + tr("arena.tipPost"), right - cx - 24.0f * s, out.tipLines);
        popFont();
        ImGui::EndFrame();
        out.cooling = sc.skillOnCooldown();
        return out;
    }();
    return b;
}

// ---- The bare windows, in the root's order

void barePlates(const Bare& b, ImDrawList* dl, const ArenaScreen& sc) {
    // Draws a plate for each creature, then three for each player (the player, the lion and the
    // bear) and one for the own character: 200 + 35 * 3 + 1 = 306 before those outside the view
    // are dropped.
    const float s = b.s;
    // Both faces use the font's own size in the atlas, so these glyphs are not scaled.
    const Face face{b.small, b.small->FontSize};
    const Face number{b.verdanaBold, b.verdanaBold->FontSize};
    const char* star = "\xE2\x98\x85";
    const int own = std::max(1, bench().app->session.level);
    char key[24];
    // Draws one plate whose lower edge is centred on the projected point. A null levelText leaves
    // out the level in front of the star, and a null numberKey the damage number.
    const auto plate = [&](glm::vec3 p, std::string_view name, ImU32 nameColour, double r, ImU32 starColour,
                           const char* levelText, const char* numberKey) {
        ImVec2 at;
        // A point that cannot be placed on the screen ends the plate before anything is measured
        // or drawn.
        if (!gfx::worldToScreen(sc.scene, p, at)) return;
        const float g = width(face, star);
        const float lw = levelText != nullptr ? 2.0f * s + width(face, levelText) : 0.0f;
        const float plateH = 8.0f * s, barW = 40.0f * s;
        const ImVec2 size = measure(face, name);
        outlined(dl, face, ImVec2(at.x - size.x * 0.5f, at.y - size.y - plateH - 2.0f * s), nameColour, name);
        // The width is put together from its parts: level text if present, star, 4 pixels, the
        // 40-pixel bar and 6 pixels of margin. At a scale of 1 and without a level that is 50 plus
        // the width of the star.
        const float pw = lw + g + 4.0f * s + barW + 6.0f * s;
        const ImVec2 plateMin(at.x - pw * 0.5f, at.y - plateH);
        dl->AddRectFilled(plateMin, ImVec2(at.x + pw * 0.5f, at.y), 0x66000000, 2.0f * s);
        float x = plateMin.x + 3.0f * s;
        const float y = plateMin.y + (plateH - face.size) * 0.5f;
        if (levelText != nullptr) {
            outlined(dl, face, ImVec2(x, y), 0xFF00D7FF, levelText);
            x += lw;
        }
        outlined(dl, face, ImVec2(x, y), starColour, star);
        x += 3.0f * s + g;
        const ImVec2 barMin(x, plateMin.y + 2.0f * s), barMax(x + barW, plateMin.y + 6.0f * s);
        dl->AddRectFilled(barMin, barMax, 0xFF000033);
        dl->AddRect(barMin, barMax, 0xFF000000, 0.0f, 0, 1.0f);
        // The fill stays one pixel inside the frame. A wolf with 30 of 40 health has r = 0.75 and
        // fills 28.5 of the 38 inner pixels at a scale of 1.
        dl->AddRectFilled(ImVec2(barMin.x + 1.0f, barMin.y + 1.0f),
                          ImVec2(barMin.x + 1.0f + static_cast<float>(r) * (barW - 2.0f), barMax.y - 1.0f), 0xFF00CC00);
        // Damage numbers come last so that they lie over the bar they are centred on. Most
        // creatures have none and stop at the lookup.
        if (numberKey == nullptr) return;
        const auto found = sc.damageNumbers.find(numberKey);
        if (found == sc.damageNumbers.end()) return;
        const ImVec2 n = measure(number, found->second.text);
        outlined(dl, number, ImVec2(barMin.x + (barW - n.x) * 0.5f, barMin.y + (4.0f * s - n.y) * 0.5f),
                 found->second.colour, found->second.text);
    };
    char name[96];
    for (const auto& [id, e] : sc.world.enemies) {
        // The decorated name and the key are written into stack buffers reused for each creature,
        // which keeps these two texts off the heap. Longer names would be cut at the buffer's end.
        std::snprintf(name, sizeof name, "[-%s-]", e.name.c_str());
        std::snprintf(key, sizeof key, "e%d", static_cast<int>(id));
        // Colours the star by how far the creature is above the own level. With own level 10,
        // levels up to 5 are white, 6 to 15 gold, 16 to 20 light red and higher ones dark red. The
        // difference is taken in 64 bits so that extreme levels cannot overflow.
        const long long d = static_cast<long long>(e.level) - own;
        const ImU32 colour = d <= -5 ? 0xFFFFFFFF : d <= 5 ? 0xFF00D7FF : d <= 10 ? 0xFF4D4DFF : 0xFF0000CC;
        plate(glm::vec3(e.x, 4.2f, e.z), name, 0xFFB0B0FF, e.hp / e.max, colour, nullptr, key);
    }
    for (const auto& [id, p] : sc.world.players) {
        std::snprintf(key, sizeof key, "p%lld", static_cast<long long>(id));
        const long long d = static_cast<long long>(p.level) - own;
        const ImU32 colour = d <= -5 ? 0xFFFFFFFF : d <= 5 ? 0xFF00D7FF : d <= 10 ? 0xFF4D4DFF : 0xFF0000CC;
        plate(glm::vec3(p.x, 4.8f, p.z), p.name, 0xFF00CCFF, 1.0, colour, nullptr, key);
        // Places the companions two units to either side of the player, along a line that turns
        // with the heading: at ry = 0 the lion stands at x + 2 and the bear at x - 2. Both are
        // drawn without asking whether they are active, because fillArena makes them active for
        // each player.
        const float c = std::cos(p.ry), sn = std::sin(p.ry);
        plate(glm::vec3(p.x + 2.0f * c, 3.4f, p.z - 2.0f * sn), "Begleiter L\xC3\xB6we", 0xFF66CCFF, 1.0, 0xFF66CCFF, nullptr,
              nullptr);
        plate(glm::vec3(p.x - 2.0f * c, 3.4f, p.z + 2.0f * sn), "Begleiter B\xC3\xA4r", 0xFF66CCFF, 1.0, 0xFF66CCFF, nullptr,
              nullptr);
    }
    // The level text is written out for the scene's level 10. No damage number is filed under
    // "self", so the lookup finds nothing. Health 80 of 100 fills 0.8 of the bar.
    plate(glm::vec3(sc.playerX, 4.8f, sc.playerZ), bench().app->session.player_name, 0xFF00D7FF,
          sc.world.localHp / sc.world.localMaxHp, 0xFF00D7FF, "Lv.10", "self");
}

void bareFloatingTexts(const Bare& b, ImDrawList* dl, const ArenaScreen& sc) {
    const float s = b.s;
    for (const FloatingText& e : sc.floatingTexts) {
        // Age as a share of the lifetime: 0 when the text appears, 1 when it ends. The test is
        // written in the negative so that a NaN, as from 0 / 0 with a zero lifetime, is skipped as
        // well.
        const double t = (kNow - e.startTime) / e.lifetime;
        if (!(t >= 0.0 && t <= 1.0)) continue;
        ImVec2 at;
        // The anchor is 2.5 units above the stored position; the rise during the lifetime is added
        // later in screen pixels.
        if (!gfx::worldToScreen(sc.scene, glm::vec3(e.pos.x, e.pos.y + 2.5f, e.pos.z), at)) continue;
        const float life = static_cast<float>(t);
        // Full opacity for the first 70 per cent of the life, then a straight fade to nothing: at
        // life 0.85 the result is 1 - 0.15 / 0.3 = 0.5.
        const float fade = std::clamp(life < 0.7f ? 1.0f : 1.0f - (life - 0.7f) / 0.3f, 0.0f, 1.0f);
        const Face face{b.verdanaBold, std::max(1.0f, (e.spText ? 14.0f : e.size) * s)};
        const ImVec2 size = measure(face, e.text);
        const float x = at.x - size.x * 0.5f;
        // The text climbs 50 scaled pixels over its life, and its lower edge starts at the anchor.
        const float y = at.y - 50.0f * s * life - size.y;
        // The icon sits in a square as high as the text, three scaled pixels to its left. It is
        // drawn at full opacity, without the fade.
        if (e.spText) contain(dl, b.pics.sp, ImVec2(x - size.y - 3.0f * s, y), ImVec2(x - 3.0f * s, y + size.y));
        const auto alpha = static_cast<ImU32>(fade * 255.0f);
        // SP texts have a fixed colour and take the fade as their alpha. Others keep their own
        // colour and scale its alpha: 0xFF at a fade of 0.5 becomes 127. The shadow gets the plain
        // fade in both cases.
        const ImU32 colour = e.spText ? (alpha << 24) | 0x0037AFD4u
                                      : (static_cast<ImU32>(static_cast<float>(e.colour >> 24) * fade) << 24) |
                                            (e.colour & 0x00FFFFFFu);
        text(dl, face, ImVec2(x + 1.0f, y + 1.0f), alpha << 24, e.text);
        text(dl, face, ImVec2(x, y), colour, e.text);
    }
}

void bareTopBar(const Bare& b, const ArenaScreen& sc) {
    // A bar over the full width, 44 scaled pixels high. The positions below are design pixels
    // multiplied by s, and the widgets use the same numbers for drawing and for input.
    const float s = b.s, W = b.display.x;
    ImDrawList* dl = beginWindow("##hud-top", ImVec2(0, 0), ImVec2(W, 44.0f * s), false);
    vgrad(dl, ImVec2(0, 0), ImVec2(W, 44.0f * s), 0xFF000A3A, 0xFF00051A);
    dl->AddRectFilled(ImVec2(0.0f, 42.0f * s), ImVec2(W, 44.0f * s), 0xFF153B5E);
    shadow(dl, b.f(true, 10), ImVec2(6.0f * s, 3.0f * s), 0xFF3048A8, b.who);
    shadow(dl, b.f(true, 10), ImVec2(6.0f * s, 16.0f * s), 0xFF9BC8DC, b.weaponName);
    shadow(dl, b.f(false, 10), ImVec2(124.0f * s, 7.0f * s), 0xFFCCCCCC, b.skill);
    // One buffer serves the numbers of this bar in turn. Each is drawn before the next overwrites
    // it, which works because AddText turns the text into vertices at once.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d", std::max(sc.skillUsesLeft, 0));
    shadow(dl, b.f(true, 11), ImVec2(209.0f * s, 7.0f * s), 0xFFC0E0F0, buf);
    text(dl, b.f(false, 10), ImVec2(124.0f * s + 1.0f, 20.0f * s + 1.0f), 0xFF000000, b.durability);
    text(dl, b.f(false, 10), ImVec2(124.0f * s, 20.0f * s), 0xFFCCCCCC, b.durability);
    const ImVec2 barMin(209.0f * s, 21.0f * s), barMax(329.0f * s, 31.0f * s);
    dl->AddRectFilled(barMin, barMax, 0xFF000022);
    // Durability 73 gives 0.73, so at a scale of 1 the fill covers about 86 of the 118 pixels
    // inside the frame. An empty bar submits no gradient at all, and out-of-range values are
    // clamped.
    const float share = std::clamp(static_cast<float>(sc.weaponDurability) / 100.0f, 0.0f, 1.0f);
    if (share > 0.0f)
        vgrad(dl, ImVec2(barMin.x + 1.0f, barMin.y + 1.0f),
              ImVec2(barMin.x + 1.0f + (barMax.x - barMin.x - 2.0f) * share, barMax.y - 1.0f), 0xFF00CCFF, 0xFF0099CC);
    dl->AddRect(barMin, barMax, 0xFF113355, 0.0f, 0, 1.0f);
    std::snprintf(buf, sizeof buf, "%d%%", sc.weaponDurability);
    shadowCentred(dl, b.f(false, 9), barMin, barMax, 0xFFFFFFFF, buf);
    // In the order of dustCounts: blue for tin, red for fire, green for poison. bareAlloy shows
    // its cards in another order.
    const ImU32 dustColours[3] = {0xFFD97B3D, 0xFF2A3AD0, 0xFF4AA03A};
    for (int i = 0; i < 3; ++i) {
        const float x = 337.0f * s + static_cast<float>(i) * 30.0f * s;
        const ImVec2 centre(x + 5.0f * s, 26.0f * s);
        dl->AddCircleFilled(centre, 5.0f * s, dustColours[i], 16);
        dl->AddCircleFilled(ImVec2(centre.x - 1.5f * s, centre.y - 1.5f * s), 1.6f * s, 0x8CFFFFFF, 8);
        dl->AddCircle(centre, 5.0f * s, 0xC8000000, 16, 1.0f);
        std::snprintf(buf, sizeof buf, "%d", sc.dustCounts[static_cast<std::size_t>(i)]);
        shadow(dl, b.f(true, 9), ImVec2(x + 13.0f * s, 20.0f * s), 0xFFD8E8F0, buf);
    }
    // The menu row is aligned to the right, so the widths are added up in a first pass and the
    // buttons placed in a second. A button is its label plus 16 scaled pixels, with 2 between
    // neighbours.
    float widths[4], rowW = 0.0f;
    for (int i = 0; i < 4; ++i) {
        widths[i] = 16.0f * s + width(b.f(true, 9), b.buttons[i]);
        rowW += widths[i] + (i > 0 ? 2.0f * s : 0.0f);
    }
    const float rowLeft = W - 8.0f * s - rowW;
    float x = rowLeft;
    static const char* const kIds[4] = {"##menu0", "##menu1", "##menu2", "##menu3"};
    for (int i = 0; i < 4; ++i) {
        // The last button, exit, uses style 5 for its dark red text.
        b.button(kIds[i], ImVec2(x, 5.0f * s), ImVec2(widths[i], 17.0f * s), b.buttons[i], i == 3 ? 5 : 0, true);
        x += widths[i] + 2.0f * s;
    }
    // Measured after formatting, because the text ends 10 scaled pixels to the left of the menu
    // row and its width changes with the number of digits.
    std::snprintf(buf, sizeof buf, "FPS: %lld", static_cast<long long>(std::lround(ImGui::GetIO().Framerate)));
    const Face fpsFace = b.f(true, 11);
    const float fpsX = rowLeft - 10.0f * s - width(fpsFace, buf);
    text(dl, fpsFace, ImVec2(fpsX + 1.0f, 7.0f * s + 1.0f), 0xFF000000, buf);
    text(dl, fpsFace, ImVec2(fpsX, 7.0f * s), 0xFFC0F3FF, buf);
    endWindow();

    // The logo hangs below the bar (from 16 to 134 at a scale of 1), so it needs a window of its
    // own; inside the bar's window it would be clipped at 44. The window takes no mouse input, so
    // the parts under it stay clickable. The width follows from the picture's proportions: 300 x
    // 118 at that height stays 300 wide.
    const float logoH = 118.0f * s, logoW = b.pics.logo.w * logoH / b.pics.logo.h;
    ImGui::SetNextWindowPos(ImVec2((W - logoW) * 0.5f, 16.0f * s));
    ImGui::SetNextWindowSize(ImVec2(logoW, logoH));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##hud-logo", nullptr, kPassiveFlags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 pos = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddImage(b.pics.logo.id, pos, ImVec2(pos.x + logoW, pos.y + logoH));
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void bareSidePanel(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s;
    // A square of 116 scaled pixels with its upper edge at the lower edge of the top bar.
    const ImVec2 mapMin(2.0f * s, 44.0f * s), mapMax(118.0f * s, 160.0f * s);
    ImDrawList* map = beginWindow("##hud-map", mapMin, mapMax, false);
    map->AddRectFilled(mapMin, mapMax, 0xEB000814);
    const ImVec2 a0(mapMin.x + 2.0f * s, mapMin.y + 2.0f * s), a1(mapMax.x - 2.0f * s, mapMax.y - 2.0f * s);
    const float w = a1.x - a0.x, h = a1.y - a0.y;
    // Seven lines in each direction divide the map into eight by eight fields.
    for (int i = 1; i <= 7; ++i) {
        const float f = static_cast<float>(i) / 8.0f;
        map->AddLine(ImVec2(a0.x + w * f, a0.y), ImVec2(a0.x + w * f, a1.y), 0x46153B5E, 1.0f);
        map->AddLine(ImVec2(a0.x, a0.y + h * f), ImVec2(a1.x, a0.y + h * f), 0x46153B5E, 1.0f);
    }
    // Cuts off markers that reach over the map's edge. A changed clip rectangle also starts a new
    // draw command, so both the push and the pop count in the comparison of commands.
    map->PushClipRect(a0, a1, true);
    // Maps world coordinates from -75 to 75 onto the map area: 0 falls in the middle, and a crate
    // at x = -50 falls at 25 / 150, one sixth of the width.
    const auto at = [&](float x, float z) { return ImVec2(a0.x + (x + 75.0f) / 150.0f * w, a0.y + (z + 75.0f) / 150.0f * h); };
    for (const auto& [id, crate] : sc.world.crates) {
        const ImVec2 p = at(crate.x, crate.z);
        map->AddRectFilled(ImVec2(p.x - 1.5f * s, p.y - 1.5f * s), ImVec2(p.x + 1.5f * s, p.y + 1.5f * s), 0xFF3A7AB0);
    }
    for (const auto& [id, enemy] : sc.world.enemies) map->AddCircleFilled(at(enemy.x, enemy.z), 1.8f * s, 0xFF3030FF);
    for (const auto& [id, player] : sc.world.players) map->AddCircleFilled(at(player.x, player.z), 2.0f * s, 0xFFFFAA55);
    // The own marker is drawn after the others, so it stays visible in a crowd, and has a ring
    // around it.
    const ImVec2 me = at(sc.playerX, sc.playerZ);
    map->AddCircleFilled(me, 3.2f * s, 0xFF55DD33, 16);
    map->AddCircle(me, 3.6f * s, 0xDCFFFFFF, 16, 1.2f * s);
    map->PopClipRect();
    map->AddRect(mapMin, mapMax, 0xFF153B5E, 0.0f, 0, 2.0f * s);
    endWindow();

    // Three buttons at a pitch of 21 scaled pixels with a 42-pixel box below them; the window's
    // height is the sum of both.
    const float top = 162.0f * s, left = 2.0f * s, right = 118.0f * s;
    ImDrawList* dl = beginWindow("##hud-side", ImVec2(left, top), ImVec2(right, top + 3.0f * 21.0f * s + 42.0f * s), false);
    static const char* const kIds[3] = {"##side0", "##side1", "##side2"};
    const std::string* labels[3] = {&b.hide, &b.list, &b.vendor};
    for (int i = 0; i < 3; ++i)
        b.button(kIds[i], ImVec2(left, top + 21.0f * s * static_cast<float>(i)), ImVec2(116.0f * s, 19.0f * s), *labels[i], 1,
                 true);
    const float y = top + 63.0f * s;
    dl->AddRectFilled(ImVec2(left, y), ImVec2(right, y + 42.0f * s), 0xD9000050);
    dl->AddRect(ImVec2(left, y), ImVec2(right, y + 42.0f * s), 0xFF20208B, 0.0f, 0, 2.0f * s);
    text(dl, b.f(true, 9), ImVec2(left + 5.0f * s + 1.0f, y + 3.0f * s + 1.0f), 0xFF000000, b.current);
    text(dl, b.f(true, 9), ImVec2(left + 5.0f * s, y + 3.0f * s), 0xFF99BBEE, b.current);
    const ArenaSessionTotals& totals = bench().app->session.arenaTotals;
    // The tooth is a rounded block with two triangles as its roots, drawn around the centre cx, n.
    const float cx = left + 10.0f * s, n = y + 20.0f * s;
    dl->AddRectFilled(ImVec2(cx - 3.5f * s, n - 4.0f * s), ImVec2(cx + 3.5f * s, n + s), 0xFFE6F0F4, 2.5f * s);
    dl->AddTriangleFilled(ImVec2(cx - 3.5f * s, n), ImVec2(cx - 0.5f * s, n), ImVec2(cx - 2.2f * s, n + 4.5f * s), 0xFFE6F0F4);
    dl->AddTriangleFilled(ImVec2(cx + 0.5f * s, n), ImVec2(cx + 3.5f * s, n), ImVec2(cx + 2.2f * s, n + 4.5f * s), 0xFFE6F0F4);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(totals.teeth));
    shadow(dl, b.f(false, 9), ImVec2(left + 19.0f * s, y + 15.0f * s), 0xFFC0E0F0, buf);
    const ImVec2 nose(left + 10.0f * s, y + 32.0f * s);
    // An ellipse of 16 points, 5 wide and 3.8 high from its centre, built as a path because
    // AddCircleFilled draws just true circles. Clearing first makes sure the shape starts without
    // earlier points.
    dl->PathClear();
    for (int i = 0; i < 16; ++i) {
        const float a = 6.28318530718f * static_cast<float>(i) / 16.0f;
        dl->PathLineTo(ImVec2(nose.x + std::cos(a) * 5.0f * s, nose.y + std::sin(a) * 3.8f * s));
    }
    dl->PathFillConvex(0xFFB09BF2);
    dl->AddCircleFilled(ImVec2(nose.x - 1.7f * s, nose.y), 1.1f * s, 0xFF30206A, 8);
    dl->AddCircleFilled(ImVec2(nose.x + 1.7f * s, nose.y), 1.1f * s, 0xFF30206A, 8);
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(totals.pigNoses));
    shadow(dl, b.f(false, 9), ImVec2(left + 19.0f * s, y + 27.0f * s), 0xFFC0E0F0, buf);
    endWindow();
}

void bareNameTag(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s;
    // The tag is as wide as the longer of its two texts plus 46 scaled pixels, which includes the
    // room for the close box. It is at least 130 scaled pixels wide and at most 40 per cent of the
    // display, and the upper limit wins because it is applied last.
    const Face nameFace = b.f(true, 11), labelFace = b.f(false, 10);
    const float nameWidth = width(nameFace, sc.arenaName), labelWidth = width(labelFace, sc.levelLabel);
    const float w = std::min(std::max(std::max(nameWidth, labelWidth) + 46.0f * s, 130.0f * s), 0.4f * b.display.x);
    const ImVec2 min(124.0f * s, 78.0f * s), max(min.x + w, min.y + 62.0f * s);
    ImDrawList* dl = beginWindow("##hud-name", min, max, false);
    dl->AddRectFilledMultiColor(min, max, 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
    const ImVec2 innerMin(min.x + 3.0f * s, min.y + 3.0f * s), innerMax(max.x - 3.0f * s, max.y - 3.0f * s);
    dl->AddRectFilled(innerMin, innerMax, 0xFF08084A);
    const float nameY = innerMin.y + 6.0f * s;
    shadow(dl, nameFace, ImVec2(innerMin.x + 6.0f * s, nameY), 0xFFD8E8F0, sc.arenaName);
    text(dl, labelFace, ImVec2(innerMin.x + 6.0f * s, nameY + nameFace.size + 2.0f * s), 0xFF9BC8DC, sc.levelLabel);
    const float box = 22.0f * s;
    b.closeBox("##namex", ImVec2(innerMax.x - 26.0f * s, innerMin.y + (innerMax.y - innerMin.y - box) * 0.5f), box);
    endWindow();
}

void pushFieldStyle(float s, bool framePadding) {
    // Pushes five colours and two style values; the caller pops the same numbers. Without
    // framePadding the current padding is pushed again unchanged, so the number to pop does not
    // depend on the argument.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    ImGui::PushStyleColor(ImGuiCol_Border, 0xFF2A4B6A);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, framePadding ? ImVec2(4.0f * s, 2.0f * s) : ImGui::GetStyle().FramePadding);
}

void bareChat(const Bare& b, ArenaScreen& sc) {
    const float s = b.s;
    // 280 by 200 scaled pixels below the top bar at the right edge. From top to bottom it holds
    // the title, the tabs, the scrolling log and the input line.
    const ImVec2 min(b.display.x - 282.0f * s, 44.0f * s), max(b.display.x - 2.0f * s, 244.0f * s);
    ImDrawList* dl = beginWindow("##hud-chat", min, max, false);
    dl->AddRectFilled(min, max, 0xE0000A28);
    dl->AddRect(min, max, 0xFF153B5E, 0.0f, 0, 2.0f * s);
    vgrad(dl, ImVec2(min.x + 2.0f * s, min.y + 2.0f * s), ImVec2(max.x - 2.0f * s, min.y + 20.0f * s), 0xFF000055, 0xFF000022);
    shadow(dl, b.f(true, 10), ImVec2(min.x + 8.0f * s, min.y + 5.0f * s), 0xFF99BBEE, b.chat);
    b.button("##chatusers", ImVec2(max.x - 114.0f * s, min.y + 4.0f * s), ImVec2(60.0f * s, 14.0f * s), b.players, 3, true);
    b.button("##chatblock", ImVec2(max.x - 52.0f * s, min.y + 4.0f * s), ImVec2(48.0f * s, 14.0f * s), b.block, 3, true);
    dl->AddRectFilled(ImVec2(min.x + 2.0f * s, min.y + 22.0f * s), ImVec2(max.x - 2.0f * s, min.y + 39.0f * s), 0xB2000612);
    static const char* const kIds[3] = {"##chattabworld", "##chattabclan", "##chattabpn"};
    for (int i = 0; i < 3; ++i) {
        const ImVec2 pos(min.x + 4.0f * s + static_cast<float>(i) * 53.0f * s, min.y + 23.0f * s);
        const ImVec2 end(pos.x + 50.0f * s, pos.y + 15.0f * s);
        hit(kIds[i], pos, ImVec2(50.0f * s, 15.0f * s));
        // The world tab is taken as open, as in the scene, and the filter in the log below assumes
        // the same.
        const bool selected = i == 0;
        if (selected) vgrad(dl, pos, end, 0xFF28507A, 0xFF10203A);
        else vgrad(dl, pos, end, 0xFF18304A, 0xFF081424);
        dl->AddRect(pos, end, selected ? 0xFF50A0C9 : 0xFF224A6A);
        shadowCentred(dl, b.f(true, 9), pos, end, selected ? 0xFFD0E8F0 : 0xFF9BC8DC, b.tabs[i]);
    }
    // Set again because the tab buttons moved the layout cursor.
    ImGui::SetCursorScreenPos(ImVec2(min.x + 4.0f * s, min.y + 43.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6.0f * s);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f * s, s));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0x3C000000);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0xFF2A4B6A);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, 0xFF2A4B6A);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, 0xFF2A4B6A);
    // The log is a child window so that it scrolls and clips by itself; it has its own draw list
    // and its own entry in the counts. Its height is what remains between the tabs and the input
    // line, 133 pixels at a scale of 1.
    ImGui::BeginChild("##chatlog", ImVec2(max.x - min.x - 8.0f * s, max.y - min.y - 24.0f * s - 43.0f * s), false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    // Pushed inside the child and popped before EndChild, so that the font stack is balanced in
    // each window.
    pushFace(b.f(false, 10));
    const std::set<std::string>& blocked = bench().app->session.blockedUsers;
    char name[96];
    int row = 0;
    for (const ChatLine& line : sc.world.chatLines) {
        // System lines are shown in any case. Of the others the world tab leaves out clan lines
        // and lines from blocked names: of the 100 lines, 10 are clan lines and 3 come from
        // "Gladiator 7" (i = 6, 41 and 76), so 87 remain. Private lines stay and are drawn in
        // pink.
        if (!line.system) {
            if (line.scope == "clan") continue;
            // The blocked names are kept lower case; these lines' names only differ in their first letter.
            std::snprintf(name, sizeof name, "%s", line.name.c_str());
            for (char* c = name; *c; ++c)
                if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
            if (blocked.count(std::string(name)) != 0) continue;
        }
        // Gives each drawn row its own id scope; the number counts drawn rows, not lines of the
        // log.
        ImGui::PushID(row++);
        ImU32 nameColour = 0xFF66CCFF;
        if (!line.system) {
            nameColour = 0xFF99BBEE;
            // Turns "#RRGGBB" into ImGui's packing by swapping red and blue: "#FFAA00" parses to
            // 0xFFAA00 and becomes 0xFF00AAFF. An empty or otherwise sized string keeps the
            // default colour.
            if (line.nameColor.size() == 7) {
                const unsigned long v = std::strtoul(line.nameColor.c_str() + 1, nullptr, 16);
                nameColour = 0xFF000000u | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
            }
        }
        ImGui::PushStyleColor(ImGuiCol_Text, nameColour);
        if (line.system) {
            ImGui::TextUnformatted(b.system.data(), b.system.data() + b.system.size());
        } else {
            // snprintf returns the length the full text would have, even if it was cut. Using it
            // as the end of the text therefore requires that the names fit into the buffer.
            const int n = std::snprintf(name, sizeof name, "%s:", line.name.c_str());
            ImGui::TextUnformatted(name, name + n);
        }
        ImGui::PopStyleColor();
        ImGui::SameLine();
        // The text follows the name on the same line and wraps at the right edge of the log. The
        // wrap position is relative to the window, as is the value from GetContentRegionMax.
        ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
        ImGui::PushStyleColor(ImGuiCol_Text, line.scope == "pn" ? 0xFFFF99FF : 0xFFCCCCCC);
        ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        ImGui::PopID();
    }
    ImGui::PopFont();
    ImGui::EndChild();
    // Four scrollbar colours and two style values were pushed before the child; they are popped
    // after EndChild because the child draws its scrollbar with them.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    // The field works on the screen's own buffer, so both frames show the same content; while it
    // is empty the hint is drawn. Its padding and font size decide its height, which is why both
    // are set before it.
    ImGui::SetCursorScreenPos(ImVec2(min.x + 4.0f * s, max.y - 21.0f * s));
    pushFace(b.f(false, 10));
    pushFieldStyle(s, true);
    ImGui::SetNextItemWidth(max.x - min.x - 8.0f * s);
    ImGui::InputTextWithHint("##chatin", b.msg.c_str(), sc.chatInput, sizeof sc.chatInput, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    endWindow();
}

void bareOrb(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s, top = 252.0f * s, W = b.display.x;
    ImDrawList* dl = beginWindow("##hud-orb", ImVec2(W - 124.0f * s, top), ImVec2(W - 6.0f * s, top + 168.0f * s), false);
    // Centre of the orb. The window is higher than the circle because the box with the three
    // readings hangs below it.
    const ImVec2 c(W - 65.0f * s, top + 59.0f * s);
    // Four filled discs of shrinking radius, one over the other, leave rims of 2, 3 and 2 scaled
    // pixels around the dark middle.
    dl->AddCircleFilled(c, 58.0f * s, 0xFF14698B, 64);
    dl->AddCircleFilled(c, 56.0f * s, 0xFF68B0D4, 64);
    dl->AddCircleFilled(c, 53.0f * s, 0xFF2878A0, 64);
    dl->AddCircleFilled(c, 51.0f * s, 0xF0040C1C, 64);
    b.dashedRing(dl, c, 46.0f * s, 6.5f * s);
    b.dashedRing(dl, c, 37.0f * s, 5.0f * s);
    // The outer ring shows the skill's progress. Arcs start at the top and run clockwise, since y
    // grows downwards on the screen. Below 0.001 the arc is left out.
    const double p = b.skillP;
    const float start = -IM_PI * 0.5f;
    if (p > 0.001) {
        dl->PathArcTo(c, 46.0f * s, start, start + 2.0f * IM_PI * static_cast<float>(p), 48);
        dl->PathStroke(b.cooling ? 0xFF2828C6 : 0xFFD2E02E, 0, 6.5f * s);
    }
    // The inner ring shows the remaining alloy hits as a share of the maximum, clamped so that
    // more hits than the maximum do not run past a full circle. The scene has hits left, so this
    // arc is drawn without a test.
    const double a = std::clamp(static_cast<double>(sc.activeAlloyHits) / static_cast<double>(sc.alloyHitsMax), 0.0, 1.0);
    dl->PathArcTo(c, 37.0f * s, start, start + 2.0f * IM_PI * static_cast<float>(a), 48);
    dl->PathStroke(0xFF3A9A2F, 0, 5.0f * s);
    dl->AddCircleFilled(c, 27.0f * s, 0xFF040A1A, 48);
    // The tint dims the icon and makes it translucent when the skill is almost used up or cooling
    // down; white leaves the picture unchanged.
    dl->AddImage(b.pics.skill.id, ImVec2(c.x - 20.0f * s, c.y - 20.0f * s), ImVec2(c.x + 20.0f * s, c.y + 20.0f * s),
                 ImVec2(0, 0), ImVec2(1, 1), p <= 0.02 || b.cooling ? 0x6BC8C8C8 : 0xFFFFFFFF);
    dl->AddCircle(c, 27.0f * s, 0xFF50A0C9, 48, 1.5f * s);
    const ImVec2 boxMin(c.x - 34.0f * s, top + 124.0f * s), boxMax(c.x + 34.0f * s, top + 168.0f * s);
    vgrad(dl, boxMin, boxMax, 0xFF1A4A6A, 0xFF08243A);
    dl->AddRect(boxMin, boxMax, 0xFF50A0C9, 0.0f, 0, 1.0f);
    const ImU32 swatches[3] = {0xFF2828C6, 0xFF327D2E, 0xFFC06515};
    // Skill share, alloy share and remaining hits, formatted first so that one loop can draw the
    // three rows with their colour squares.
    char rows[3][24];
    std::snprintf(rows[0], sizeof rows[0], "%ld%%", std::lround(p * 100.0));
    std::snprintf(rows[1], sizeof rows[1], "%ld%%", std::lround(a * 100.0));
    std::snprintf(rows[2], sizeof rows[2], "%d", sc.activeAlloyHits);
    for (int i = 0; i < 3; ++i) {
        const float y = boxMin.y + 4.0f * s + static_cast<float>(i) * 12.0f * s;
        dl->AddRectFilled(ImVec2(boxMin.x + 6.0f * s, y + 2.0f * s), ImVec2(boxMin.x + 14.0f * s, y + 10.0f * s), swatches[i]);
        shadow(dl, b.f(true, 9), ImVec2(boxMin.x + 19.0f * s, y), 0xFFD8E8F0, rows[i]);
    }
    endWindow();
}

void bareBottomBar(const Bare& b, const ArenaScreen& sc) {
    // The bar takes the lowest 70 scaled pixels of the display. From left to right it holds two
    // small tabs, the weapon slots, the dust button and the SP panel.
    const float s = b.s, W = b.display.x, H = b.display.y, top = H - 70.0f * s;
    ImDrawList* dl = beginWindow("##hud-bottom", ImVec2(0.0f, top), b.display, false);
    vgrad(dl, ImVec2(0.0f, top), ImVec2(W, H), 0xFF0C162A, 0xFF04060C);
    dl->AddLine(ImVec2(0.0f, top), ImVec2(W, top), 0xFF183A5A, 1.5f * s);
    static const char* const kTabIds[2] = {"##bartab0", "##bartab1"};
    for (int i = 0; i < 2; ++i) {
        const ImVec2 pos(4.0f * s + static_cast<float>(i) * 26.0f * s, top + 3.0f * s), max(pos.x + 24.0f * s, pos.y + 18.0f * s);
        hit(kTabIds[i], pos, ImVec2(24.0f * s, 18.0f * s));
        // The first tab, the weapons, is taken as open, as the scene has it.
        const bool selected = i == 0;
        if (selected) vgrad(dl, pos, max, 0xFF28507A, 0xFF10203A);
        else vgrad(dl, pos, max, 0xFF18304A, 0xFF081424);
        dl->AddRect(pos, max, selected ? 0xFF50A0C9 : 0xFF224A6A, 0.0f, 0, 1.0f);
        const ImU32 colour = selected ? 0xFFD0E8F0 : 0xFF50A0C9;
        // The icons are drawn from lines and shapes around the tab's centre in units of u, so
        // their proportions hold at any scale. The minimum widths keep the strokes visible when u
        // is small.
        const float u = 6.5f * s, cx = (pos.x + max.x) * 0.5f, cy = (pos.y + max.y) * 0.5f;
        if (i == 0) {
            dl->AddLine(ImVec2(cx - 0.7f * u, cy + 0.7f * u), ImVec2(cx + 0.75f * u, cy - 0.75f * u), colour, std::max(0.22f * u, 1.5f));
            dl->AddLine(ImVec2(cx - 0.55f * u, cy + 0.05f * u), ImVec2(cx - 0.05f * u, cy + 0.55f * u), colour, std::max(0.2f * u, 1.5f));
        } else {
            dl->AddRectFilled(ImVec2(cx - 0.65f * u, cy - 0.25f * u), ImVec2(cx + 0.65f * u, cy + 0.75f * u), colour, 0.2f * u);
            // Half a circle from pi to two pi, which is the upper half because y grows downwards;
            // it stands on the box drawn before it.
            dl->PathArcTo(ImVec2(cx, cy - 0.25f * u), 0.35f * u, 3.14159265358979f, 2.0f * 3.14159265358979f, 10);
            dl->PathStroke(colour, 0, std::max(0.16f * u, 1.2f));
        }
    }
    // Fixed for the scene. The loop indexes the weapons by k - 1 without a check, so fillArena has
    // to supply at least nine, in the order of their slots.
    const int slots = 9;
    const float slotW = 46.0f * s, slotTop = H - 44.0f * s, slotBottom = H - 2.0f * s;
    // The right end of the slot strip, 416 at a scale of 1. The dust button is kept clear of it
    // further down.
    const float stripRight = 2.0f * s + static_cast<float>(slots) * slotW;
    dl->AddRectFilled(ImVec2(2.0f * s - 1.0f, slotTop - 1.0f), ImVec2(stripRight + 1.0f, slotBottom + 1.0f), 0xFF040810);
    dl->AddRect(ImVec2(2.0f * s - 1.0f, slotTop - 1.0f), ImVec2(stripRight + 1.0f, slotBottom + 1.0f), 0xFF10243A);
    static const char* const kSlotIds[9] = {"##slot1", "##slot2", "##slot3", "##slot4", "##slot5",
                                            "##slot6", "##slot7", "##slot8", "##slot9"};
    const Face small = b.f(true, 8);
    char key[8], corner[16];
    for (int k = 1; k <= slots; ++k) {
        const float left = 2.0f * s + static_cast<float>(k - 1) * slotW;
        const ImVec2 min(left, slotTop), max(left + slotW, slotBottom);
        const WeaponEntry& weapon = sc.weapons[static_cast<std::size_t>(k - 1)];
        const bool marked = k == sc.activeWeaponSlot;
        hit(kSlotIds[k - 1], min, ImVec2(slotW, slotBottom - slotTop));
        // The active slot gets a reddish gradient and an inner frame; the others get a plain dark
        // one.
        if (marked) {
            vgrad(dl, min, max, 0xFF08105A, 0xFF04042A);
            dl->AddRect(ImVec2(min.x + 1.0f, min.y + 1.0f), ImVec2(max.x - 1.0f, max.y - 1.0f), 0x78283CFF, 0.0f, 0, 2.0f * s);
        } else {
            vgrad(dl, min, max, 0xFF0A121C, 0xFF06080C);
        }
        // A line between neighbouring slots, so none after the last.
        if (k < slots) dl->AddLine(ImVec2(max.x, min.y), ImVec2(max.x, max.y), 0xFF0C1A2A);
        const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f - 3.0f * s);
        // The picture is fitted into a 26-pixel square that sits 3 pixels above the middle, which
        // leaves room for the key and the percentage below.
        contain(dl, b.pics.weapons[(k - 1) % 3], ImVec2(centre.x - 13.0f * s, centre.y - 13.0f * s),
                ImVec2(centre.x + 13.0f * s, centre.y + 13.0f * s));
        std::snprintf(key, sizeof key, "T%d", k);
        const float textY = max.y - 11.0f * s;
        shadow(dl, small, ImVec2(min.x + 3.0f * s, textY), 0xFFD0E8F0, key);
        // Undamaged weapons show no percentage. The text ends 3 scaled pixels before the slot's
        // edge, so its width is measured first.
        if (weapon.durability < 100) {
            std::snprintf(corner, sizeof corner, "%d%%", weapon.durability);
            const float cw = width(small, corner);
            text(dl, small, ImVec2(max.x - 3.0f * s + 1.0f - cw, textY + 1.0f), 0xFF000000, corner);
            text(dl, small, ImVec2(max.x - 3.0f * s - cw, textY), 0xFFD8F6FF, corner);
        }
    }
    const Face dustFace = b.f(true, 10);
    // The button is centred on the display unless the slot strip reaches that far; then it starts
    // 8 pixels after the strip. At a scale of 1 and the minimum width of 140 it starts at 890,
    // well past 424.
    const float buttonW = std::max(28.0f * s + width(dustFace, b.dust), 140.0f * s), buttonH = 24.0f * s;
    const float buttonX = std::max((W - buttonW) * 0.5f, stripRight + 8.0f * s);
    const ImVec2 buttonMin(buttonX, top + (70.0f * s - buttonH) * 0.5f), buttonMax(buttonX + buttonW, buttonMin.y + buttonH);
    hit("##dustbtn", buttonMin, ImVec2(buttonW, buttonH));
    vgrad(dl, buttonMin, buttonMax, 0xFF10203D, 0xFF070F1D);
    dl->AddRect(buttonMin, buttonMax, 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
    centred(dl, dustFace, buttonMin, buttonMax, 0xFF00D7FF, b.dust);
    // The active alloy's label and its remaining hits, below the button. Tin is taken as given,
    // since the scene sets it.
    char alloy[64];
    std::snprintf(alloy, sizeof alloy, "%s: %d", b.tin.c_str(), sc.activeAlloyHits);
    shadowCentred(dl, small, ImVec2(buttonMin.x, top + 47.0f * s), ImVec2(buttonMax.x, top + 59.0f * s), 0xFF9FE89F, alloy);

    // The SP panel.
    const float panelW = std::clamp(W - (buttonMax.x + 8.0f * s), 0.0f, 288.0f * s);
    // The panel takes the space to the right of the button, at most 288 scaled pixels, and lies
    // against the right edge. On a narrow display the clamp stops at 0 instead of going negative.
    const ImVec2 min(W - panelW, top + 1.0f), max(W, H);
    dl->AddRectFilled(min, max, 0xFF020C1F);
    vgrad(dl, min, max, 0xFF020C1F, 0xFF040812);
    dl->AddLine(min, ImVec2(max.x, min.y), 0xFF153B5E);
    dl->AddLine(min, ImVec2(min.x, max.y), 0xFF153B5E);
    const ImVec2 inner(min.x + 2.0f * s, min.y + 2.0f * s), innerMax(max.x - 2.0f * s, max.y - 2.0f * s);
    const float boxW = (innerMax.x - inner.x - 2.0f * s) * 0.5f, boxBottom = max.y - 25.0f * s;
    const Face f9 = b.f(true, 9);
    // SP gained since the start of the current level, and the SP this level takes in total. At the
    // top there is no next threshold, so the needed amount follows the gained one and is at least
    // 1. Differences below zero count as zero.
    const double gained = std::max(sc.spTotal - b.spBase, 0.0);
    const double needed = b.spAtTop ? std::max(gained, 1.0) : std::max(b.spNext - b.spBase, 0.0);
    char boxTexts[2][64], number[32];
    german(number, sizeof number, gained, 1);
    std::snprintf(boxTexts[0], sizeof boxTexts[0], "%s%s SP", b.nowSp.c_str(), number);
    german(number, sizeof number, std::round(needed), 1);
    std::snprintf(boxTexts[1], sizeof boxTexts[1], "%s%s SP", b.spAtTop ? b.needMax.c_str() : b.needSp.c_str(), number);
    // Two boxes of equal width side by side, the gained SP on the left and the needed SP on the
    // right.
    for (int i = 0; i < 2; ++i) {
        const ImVec2 boxMin(inner.x + static_cast<float>(i) * (boxW + 2.0f * s), inner.y), boxMax(boxMin.x + boxW, boxBottom);
        vgrad(dl, boxMin, boxMax, 0xFF08086A, 0xFF000032);
        dl->AddRect(boxMin, boxMax, 0xFF13458B);
        shadow(dl, f9, ImVec2(boxMin.x + 5.0f * s, boxMin.y + (boxMax.y - boxMin.y - f9.size) * 0.5f), 0xFFD8E8F0, boxTexts[i]);
    }
    const float barTop = boxBottom + 2.0f * s;
    const ImVec2 barMin(inner.x + s, barTop), barMax(innerMax.x - s, barTop + 4.0f * s);
    dl->AddRectFilled(barMin, barMax, 0xFF040812);
    // A level that needs nothing gives 0 here instead of a division by zero; at the top the bar is
    // full.
    const double fraction = b.spAtTop ? 1.0 : needed <= 0.0 ? 0.0 : std::clamp(gained / needed, 0.0, 1.0);
    // The colours run from left to right here, so the two left corners (first and last argument)
    // share one colour and the two right ones the other. An empty bar submits nothing.
    if (fraction > 0.0)
        dl->AddRectFilledMultiColor(barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * static_cast<float>(fraction), barMax.y),
                                    0xFF4488FF, 0xFF0011CC, 0xFF0011CC, 0xFF4488FF);
    dl->AddRect(barMin, barMax, 0xFF13458B);
    const float rowTop = max.y - 18.0f * s;
    dl->AddLine(ImVec2(min.x, rowTop), ImVec2(max.x, rowTop), 0xFF10203A);
    const ArenaSessionTotals& totals = bench().app->session.arenaTotals;
    char cells[3][64];
    // The number buffer is used again for each amount; the finished text is copied into its cell
    // before the next call.
    german(number, sizeof number, totals.jackpot, 2);
    std::snprintf(cells[0], sizeof cells[0], "%s%s", b.jackpot.c_str(), number);
    std::snprintf(cells[1], sizeof cells[1], "%s%d", b.enemies.c_str(), static_cast<int>(totals.kills));
    german(number, sizeof number, totals.gold, 2);
    std::snprintf(cells[2], sizeof cells[2], "%s%s", b.goldLabel.c_str(), number);
    // Jackpot, kills and gold share the row in three equal cells, with a line before the second
    // and the third.
    const float cellW = (innerMax.x - inner.x) / 3.0f;
    for (int i = 0; i < 3; ++i) {
        const ImVec2 cellMin(inner.x + static_cast<float>(i) * cellW, rowTop), cellMax(cellMin.x + cellW, max.y);
        vgrad(dl, cellMin, cellMax, 0xFF08182A, 0xFF040A12);
        if (i > 0) dl->AddLine(cellMin, ImVec2(cellMin.x, cellMax.y), 0xFF10203A);
        text(dl, f9, ImVec2(cellMin.x + 5.0f * s, std::floor(cellMin.y + (18.0f * s - f9.size) * 0.5f)), 0xFF50A0C9, cells[i]);
    }
    endWindow();
}

void bareNotice(const Bare& b) {
    const float s = b.s;
    const Face f = b.f(true, 11);
    // As wide as the text plus 30 scaled pixels, but at most 60 per cent of the display.
    const float w = std::min(30.0f * s + width(f, b.notice), 0.6f * b.display.x);
    const ImVec2 min((b.display.x - w) * 0.5f, 52.0f * s), max((b.display.x + w) * 0.5f, 78.0f * s);
    ImDrawList* dl = beginWindow("##notice", min, max, false);
    dl->AddRectFilled(min, max, 0xDC02061E);
    dl->AddRect(min, max, 0xFF50A0C9, 0.0f, 0, 1.0f);
    shadowCentred(dl, f, min, ImVec2(max.x, min.y + 26.0f * s), 0xFF6688FF, b.notice);
    endWindow();
}

void bareAlloy(const Bare& b, ArenaScreen& sc) {
    const float s = b.s, w = std::min(b.display.x - 20.0f * s, 520.0f * s), h = 196.0f * s;
    // Centred, with its lower edge 72 scaled pixels above the display's edge, so it ends just over
    // the 70-pixel bottom bar.
    const ImVec2 min((b.display.x - w) * 0.5f, b.display.y - 72.0f * s - h), max(min.x + w, min.y + h);
    ImDrawList* dl = beginWindow("##alloy", min, max, true);
    dl->AddRectFilled(min, max, 0xF5050A14);
    dl->AddRect(min, max, 0xFF4B738C, 0.0f, 0, 2.0f * s);
    vgrad(dl, ImVec2(min.x + 2.0f * s, min.y + 2.0f * s), ImVec2(max.x - 2.0f * s, min.y + 26.0f * s), 0xFF000055, 0xFF000022);
    shadow(dl, b.f(true, 11), ImVec2(min.x + 12.0f * s, min.y + 8.0f * s), 0xFF99BBEE, b.dust);
    b.button("##alloyx", ImVec2(max.x - 24.0f * s, min.y + 4.0f * s), ImVec2(20.0f * s, 20.0f * s), "", 4, true);
    const float cardW = 110.0f * s, gap = 8.0f * s;
    // Centres the row of cards: three of 110 and two gaps of 8 make 346, which leaves 87 on either
    // side of a 520-pixel window at a scale of 1.
    const float cardsLeft = min.x + (w - (3.0f * cardW + 2.0f * gap)) * 0.5f, cardTop = min.y + 38.0f * s,
                cardBottom = max.y - 34.0f * s;
    static const char* const kIds[3] = {"##alloytin", "##alloypoison", "##alloyfire"};
    const std::string* labels[3] = {&b.tin, &b.poison, &b.fire};
    // The cards run tin, poison, fire while the counts are stored as tin, fire, poison, so the
    // second card reads index 2 and the third index 1. With the counts 5, 0, 3 the cards show 5, 3
    // and 0.
    const int countIndex[3] = {0, 2, 1};
    char avail[64];
    for (int i = 0; i < 3; ++i) {
        const int count = sc.dustCounts[static_cast<std::size_t>(countIndex[i])];
        const ImVec2 cardMin(cardsLeft + static_cast<float>(i) * (cardW + gap), cardTop), cardMax(cardMin.x + cardW, cardBottom);
        hit(kIds[i], cardMin, ImVec2(cardW, cardBottom - cardTop));
        vgrad(dl, cardMin, cardMax, 0xFF0A182A, 0xFF040812);
        // Tin is the active alloy in the scene, so the first card has the thicker gold frame.
        if (i == 0) dl->AddRect(cardMin, cardMax, 0xFF00D7FF, 0.0f, 0, 2.0f * s);
        else dl->AddRect(cardMin, cardMax, 0xFF153B5E, 0.0f, 0, 1.0f);
        contain(dl, b.pics.alloys[i], ImVec2(cardMin.x + 30.0f * s, cardMin.y + 8.0f * s), ImVec2(cardMax.x - 30.0f * s, cardMin.y + 58.0f * s));
        centred(dl, b.f(true, 10), ImVec2(cardMin.x, cardMin.y + 62.0f * s), ImVec2(cardMax.x, cardMin.y + 76.0f * s),
                count < 1 ? 0xFF687A8A : 0xFFD8E8F0, *labels[i]);
        std::snprintf(avail, sizeof avail, "%s%d", b.available.c_str(), count);
        centred(dl, b.f(false, 9), ImVec2(cardMin.x, cardMin.y + 78.0f * s), ImVec2(cardMax.x, cardMin.y + 92.0f * s), 0xFF00CCFF, avail);
    }
    const Face f9 = b.f(false, 9);
    char status[128];
    // The bytes in the middle are a dash in UTF-8, written as escapes so that the source file's
    // encoding does not matter.
    std::snprintf(status, sizeof status, "%s%s \xE2\x80\x94 %d%s", b.active.c_str(), b.tin.c_str(), sc.activeAlloyHits, b.hits.c_str());
    const ImVec2 size = measure(f9, status);
    text(dl, f9, ImVec2(std::floor(min.x + (w - size.x) * 0.5f), std::floor(max.y - 30.0f * s + (14.0f * s - size.y) * 0.5f)),
         0xFF9BC8DC, status);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 12.0f * s, max.y - 16.0f * s));
    pushFace(f9);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, 0xFF00D7FF);
    // The check box is as high as the font plus twice this padding, so the small padding keeps it
    // within the window's last rows.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
    char label[96];
    // ImGui shows the part before "##" and uses the whole string for the id. The box is bound to
    // the screen's own flag, the same one that bareSettings shows.
    std::snprintf(label, sizeof label, "%s##dustperm", b.dustPerm.c_str());
    ImGui::Checkbox(label, &sc.dustPermanent);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    ImGui::PopFont();
    endWindow();
}

void bareVendor(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s, w = std::min(b.display.x - 20.0f * s, 460.0f * s);
    // The height grows with the offers: ten rows of 34 and 84 for frame, title and margins give
    // 424 at a scale of 1. The window is centred but does not start above 50 scaled pixels, which
    // keeps it below the top bar.
    const float h = 34.0f * s * static_cast<float>(sc.vendorOffers.size()) + 84.0f * s;
    const ImVec2 min((b.display.x - w) * 0.5f, std::max((b.display.y - h) * 0.5f, 50.0f * s)), max(min.x + w, min.y + h);
    ImDrawList* dl = beginWindow("##vendor", min, max, true);
    const ImVec2 content = b.panel(dl, min, max, b.vendor, 24.0f * s);
    b.button("##vendorx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), ImVec2(20.0f * s, 20.0f * s), "", 4, true);
    char title[128], id[32];
    for (std::size_t i = 0; i < sc.vendorOffers.size(); ++i) {
        const VendorOffer& offer = sc.vendorOffers[i];
        const float y = content.y + 8.0f * s + 34.0f * s * static_cast<float>(i);
        const ImVec2 rowMin(content.x + 6.0f * s, y), rowMax(max.x - 14.0f * s, y + 30.0f * s);
        dl->AddRectFilled(rowMin, rowMax, 0xA0020614);
        dl->AddRect(rowMin, rowMax, 0xFF1A3A6A, 0.0f, 0, 1.0f);
        // The picture follows from the row number, because the scene alternates its two icons in
        // the same way.
        contain(dl, b.pics.offers[i % 2], ImVec2(rowMin.x + 4.0f * s, y + 2.0f * s), ImVec2(rowMin.x + 30.0f * s, rowMax.y - 2.0f * s));
        std::snprintf(title, sizeof title, "%s  %s", offer.label.c_str(), offer.qty_label.c_str());
        shadow(dl, b.f(true, 10), ImVec2(rowMin.x + 36.0f * s, y + 3.0f * s), 0xFFD8E8F0, title);
        shadow(dl, b.f(false, 9), ImVec2(rowMin.x + 36.0f * s, y + 16.0f * s), offer.currency == "gold" ? 0xFF00D7FF : 0xFFD0D0D0,
               offer.price_label);
        // The row number makes the id unique; the ten buttons share one window and one label.
        std::snprintf(id, sizeof id, "##vbuy%zu", i);
        b.button(id, ImVec2(rowMax.x - 76.0f * s, y + 4.0f * s), ImVec2(70.0f * s, 22.0f * s), b.buy, 3, true);
    }
    endWindow();
}

void bareArenaList(const Bare& b, ArenaScreen& sc) {
    const float u = b.s, W = b.display.x, H = b.display.y;
    // 680 by 440 scaled pixels, or less on a small display, centred.
    const float w = std::min(W - 20.0f * u, 680.0f * u), h = std::min(H - 140.0f * u, 440.0f * u);
    const ImVec2 min((W - w) * 0.5f, (H - h) * 0.5f), max(min.x + w, min.y + h);
    ImDrawList* dl = beginWindow("##arenalist", min, max, true);
    const ImVec2 content = b.panel(dl, min, max, b.listTitle, 24.0f * u);
    b.button("##listx", ImVec2(max.x - 34.0f * u, min.y + 10.0f * u), ImVec2(20.0f * u, 20.0f * u), "", 4, true);
    ImGui::SetCursorScreenPos(add(content, 8.0f * u, 8.0f * u));
    ImGui::SetNextItemWidth(220.0f * u);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    // Uses the screen's search buffer. It is empty in the scene, so the hint is drawn and the list
    // below is not filtered.
    ImGui::InputTextWithHint("##listsearch", b.search.c_str(), sc.arenaListSearch, sizeof sc.arenaListSearch);
    ImGui::PopStyleColor(2);
    b.button("##listreload", add(content, 236.0f * u, 8.0f * u), ImVec2(110.0f * u, 18.0f * u), b.refresh, 3, true);
    const float rowLeft = content.x + 8.0f * u, rowRight = max.x - 14.0f * u;
    // Stretches the column positions, given for a row 640 units wide, to the actual row. At a
    // scale of 1 the row is 650 wide and k is about 1.016.
    const float k = (max.x - content.x - 22.0f * u) / 640.0f;
    static constexpr float kColumns[] = {0.0f, 46.0f, 236.0f, 346.0f, 436.0f, 520.0f};
    const auto columnX = [&](int c) { return rowLeft + 4.0f * u + k * kColumns[c]; };
    const float bandTop = content.y + 34.0f * u;
    vgrad(dl, ImVec2(rowLeft, bandTop), ImVec2(rowRight, bandTop + 16.0f * u), 0xFF10106A, 0xFF04043A);
    for (int i = 0; i < 5; ++i) text(dl, b.f(true, 9), ImVec2(columnX(i + 1), bandTop + 2.0f * u), 0xFF9BC8DC, b.headers[i]);
    const float rowsTop = bandTop + 18.0f * u;
    // Rows that fit between the header band and the buttons, at least one. At a scale of 1 the
    // rows start at 404 and have to end by 698, so 294 / 30 gives 9 rows, and 40 arenas make (40 +
    // 8) / 9 = 5 pages.
    const int rows = std::max(static_cast<int>(std::floor((max.y - 62.0f * u - rowsTop) / (30.0f * u))), 1);
    const int count = static_cast<int>(sc.arenaList.size());
    const int pages = std::max((count + rows - 1) / rows, 1);
    const float rowHeight = 28.0f * u;
    const Face f10 = b.f(false, 10);
    char id[32], players[32];
    const Face f10b = b.f(true, 10);
    const int32_t currentArena = bench().app->session.arena_id;
    char name[96];
    // Centres a text vertically in its row and floors the result to a whole pixel; the horizontal
    // start comes from the column.
    const auto cell = [&](const Face& face, int column, float top, ImU32 colour, std::string_view t) {
        text(dl, face, ImVec2(columnX(column), std::floor(top + (rowHeight - face.size) * 0.5f)), colour, t);
    };
    // Draws the first page, the one the scene shows. The second test ends the loop early when the
    // list is shorter than a page.
    for (int r = 0; r < rows && r < count; ++r) {
        const ArenaListEntry& e = sc.arenaList[static_cast<std::size_t>(r)];
        const float top = rowsTop + static_cast<float>(r) * 30.0f * u;
        const ImVec2 rowMin(rowLeft, top), rowMax(rowRight, top + rowHeight);
        std::snprintf(id, sizeof id, "##lrow%d", r);
        hit(id, rowMin, ImVec2(rowMax.x - rowMin.x, rowHeight));
        const bool selected = r == sc.arenaListSelected;
        dl->AddRectFilled(rowMin, rowMax, selected ? 0xC80A1E78 : 0x9602061E);
        dl->AddRect(rowMin, rowMax, selected ? 0xFF50A0C9 : 0xFF102A5A, 0.0f, 0, 1.0f);
        // The session's own arena, id 7 at index 6, is drawn in bold with the "here" text after
        // its name, so its cells need a different font from their neighbours.
        const bool here = e.id == currentArena;
        const Face& face = here ? f10b : f10;
        if (here) {
            std::snprintf(name, sizeof name, "%s%s", e.name.c_str(), b.here.c_str());
            cell(face, 1, top, 0xFFD8E8F0, name);
        } else {
            cell(face, 1, top, 0xFFD8E8F0, e.name);
        }
        // Both branches are string views, so choosing between the dash and the name creates no
        // temporary std::string.
        cell(face, 2, top, 0xFF9BC8DC, e.author.empty() ? std::string_view("\xE2\x80\x94") : std::string_view(e.author));
        cell(face, 3, top, 0xFF9BC8DC, e.clan.empty() ? std::string_view("\xE2\x80\x94") : std::string_view(e.clan));
        std::snprintf(players, sizeof players, "%d / %d", e.playerCount, e.maxPlayers);
        // A full arena has its player count in red.
        cell(face, 4, top, e.playerCount >= e.maxPlayers ? 0xFF6677FF : 0xFF9BC8DC, players);
        cell(face, 5, top, e.passwordRequired ? 0xFF66CCFF : 0xFF9FE89F, e.passwordRequired ? b.pw : b.open);
    }
    const float barY = max.y - 40.0f * u;
    // This is the first page, so the button for going back is disabled. It is still submitted and
    // drawn, in the dull text colour.
    b.button("##lprev", ImVec2(content.x + 8.0f * u, barY), ImVec2(30.0f * u, 22.0f * u), "<", 3, false);
    std::snprintf(players, sizeof players, "%d / %d", 1, pages);
    centred(dl, f10, ImVec2(content.x + 40.0f * u, barY), ImVec2(content.x + 100.0f * u, barY + 22.0f * u), 0xFF9BC8DC, players);
    b.button("##lnext", ImVec2(content.x + 102.0f * u, barY), ImVec2(30.0f * u, 22.0f * u), ">", 3, pages > 1);
    b.button("##ljoin", ImVec2(max.x - 150.0f * u, barY), ImVec2(130.0f * u, 22.0f * u), b.enter, 3, false);
    endWindow();
}

void bareUsers(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s;
    // Centred on the display, with both sides reduced when the display is too small.
    const ImVec2 size(std::min(b.display.x - 20.0f * s, 340.0f * s), std::min(b.display.y - 140.0f * s, 380.0f * s));
    const ImVec2 min((b.display.x - size.x) * 0.5f, (b.display.y - size.y) * 0.5f), max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginWindow("##users", min, max, true);
    const ImVec2 content = b.panel(dl, min, max, b.online, 24.0f * s);
    b.button("##usersx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), ImVec2(20.0f * s, 20.0f * s), "", 4, true);
    ImGui::SetCursorScreenPos(ImVec2(content.x + 8.0f * s, content.y + 6.0f * s));
    // Pushed before BeginChild, which fills the child's background with it; a transparent one
    // leaves the panel visible.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0x00000000);
    const ImVec2 childSize(max.x - content.x - 22.0f * s, max.y - content.y - 22.0f * s);
    ImGui::BeginChild("##userlist", childSize, false);
    pushFace(b.f(false, 10));
    const std::set<std::string>& blocked = bench().app->session.blockedUsers;
    // The distance from one row to the next as the loop below produces it: 19 scaled pixels set by
    // hand plus the spacing ImGui adds after an item. The clipper uses it to work out which rows
    // are visible and how far to scroll, so it has to agree with the loop.
    const float rowPitch = 19.0f * s + ImGui::GetStyle().ItemSpacing.y;
    char lowered[96], league[64];
    ImGuiListClipper clipper;
    // Just the rows in view are submitted, which keeps the cost independent of the 60 users in the
    // list.
    clipper.Begin(static_cast<int>(sc.onlineUsers.size()), rowPitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const OnlineUser& user = sc.onlineUsers[static_cast<std::size_t>(i)];
            ImGui::PushID(i);
            const float y = ImGui::GetCursorScreenPos().y;
            ImU32 colour = 0xFFD8E8F0;
            // The same conversion as in the chat: "#55AAFF" becomes 0xFFFFAA55, with red in the
            // lowest byte.
            if (user.nameColor.size() == 7) {
                const unsigned long v = std::strtoul(user.nameColor.c_str() + 1, nullptr, 16);
                colour = 0xFF000000u | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
            }
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            ImGui::TextUnformatted(user.name.data(), user.name.data() + user.name.size());
            ImGui::PopStyleColor();
            if (!user.leagueLabel.empty()) {
                ImGui::SameLine();
                ImGui::PushStyleColor(ImGuiCol_Text, 0xFF6080A0);
                const int n = std::snprintf(league, sizeof league, "(%s)", user.leagueLabel.c_str());
                ImGui::TextUnformatted(league, league + n);
                ImGui::PopStyleColor();
            }
            // Blocked names are stored in lower case, so the name is lowered in a stack buffer
            // before the lookup. "Gladiator 7" is found and gets the unblock label.
            std::snprintf(lowered, sizeof lowered, "%s", user.name.c_str());
            for (char* c = lowered; *c; ++c)
                if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
            const bool isBlocked = blocked.count(std::string(lowered)) != 0;
            // The id is the same in each row; the PushID above tells the buttons apart.
            b.button("##ub", ImVec2(content.x + childSize.x - 80.0f * s, y), ImVec2(72.0f * s, 16.0f * s),
                     isBlocked ? b.unblock : b.block, 3, true);
            // The button has moved the cursor, so it is set to 19 pixels below the row's start.
            // The empty item then adds ImGui's item spacing, which brings the next row to exactly
            // rowPitch below this one.
            ImGui::SetCursorScreenPos(ImVec2(content.x + 8.0f * s, y + 19.0f * s));
            ImGui::Dummy(ImVec2(1.0f, 0.0f));
            ImGui::PopID();
        }
    }
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    endWindow();
}

void bareBlockList(const Bare& b) {
    const float s = b.s;
    // Like the user list, but a little smaller.
    const ImVec2 size(std::min(b.display.x - 20.0f * s, 320.0f * s), std::min(b.display.y - 140.0f * s, 340.0f * s));
    const ImVec2 min((b.display.x - size.x) * 0.5f, (b.display.y - size.y) * 0.5f), max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginWindow("##blocklist", min, max, true);
    const ImVec2 origin = b.panel(dl, min, max, b.blockList, 24.0f * s);
    b.closeBox("##blockx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), 20.0f * s);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 8.0f * s, origin.y + 8.0f * s));
    const Face f10 = b.f(false, 10);
    pushFace(f10);
    // Keeps the current frame padding, unlike the chat's field, so the field is higher at the same
    // font size.
    pushFieldStyle(s, false);
    ImGui::SetNextItemWidth(size.x - 120.0f * s);
    // The buffer is a static member of the display state, which is why no screen is passed to this
    // function.
    ImGui::InputTextWithHint("##blockadd", b.namePh.c_str(), ArenaHudState::blockInput, sizeof ArenaHudState::blockInput,
                             ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    // Looks like button style 3 in its normal state, but goes through hit(): the label stays gold
    // under the mouse and the hand cursor is set.
    const auto listButton = [&](const char* id, ImVec2 pos, ImVec2 sz, std::string_view label) {
        hit(id, pos, sz);
        const ImVec2 m(pos.x + sz.x, pos.y + sz.y);
        vgrad(dl, pos, m, 0xFF10203D, 0xFF070F1D);
        dl->AddRect(pos, m, 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
        centred(dl, b.f(true, 10), pos, m, 0xFF00D7FF, label);
    };
    listButton("##blockaddbtn", ImVec2(max.x - 100.0f * s, origin.y + 8.0f * s), ImVec2(80.0f * s, 18.0f * s), b.block);
    char id[16];
    int index = 0;
    // A std::set is walked in sorted order: "gladiator 7", "spammer", "troll one". The list does
    // not scroll; names that would run into the lower margin are left out. At a scale of 1 there
    // is room for 13.
    for (const std::string& name : bench().app->session.blockedUsers) {
        const float y = origin.y + 34.0f * s + static_cast<float>(index) * 20.0f * s;
        if (y > max.y - 30.0f * s) break;
        shadow(dl, f10, ImVec2(origin.x + 10.0f * s, y + s), 0xFFD8E8F0, name);
        std::snprintf(id, sizeof id, "##unb%d", index);
        listButton(id, ImVec2(max.x - 100.0f * s, y), ImVec2(80.0f * s, 16.0f * s), b.unblock);
        ++index;
    }
    endWindow();
}

void bareSettings(const Bare& b, ArenaScreen& sc) {
    const float s = b.s;
    ClientConfig& config = bench().app->config;
    // 460 by 440 scaled pixels, centred. The rows below are placed at fixed distances from the
    // content corner, so adding one means moving those after it.
    const ImVec2 size(std::min(b.display.x - 20.0f * s, 460.0f * s), 440.0f * s);
    const ImVec2 min((b.display.x - size.x) * 0.5f, (b.display.y - size.y) * 0.5f), max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginWindow("##settings", min, max, true);
    const ImVec2 content = b.panel(dl, min, max, b.settings, 24.0f * s);
    // Three columns of equal width with gaps of 6. At a scale of 1 the content is 416 wide after
    // margins and gaps, so bw is about 138.7. A button's index gives its column by i % 3 and its
    // row by i / 3.
    const float cx = content.x, cy = content.y, ox = cx + 12.0f * s, bw = (max.x - cx - 36.0f * s) / 3.0f;
    const auto column = [&](int i) { return ox + static_cast<float>(i % 3) * (bw + 6.0f * s); };
    shadow(dl, b.f(true, 10), ImVec2(ox, cy + 10.0f * s), 0xFF99BBEE, b.gfx);
    static const char* const kPresetIds[6] = {"##gfxleg", "##gfxult", "##gfxhi", "##gfxmid", "##gfxlo", "##gfxvl"};
    // The selected preset is shown by style 3, dark with gold text, and the others by the grey
    // style 2.
    for (int i = 0; i < 6; ++i)
        b.button(kPresetIds[i], ImVec2(column(i), cy + 28.0f * s + 24.0f * s * static_cast<float>(i / 3)), ImVec2(bw, 20.0f * s),
                 b.presetLabels[i], i == b.presetSelected ? 3 : 2, true);
    const Face f9 = b.f(false, 9), f10b = b.f(true, 10), f8 = b.f(false, 8);
    shadow(dl, f9, ImVec2(ox, cy + 80.0f * s), 0xFFA8B8C4, b.nowPreset);
    char label[96];
    // Joins the label and the hidden id in a stack buffer and sets font and colours just around
    // the box. The three colours and the font are popped again before it returns.
    const auto checkbox = [&](const char* tail, const std::string& head, bool* value) {
        std::snprintf(label, sizeof label, "%s%s", head.c_str(), tail);
        pushFace(f9);
        ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
        ImGui::PushStyleColor(ImGuiCol_CheckMark, 0xFF00D7FF);
        ImGui::Checkbox(label, value);
        ImGui::PopStyleColor(3);
        ImGui::PopFont();
    };
    ImGui::SetCursorScreenPos(ImVec2(ox, cy + 100.0f * s));
    // Bound to the config itself, so the tick agrees with the setting that the top bar's FPS text
    // stands for.
    checkbox("##setfps", b.fps, &config.show_fps);
    shadow(dl, f10b, ImVec2(ox, cy + 122.0f * s), 0xFF99BBEE, "DLSS (VULKAN + RTX)");
    static const char* const kDlssIds[6] = {"##dlauto", "##dloff", "##dlq", "##dlb", "##dlp", "##dlaa"};
    const std::string_view dlssLabels[6] = {"AUTO", translateKey("arena.off"), "QUALITY", "BALANCED", "PERF", "DLAA"};
    for (int i = 0; i < 6; ++i)
        b.button(kDlssIds[i], ImVec2(column(i), cy + 138.0f * s + 22.0f * s * static_cast<float>(i / 3)), ImVec2(bw, 18.0f * s),
                 dlssLabels[i], i == b.dlssSelected ? 3 : 2, true);
    text(dl, f8, ImVec2(ox + 1.0f, cy + 186.0f * s + 1.0f), 0xFF000000, b.dlssStatus);
    text(dl, f8, ImVec2(ox, cy + 186.0f * s), 0xFFA8B8C4, b.dlssStatus);
    shadow(dl, f8, ImVec2(ox, cy + 198.0f * s), 0xFF7090A0, b.dlssPlugin);
    text(dl, f10b, ImVec2(ox + 1.0f, cy + 216.0f * s + 1.0f), 0xFF000000, b.floor);
    text(dl, f10b, ImVec2(ox, cy + 216.0f * s), 0xFF99BBEE, b.floor);
    // Measured because the label is aligned to the right and the slider takes the space between
    // the two labels.
    const float brightWidth = width(f9, b.bright);
    text(dl, f9, ImVec2(ox + 1.0f, cy + 236.0f * s + 1.0f), 0xFF000000, b.dark);
    text(dl, f9, ImVec2(ox, cy + 236.0f * s), 0xFF9BC8DC, b.dark);
    const ImVec2 brightAt(max.x - 18.0f * s - brightWidth, cy + 236.0f * s);
    text(dl, f9, ImVec2(brightAt.x + 1.0f, brightAt.y + 1.0f), 0xFF000000, b.bright);
    text(dl, f9, brightAt, 0xFF9BC8DC, b.bright);
    ImGui::SetCursorScreenPos(ImVec2(cx + 56.0f * s, cy + 234.0f * s));
    pushFace(f9);
    // The slider's width is what remains after both labels and their margins.
    ImGui::PushItemWidth(max.x - cx - 86.0f * s - brightWidth);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0xFF101D2B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0xFF101D2B);
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, 0xFF50A0C9);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, 0xFF00D7FF);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    // The slider works on a local whole percentage; 1.0 becomes 100. The value is not written
    // back, so the scene keeps its brightness. The empty format leaves the slider without a
    // number, and the line below shows it instead.
    int percent = static_cast<int>(std::lround(sc.floorBrightness * 100.0f));
    ImGui::SliderInt("##floorb", &percent, 50, 150, "");
    ImGui::PopStyleColor(6);
    ImGui::PopItemWidth();
    ImGui::PopFont();
    char pct[64];
    std::snprintf(pct, sizeof pct, "%s%d%%", b.floorPct.c_str(), percent);
    shadow(dl, f9, ImVec2(ox, cy + 254.0f * s), 0xFFA8B8C4, pct);
    text(dl, f10b, ImVec2(ox + 1.0f, cy + 276.0f * s + 1.0f), 0xFF000000, b.dustTitle);
    text(dl, f10b, ImVec2(ox, cy + 276.0f * s), 0xFF99BBEE, b.dustTitle);
    ImGui::SetCursorScreenPos(ImVec2(ox, cy + 292.0f * s));
    // The second check box for dustPermanent; the other is in the alloy window. Different windows
    // and different hidden ids keep the two apart.
    checkbox("##set", b.dustPerm, &sc.dustPermanent);
    b.button("##setclose", ImVec2((min.x + max.x) * 0.5f - 65.0f * s, max.y - 40.0f * s), ImVec2(130.0f * s, 24.0f * s), b.cancel,
             2, true);
    endWindow();
}

void bareLeave(const Bare& b, const ArenaScreen& sc) {
    const float s = b.s;
    // A window over the whole display darkens what has been drawn so far. It is raised to the
    // front first and the dialog after it, so the dialog itself stays bright.
    ImDrawList* dim = beginWindow("##leavedim", ImVec2(0.0f, 0.0f), b.display, true);
    dim->AddRectFilled(ImVec2(0.0f, 0.0f), b.display, 0x5A000000);
    endWindow();
    const float w = std::min(b.display.x - 20.0f * s, 520.0f * s), h = 300.0f * s;
    const float x0 = (b.display.x - w) * 0.5f, y0 = (b.display.y - h) * 0.5f, x1 = x0 + w, y1 = y0 + h;
    ImDrawList* dl = beginWindow("##leave", ImVec2(x0, y0), ImVec2(x1, y1), true);
    const ImVec2 content = b.panel(dl, ImVec2(x0, y0), ImVec2(x1, y1), b.leaveTitle, 26.0f * s);
    // The text column ends 108 scaled pixels before the inner edge, and the picture takes the
    // rest.
    const float cx = content.x, cy = content.y, p = 8.0f * s, right = x1 - p - 108.0f * s;
    const Face f10 = b.f(false, 10), f11 = b.f(false, 11), f9 = b.f(false, 9), f10b = b.f(true, 10);
    // The same width that bare() wrapped the intro for. The lines are aligned to the left, and the
    // block as a whole is centred by its widest line.
    const float introWidth = right - cx - 16.0f * s;
    const float left = cx + p + (introWidth - b.introBlockWidth) * 0.5f;
    for (std::size_t i = 0; i < b.introLines.size(); ++i)
        text(dl, f10, ImVec2(left, cy + p + f10.size * static_cast<float>(i)), 0xFF9BC8DC, b.introLines[i]);
    // Counts at least one line, so the rows below keep their distance when the intro is empty.
    const float introHeight = f10.size * static_cast<float>(std::max<std::size_t>(b.introLines.size(), 1));
    const float rowsTop = cy + p + introHeight + 8.0f * s, rowStep = 15.0f * s;
    // Seven rows 15 scaled pixels apart, with the label on the left and the value aligned to the
    // right edge of the column by its measured width.
    for (int i = 0; i < 7; ++i) {
        const float y = rowsTop + rowStep * static_cast<float>(i);
        shadow(dl, f11, ImVec2(cx + 14.0f * s, y), 0xFF9BC8DC, b.rows[i][0]);
        text(dl, f11, ImVec2(right - 10.0f * s - width(f11, b.rows[i][1]), y), 0xFFC0E0F0, b.rows[i][1]);
    }
    const float tipTop = rowsTop + rowStep * 7.0f + 4.0f * s;
    for (std::size_t i = 0; i < b.tipLines.size(); ++i)
        text(dl, f9, ImVec2(cx + 14.0f * s, tipTop + f9.size * static_cast<float>(i)), 0xFFA8B8C4, b.tipLines[i]);
    const float pictureBottom = y1 - 52.0f * s, inset = 4.0f * s;
    dl->AddLine(ImVec2(right, cy + 6.0f * s), ImVec2(right, pictureBottom), 0x5A14698B, 1.0f);
    // Fits the 96 x 160 picture between the dividing line and the dialog's right edge, with a
    // small inset on each side.
    contain(dl, b.pics.leave, ImVec2(right + inset, cy + 6.0f * s + inset), ImVec2(x1 - p - inset, pictureBottom - inset));
    const ImVec2 barMin(cx, y1 - 48.0f * s), barMax(x1 - p, y1 - p);
    dl->AddRectFilled(barMin, barMax, 0xFF04043A);
    const float gap = 6.0f * s;
    const ImVec2 boxMin(barMin.x + gap, barMin.y + gap), boxMax(barMax.x - 150.0f * s, barMax.y - gap);
    dl->AddRectFilled(boxMin, boxMax, 0xFF02022A);
    char number[24];
    // Whole seconds left, rounded up, so the display reaches 0 just when the time is over: 7.4
    // gives 8. Past the end it stays at 0.
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(std::max(std::ceil(sc.leaveAt - kNow), 0.0)));
    const float beforeWidth = width(f10, b.discIn), afterWidth = width(f10, b.discSec), numberWidth = width(f10b, number);
    // The countdown is made of three texts in two fonts. Their widths are added first so that the
    // line is centred as a whole, and each part then starts where the one before it ends.
    const float x = boxMin.x + (boxMax.x - boxMin.x - (beforeWidth + numberWidth + afterWidth)) * 0.5f;
    const float y = boxMin.y + (boxMax.y - boxMin.y - f10.size) * 0.5f;
    shadow(dl, f10, ImVec2(x, y), 0xFF9BC8DC, b.discIn);
    text(dl, f10b, ImVec2(x + beforeWidth + 1.0f, y + 1.0f), 0xFF000000, number);
    text(dl, f10b, ImVec2(x + beforeWidth, y), 0xFFFFFFFF, number);
    const float afterX = x + beforeWidth + numberWidth;
    text(dl, f10, ImVec2(afterX + 1.0f, y + 1.0f), 0xFF000000, b.discSec);
    text(dl, f10, ImVec2(afterX, y), 0xFF9BC8DC, b.discSec);
    b.button("##leavebtn", ImVec2(barMax.x - gap - 130.0f * s, barMin.y + gap), ImVec2(130.0f * s, barMax.y - barMin.y - 2.0f * gap),
             b.fight, 2, true);
    endWindow();
}

void bareLevelUp(const Bare& b, ImDrawList* fg) {
    const float s = b.s;
    // Written for the scene's level 10. The text goes to the foreground list and therefore lies
    // over the windows, the darkened background included.
    const Face f{b.verdanaBold, 32.0f * s};
    const char* t = "LevelUp: 10";
    const ImVec2 size = measure(f, t);
    const ImVec2 p((b.display.x - size.x) * 0.5f, 0.38f * b.display.y - size.y * 0.5f);
    // The glow colour with an alpha of 40 out of 255. A single copy is faint; the copies overlap
    // and add up near the letters.
    const ImU32 glow = (0x00AAFFu & 0x00FFFFFFu) | (40u << 24);
    // Three rings of 6, 4 and 2 scaled pixels with eight copies each, 45 degrees apart, make 24
    // copies. With the shadow and the text itself, the line is drawn 26 times.
    for (const float n : {6.0f, 4.0f, 2.0f})
        for (int i = 0; i < 8; ++i) {
            const float angle = static_cast<float>(i) * IM_PI / 4.0f;
            text(fg, f, ImVec2(p.x + std::cos(angle) * n * s, p.y + std::sin(angle) * n * s), glow, t);
        }
    text(fg, f, ImVec2(p.x + 2.0f * s, p.y + 2.0f * s), 0xFF000000, t);
    text(fg, f, p, 0xFF00D7FF, t);
}

// The order of the calls is part of the result: each dialog raises itself to the front, so the
// later ones cover the earlier ones and the leave dialog ends on top.
void bareHud(Bare& b, ArenaScreen& sc) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(b.display);
    ImGui::Begin("##arena-fx", nullptr, kPassiveFlags);
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    // Both windows are sent to the back, the scene last, so the name plates lie lowest, the
    // floating texts above them and the panels over both. The lookup returns null as long as no
    // window of that name has been opened.
    if (ImGuiWindow* scene = ImGui::FindWindowByName("##arena-scene")) ImGui::BringWindowToDisplayBack(scene);
    bareFloatingTexts(b, ImGui::GetWindowDrawList(), sc);
    ImGui::End();
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    bareTopBar(b, sc);
    bareSidePanel(b, sc);
    bareNameTag(b, sc);
    bareChat(b, sc);
    bareOrb(b, sc);
    bareBottomBar(b, sc);
    bareNotice(b);
    bareAlloy(b, sc);
    bareVendor(b, sc);
    bareArenaList(b, sc);
    bareUsers(b, sc);
    bareBlockList(b);
    bareSettings(b, sc);
    bareLeave(b, sc);
    bareLevelUp(b, fg);
}

// Has the same shape as oursFrame and opens windows with the same names, so ImGui keeps one set of
// window states (such as scroll positions) for both.
void bareFrame(Bare& b, ArenaScreen& sc) {
    ImGui::NewFrame();
    beginSceneWindow();
    barePlates(b, ImGui::GetWindowDrawList(), sc);
    endSceneWindow();
    bareHud(b, sc);
    ImGui::Render();
}

// ---- The check and the benchmarks

struct Counts {
    // Totals of one rendered frame, and the figures for each draw list so that a difference can be
    // traced to a window.
    int commands = 0, vertices = 0, indices = 0;
    std::map<std::string, std::pair<int, int>> lists;  // by owner: commands, vertices
};

// Reads the draw data of the frame rendered last, so it has to be called after Render and before
// the next NewFrame.
Counts counts() {
    Counts c;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        c.commands += list->CmdBuffer.Size;
        std::string owner = list->_OwnerName != nullptr ? list->_OwnerName : "?";
        // Adds up, since several draw lists can have the same owner name. Lists without a name are
        // gathered under "?".
        auto& entry = c.lists[owner];
        entry.first += list->CmdBuffer.Size;
        entry.second += list->VtxBuffer.Size;
    }
    c.vertices = data->TotalVtxCount;
    c.indices = data->TotalIdxCount;
    return c;
}

// Both frames drawn a few times (windows and their scroll settle), then their counts.
const std::string& countsDiffer() {
    // Worked out once and kept, so the second benchmark reuses the first one's result. An empty
    // text means that the frames agree.
    static const std::string differ = [] {
        ArenaScreen& sc = *bench().screen;
        const UiFonts& fonts = uiFonts();
        // Stops before any text is measured here, because measure() and pushFace() use the font
        // pointers without a check.
        if (!fonts.verdana || !fonts.verdanaBold || !fonts.title || !fonts.small) return std::string("a HUD font is missing");
        Bare& b = bare();
        for (int i = 0; i < 3; ++i) oursFrame(sc);
        const Counts o = counts();
        for (int i = 0; i < 3; ++i) bareFrame(b, sc);
        const Counts r = counts();
        // Commands and vertices decide; indices are reported as a counter but not compared.
        if (o.commands == r.commands && o.vertices == r.vertices) return std::string();
        std::string out = "the frames differ: commands " + std::to_string(o.commands) + " (ours) vs " +
                          std::to_string(r.commands) + " (bare), vertices " + std::to_string(o.vertices) + " vs " +
                          std::to_string(r.vertices) + ";";
        // Starts with our windows and adds the names that occur just in the bare frame; emplace
        // leaves existing entries alone. A window missing on one side is then reported as 0/0
        // there.
        std::map<std::string, std::pair<int, int>> all = o.lists;
        for (const auto& [name, v] : r.lists) all.emplace(name, std::pair<int, int>{0, 0});
        for (const auto& [name, v] : all) {
            const auto ours = o.lists.count(name) ? o.lists.at(name) : std::pair<int, int>{0, 0};
            const auto theirs = r.lists.count(name) ? r.lists.at(name) : std::pair<int, int>{0, 0};
            if (ours != theirs)
                out += " " + name + " " + std::to_string(ours.first) + "/" + std::to_string(ours.second) + " vs " +
                       std::to_string(theirs.first) + "/" + std::to_string(theirs.second) + ";";
        }
        return out;
    }();
    return differ;
}

// Runs one kind of frame under the timer. When the two kinds do not match, it skips with the
// stored message, so no figure is given.
template <class Frame>
void runFrames(benchmark::State& state, Frame&& frame) {
    if (const std::string& differ = countsDiffer(); !differ.empty()) {
        state.SkipWithError(differ.c_str());
        return;
    }
    // The frames drawn before may have been of the other kind, so a few untimed ones let the
    // window states and buffers settle for this kind.
    for (int i = 0; i < 3; ++i) frame();
    // The counter keeps running, so the difference between two readings is what the timed frames
    // allocated.
    const unsigned long long before = tlAllocations;
    for (auto _ : state) frame();
    const unsigned long long allocations = tlAllocations - before;
    // Taken from the last timed frame; the clock stands still, so it can speak for the others.
    const Counts c = counts();
    state.counters["vertices"] = c.vertices;
    state.counters["indices"] = c.indices;
    state.counters["commands"] = c.commands;
    // The divisor is at least 1, which avoids a division by zero.
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Used for the "_min" row over the repetitions. The list must not be empty, because the result of
// min_element is read directly.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_HudFrame(benchmark::State& state) {
    ArenaScreen& sc = *bench().screen;
    runFrames(state, [&] { oursFrame(sc); });
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_BareHudFrame(benchmark::State& state) {
    ArenaScreen& sc = *bench().screen;
    // Fetched here so that the one-off preparation lies outside the timed loop.
    Bare& b = bare();
    runFrames(state, [&] { bareFrame(b, sc); });
}
BENCHMARK(BM_BareHudFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// Where our frame's heap allocations come from: the same frame with each of
// drawHud's windows called on its own (in drawHud's order) and the main
// thread's allocations counted around each, per frame after three settling
// frames. A window drawHud gains must be added here too; "total" should equal
// BM_HudFrame's allocs_per_frame.
void BM_HudFrameAllocationsByWindow(benchmark::State& state) {
    ArenaScreen& s = *bench().screen;
    // Registers the pictures, which the other two benchmarks get through bare(). Without them this
    // frame would not draw the same textures.
    pictures();
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    std::vector<std::pair<const char*, unsigned long long>> per;
    bool counting = false;
    const auto frame = [&] {
        std::size_t slot = 0;
        // Runs one part of the frame and adds its allocations to that part's entry. Entries are
        // matched by the position of the call, not by name, so the calls have to come in the same
        // order in each frame. Until counting is set, the parts just run.
        const auto count = [&](const char* name, auto&& draw) {
            const unsigned long long before = tlAllocations;
            draw();
            if (!counting) return;
            if (slot == per.size()) per.emplace_back(name, 0);
            per[slot++].second += tlAllocations - before;
        };
        ImGui::NewFrame();
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        beginSceneWindow();
        count("plates", [&] { s.drawNameplates(ImGui::GetWindowDrawList()); });
        endSceneWindow();
        // Stands for what drawHud does before its first panel: setting the language and opening
        // the window for the floating texts. That window stays open for the next part and is
        // closed by the End after it.
        count("root", [&] {
            setLanguage(bench().app->config.language);
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(d);
            ImGui::Begin("##arena-fx", nullptr, kPassiveFlags);
            ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
        });
        count("floating_texts", [&] { s.drawFloatingTexts(ImGui::GetWindowDrawList()); });
        ImGui::End();
        count("top_bar", [&] { s.drawTopBar(fg, d); });
        count("side_panel", [&] { s.drawSidePanel(fg, d); });
        count("name_tag", [&] { s.drawNameTag(fg, d); });
        count("chat", [&] { s.drawChat(fg, d); });
        count("orb", [&] { s.drawSkillOrb(fg, d); });
        count("bottom_bar", [&] { s.drawBottomBar(fg, d); });
        count("notice", [&] { s.drawNotices(fg, d); });
        count("alloy", [&] { s.drawAlloyWindow(fg, d); });
        count("vendor", [&] { s.drawVendor(fg, d); });
        count("arena_list", [&] { s.drawArenaList(d); });
        count("users", [&] { s.drawUsers(fg, d); });
        count("block_list", [&] { s.drawBlockList(fg, d); });
        count("settings", [&] { s.drawSettings(fg, d); });
        count("leave", [&] { s.drawLeaveDialog(fg, d); });
        count("level_up", [&] { s.drawLevelUp(fg, d); });
        ImGui::Render();
    };
    // Three frames settle the windows before the counting starts, so allocations made when a
    // window first appears are left out.
    for (int i = 0; i < 3; ++i) frame();
    counting = true;
    for (auto _ : state) frame();
    // Turns the sums into averages per frame; the total is the sum of the parts, without what
    // NewFrame, Render and the scene window allocate.
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    unsigned long long total = 0;
    for (const auto& [name, allocations] : per) {
        state.counters[name] = static_cast<double>(allocations) / frames;
        total += allocations;
    }
    state.counters["total"] = static_cast<double>(total) / frames;
}
// A fixed number of frames, because this benchmark is read for its counters and not for its time.
BENCHMARK(BM_HudFrameAllocationsByWindow)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
