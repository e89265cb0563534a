#pragma once
// Page 4 of the main frame ("katakomben", "profil"): the profile and clan hub.
// Profile search and panel, account settings, portrait, battle logs and the
// battle report, clans with their management, treasury, SP donation, founding
// and the clan reinforcements. Everything is German and drawn as it stands.
//
// Two request slots: the page slot (snapshot GET, the form actions, the SP
// donation of the clan level) and the reinforcement slot (list and donation).
//
// Requests and replies: CatacombsPage.cpp. Frame, status line, search and
// profile panel: CatacombsLayout.cpp. Settings and portrait:
// CatacombsAccount.cpp. Battle logs and report: CatacombsBattles.cpp. Clan
// choice, tabs, members, management: CatacombsClan.cpp. Clan overview, own
// clan and founding: CatacombsClanOverview.cpp. Reinforcements:
// CatacombsReinforce.cpp. What they share: CatacombsDraw.h.
//
// Members are public so that tests can look at the flow; only the page writes them.

#include "frontend/Requests.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class App;

// The lenient amount reading of the reinforcement fields: keeps digits, "-"
// and "." ("," turned into "."), then the longest number at the start; nothing
// readable, or a value out of a double's range, gives 0. Never throws.
double parseAmount(const std::string& text);

class CatacombsPage {
public:
    explicit CatacombsPage(App& application);
    // Waits for a request still running, so no task outlives the page.
    ~CatacombsPage();
    CatacombsPage(const CatacombsPage&) = delete;
    CatacombsPage& operator=(const CatacombsPage&) = delete;

    // The main frame's navigation: loads unless loaded or a page request is out.
    void open();
    // The snapshot GET of the current view and searches, unless a page request is out.
    void load();
    // A form action to the page address in force, unless a page request is out (then dropped).
    void postAction(const std::vector<std::pair<std::string, std::string>>& fields);
    // The clan level's SP donation on the page slot; amounts below 1 send nothing.
    void donateSp(int32_t amount);
    // Applies a finished page request without waiting.
    void onResponse();
    // The reinforcement list GET, unless a reinforcement request is out.
    void loadReinforcements();
    // The donation of the key's typed gold and SP, unless a request is out or the key is empty.
    void donateReinforcement(const std::string& key);
    // Applies a finished reinforcement request without waiting.
    void onReinforceResponse();
    // Applies replies, draws at origin over width and returns the height used.
    float draw(ImVec2 origin, float width);
    // The reinforcement panel at (x, y), width wide; returns the y below it.
    float drawReinforcements(ImDrawList* dl, float x, float y, float width);

    // The snapshot address of the current view and searches.
    std::string pageUrl() const;

    App* app;
    nlohmann::json snapshot;
    RequestSlot pageRequest;
    RequestSlot reinforceRequest;
    nlohmann::json reinforcements;
    std::unordered_map<std::string, std::string> reinforceGold;
    std::unordered_map<std::string, std::string> reinforceSp;
    bool actionPending = false;
    bool spDonationPending = false;
    std::string errorText;
    std::string statusText;
    bool statusOk = false;
    bool loaded = false;
    std::string view = "overview";
    int32_t selectedClanId = 0;
    std::string profileText;
    std::string silverDonation;
    std::string payoutAmount;
    int32_t payoutUserId = 0;
    std::string clanInfoText;
    std::string applicationText;
    std::string newClanName;
    std::string newClanTag;
    std::string clanWebsite;
    std::string clanDescription;
    std::string clanTax;
    std::string spDonation;
    std::string oldPassword;
    std::string newPassword;
    std::string confirmPassword;
    std::string newEmail;
    std::string totpCode;
    std::string newUsername;
    std::string searchName;
    std::string searchLetter;
    int32_t openBattle = -1;
    bool renameOpen = false;
    bool leaveConfirm = false;

    // A failed first load is tried again after retryWait seconds of the UI clock,
    // doubling up to kMaxRetryWait; an accepted reply resets it, a navigation
    // tries at once.
    double retryWait = kFirstRetryWait;
    double retryAt = 0.0;
    static constexpr double kFirstRetryWait = 2.0;
    static constexpr double kMaxRetryWait = 30.0;

    // Replies nested deeper than this are taken as replies that are no JSON.
    static constexpr std::size_t kMaxReplyDepth = 256;

    // Counts accepted page replies and reinforcement replies: the drawn texts are made once per reply.
    uint64_t snapshotGeneration = 0;
    uint64_t reinforceGeneration = 0;

private:
    // The shared drawing cursor of one frame.
    struct Canvas {
        ImDrawList* dl = nullptr;
        float x = 0, y = 0, w = 0;
        float cx = 0, cy = 0, cw = 0;  // content area of the profile panel
    };

    void applyAccepted(nlohmann::json&& reply, bool answersAction);
    void noteFailedLoad(bool answersAction);

    // Layout (CatacombsLayout.cpp)
    void drawStatusLine(Canvas& c);
    void drawSearchBar(Canvas& c);
    void drawProfilePanel(Canvas& c, float panelHeight);
    void drawProfileText(Canvas& c, float panelTop, float panelHeight);
    void drawStats(Canvas& c, float panelTop, float panelHeight, float sx);
    bool viewButton(Canvas& c, const char* id, const char* label, float top, const char* target);
    void drawFramedBox(Canvas& c, float left, float top, float boxWidth, float boxHeight, uint32_t border);
    void drawSectionHeader(Canvas& c, const std::string& text);
    void drawSubHeader(Canvas& c, const char* text);
    void inputRow(Canvas& c, const char* id, std::string& buffer, float fieldWidth, bool masked);
    // The label (with its blank) and the value, right-aligned 14 units from the page edge.
    void drawStatRow(Canvas& c, float& rowY, const std::string& head, const std::string& value);
    // Account (CatacombsAccount.cpp)
    void drawSettings(Canvas& c);
    void drawPortraits(Canvas& c);
    // Battles (CatacombsBattles.cpp)
    void drawBattleList(Canvas& c, float panelTop, float panelHeight);
    void drawBattleReport();
    void drawReportLine(ImDrawList* dl, float left, float& lineY, const std::string& text, uint32_t colour);
    // Clan (CatacombsClan.cpp)
    void drawClanSection(Canvas& c);
    void drawClanChoice(Canvas& c);
    void drawTabs(Canvas& c);
    void drawMembers(Canvas& c);
    void drawManage(Canvas& c);
    void drawReinforceView(Canvas& c);
    // Overview (CatacombsClanOverview.cpp)
    void drawOverview(Canvas& c);
    float drawOverviewLeft(Canvas& c);
    float drawOwnClan(Canvas& c);
    float drawFounding(Canvas& c);

    // Texts made once per accepted reply.
    struct ReportLine {
        std::string text;
        uint32_t colour;
        float gapAfter;  // units below the line before the next one
        bool rowEnd;     // the last line of one log row
    };
    struct DrawnCache {
        uint64_t generation = ~uint64_t{0};
        std::vector<std::string> history;  // "when  text"
        struct WallEntry {
            std::string head;  // "when  username"
            std::string text;
            int32_t id;
            bool canDelete;
        };
        std::vector<WallEntry> wall;
        struct MemberRow {
            std::string text;
            int32_t clanId;
            int32_t userId;
            bool owner;
        };
        std::vector<MemberRow> members;
        int openBattle = -2;
        std::vector<ReportLine> report;  // the open session's rows
        std::vector<std::string> totals;
        std::vector<std::pair<std::string, std::string>> stats;  // label + " ", value
    };
    const DrawnCache& drawnCache();
    DrawnCache cache_;
};
