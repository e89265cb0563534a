#pragma once
// The bank ("BANK"): the player's gold, silver and memberships (BALANCE), and
// the exchange of gold for silver, gift codes, the name colour and the packs
// paid in the browser (BANKING). Everything shown comes from one snapshot of
// the back end's bank page; every action posts to the same address and an
// accepted reply replaces the snapshot. A checkout asks a payment endpoint at
// the site root for an address and opens it in the browser: https only, never
// through a shell.
//
// State, requests, replies and the checkout: BankPage.cpp. Drawing: BankDraw.cpp.
//
// Members are public so that tests can look at the flow; only the page writes them.

#include "frontend/Requests.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class App;

// The site root the checkout endpoints lie under: the API base without its
// trailing "public/api/" (cut at the first "/public/api/"), else the API base.
std::string checkoutBaseUrl(const std::string& apiBase);

// The gold amount as the exchange reads it: leading blanks skipped, the longest
// decimal prefix; 0 when nothing can be read, on overflow and for inf or nan.
double bankGoldAmount(const std::string& text);

class BankPage {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit BankPage(App& application);
    ~BankPage();
    BankPage(const BankPage&) = delete;
    BankPage& operator=(const BankPage&) = delete;

    // On navigation: loads the snapshot unless one was accepted or a request is out.
    void open();
    // Applies a finished reply, loads when needed, draws at origin (screen
    // coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

    // No fields: the snapshot GET; else an action POST of the fields and
    // client_snapshot=1. Nothing while a request is out.
    void request(const Fields& fields);
    // Takes and applies a finished reply without waiting.
    void onResponse();
    // Asks the endpoint (a path under the site root) for a checkout address of
    // the pack. Nothing while a request is out or for an id below 1.
    void startCheckout(const std::string& endpoint, int32_t packId);
    // Whether an exchange or gift code was accepted since the last call; clears
    // it. The main frame then reloads the camp, whose reply the header shows.
    bool takeCampStale();

    App& app;
    nlohmann::json snapshot;  // the last accepted reply
    RequestSlot pending;      // snapshot, action or checkout: one at a time
    bool checkoutPending = false;
    bool moneyActionPending = false;  // the request out is an exchange or a gift code
    uint64_t moneyTicket = 0;         // the money order's ticket of the request out
    bool campStale = false;
    std::string errorText;
    std::string messageText;
    bool messageOk = false;
    bool loaded = false;  // a snapshot was accepted; never reset
    bool showBalance = false;
    std::string selectedSection;
    std::string goldAmountText = "1";
    std::string giftCodeText;
    std::string nameColorText = "#ffffff";
    bool consentGiven = false;

    // A failed load waits before the next one, on the ImGui clock: 2 s after
    // its reply, doubling up to 30 s; an accepted snapshot starts again at 2 s.
    static constexpr double kFirstRetryDelay = 2.0;
    static constexpr double kLongestRetryDelay = 30.0;
    double retryDelay = kFirstRetryDelay;
    double nextLoadAt = 0.0;  // ImGui time before which no load starts on its own

private:
    void drawTabCell(ImDrawList* dl, const char* id, const char* label, ImVec2 min, bool active, bool toBalance);
    void drawBalanceCard(ImDrawList* dl, ImVec2 min, float width, const char* label, const std::string& value,
                         const std::string& subLine, bool highlighted);
    void drawBalance(ImDrawList* dl, float x, float& y, float width, const nlohmann::json& balance);
    void drawBanking(ImDrawList* dl, float x, float& y, float width, const nlohmann::json* balance);
    void drawPackList(ImDrawList* dl, float x, float& y, float width, const char* listKey, const char* endpoint,
                      const std::string& unit);
    void drawPackCard(ImDrawList* dl, const nlohmann::json& pack, float cx, float y, const char* endpoint, const std::string& unit,
                      bool days, bool idle);
    void drawNameColour(ImDrawList* dl, float x, float& y, float width);
};
