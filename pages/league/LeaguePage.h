#pragma once
// Page 1 of the main frame: the fighting places ("Kampfplätze") of four views
// (gladiator leagues, clan leagues, missions, tournament) as cards that lead
// into an arena through the loading screen, and the mercenary view ("Söldner")
// with its contracts. The page keeps one request at a time: the view's GET or
// a form action of the mercenary panel, after whose answer the view reloads.
//
// Requests, replies, tabs and cards: LeaguePage.cpp. The mercenary panel:
// LeagueMercenaries.cpp. The contract box: LeagueContract.cpp. What the three
// share: LeagueDraw.h.
//
// Members are public so that tests can look at the flow; only the page writes them.

#include "frontend/Requests.h"
#include "services/Http.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class App;

// The value of `key` in a navigation target: the first "key=" standing at the
// start or right after "&" or "?" (an occurrence inside another name, as in
// "review=", is skipped), up to the next "&" or the end. Not decoded; "" when none.
std::string urlParamValue(const std::string& target, const std::string& key);

// Whether an entry of the reply's `chars` has this id (an entry without one counts as 0).
bool hasMercChar(const nlohmann::json& reply, int32_t id);

class LeaguePage {
public:
    // Where the mercenary panel draws: its list, left edge, current top and width.
    struct MercCanvas {
        ImDrawList* dl;
        float x;
        float y;
        float w;
    };

    explicit LeaguePage(App& application);
    ~LeaguePage();
    LeaguePage(const LeaguePage&) = delete;
    LeaguePage& operator=(const LeaguePage&) = delete;

    // Takes the view from the target ("page=soeldner", else its "view=") and
    // loads it unless that view's reply is already there.
    void open(const std::string& target);
    // The current view's GET, unless a request is in flight.
    void load();
    // A form POST to the mercenary endpoint, unless a request is in flight (then it is dropped).
    void postAction(const FormFields& fields);
    // Applies a finished request without waiting.
    void poll();
    // Applies a page reply: accepted only when it is an object whose `ok` is true.
    void parseResponse(const nlohmann::json& pageReply);
    // Polls, draws at origin (screen pixels) over width and returns the height used.
    float draw(ImVec2 origin, float width);
    // The mercenary view from `top`; returns the panel's bottom y.
    float drawMercenaries(ImDrawList* dl, ImVec2 origin, float top, float width);
    // One contract box at the canvas's y, which moves below it; claim: a finished contract.
    void drawContract(MercCanvas& c, const char* title, const nlohmann::json& contract, bool claim);

    App& app;
    std::string view = "gladiator";
    nlohmann::json reply;  // the last accepted reply, whatever its view; all drawing reads it
    RequestSlot request;   // the one request in flight: a GET or a form action
    bool actionPosted = false;
    std::string error;
    std::string info;
    bool loaded = false;  // a reply was accepted since the last change of tab
    // The mercenary form; kept across reloads and tab changes.
    int32_t charId = 0;
    int32_t rewardCharId = 0;  // 0: the chosen gladiator gets the loot
    int32_t arenaId = 0;
    std::string contractType = "crates";
    std::string lootType = "silver";
    std::string hours = "1";  // as typed; the server judges it
    bool cancelConfirm = false;
    bool historyOpen = false;
    double loadedAt = 0.0;  // UI clock when the last GET was sent

    // Replies nested deeper than this are taken as replies that are no JSON.
    static constexpr std::size_t kMaxReplyDepth = 256;

private:
    // A card's texts as drawn, made once per reply, language and asset root,
    // so that a frame reads no JSON and translates nothing.
    struct CardText {
        bool active = false;
        bool playable = false;
        std::string image;   // local path, "" for none
        std::string level;
        std::string name;
        std::string footer;
        std::string label;   // the live button's, or the grey box's
        std::vector<std::string> desc;  // "- " and the line
    };
    const std::vector<CardText>& cardTexts();
    // A history row's seven cells as drawn and its status colour, made like the cards' texts.
    struct HistoryRow {
        std::string cells[7];
        uint32_t statusColour = 0;
    };
    const std::vector<HistoryRow>& historyRows();

    void acceptReply(nlohmann::json&& pageReply);
    void reconcileMercenaries();
    void drawTabs(ImDrawList* dl, ImVec2 origin, float width);
    float drawCardViews(ImDrawList* dl, ImVec2 origin, float top, float width);
    void drawCard(const CardText& card, size_t index);
    void drawGladiatorGrid(MercCanvas& c, const nlohmann::json& chars, const nlohmann::json*& chosen);
    void drawTraining(MercCanvas& c, const nlohmann::json& chosen);
    void drawSendOutForm(MercCanvas& c, const nlohmann::json& chars, const nlohmann::json& chosen,
                         const nlohmann::json& budget);
    void drawHistory(MercCanvas& c);

    uint64_t replyGeneration = 0;  // counts accepted replies
    std::vector<CardText> cardCache;
    uint64_t cardCacheGeneration = ~uint64_t{0};
    const char* cardCacheLanguage = nullptr;
    std::string cardCacheRoot;
    const App* cardCacheApp = nullptr;  // the kit's App, which maps picture paths
    std::vector<HistoryRow> historyCache;
    uint64_t historyCacheGeneration = ~uint64_t{0};
    const char* historyCacheLanguage = nullptr;
};
