#pragma once
// Page 2 of the main frame: the market. The merchant with its item categories
// and the gladiators for sale, the auction house, and the player's depot with
// the nine-slot item belt. One request at a time: a page load or a form action,
// after whose answer the page reloads and the camp is told to refetch.
//
// Object, requests, replies, buy flow and dialog: MarketPage.cpp. The frame
// (header, tabs, banner, category bar): MarketFrame.cpp. Shop rows and the
// gladiator grid: MarketShop.cpp. Auction house: MarketAuction.cpp. Depot and
// belt: MarketDepot.cpp.
//
// Members are public so that tests can look at the flow; only the page writes them.

#include "frontend/Requests.h"
#include "services/Http.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class App;
namespace market {
class FramePicture;
}

using MarketFields = std::vector<std::pair<std::string, std::string>>;

// A row's stars: "★" for each lit, "☆" for the rest; count and lit held to 0..10.
std::string starsText(const nlohmann::json& item);
// "1.234 Silber" or "5 Gold", and "  statt " with the undiscounted price when it is higher.
std::string marketPriceText(const nlohmann::json& item);
// The ability text as a card shows it: whole up to 110 bytes, else cut at the
// last whole character within 107 bytes and "..." appended.
std::string shortAbilityText(const std::string& text);
// A typed amount for the depot's purchase: read as std::stoi reads it, held to
// 1..10000, 1 when no number is there.
int32_t depotBuyAmount(const std::string& text);
// A typed bid: read as std::stoi reads it, 0 when no number is there.
int32_t typedBid(const std::string& text);

class MarketPage {
public:
    explicit MarketPage(App& application);
    ~MarketPage();
    MarketPage(const MarketPage&) = delete;
    MarketPage& operator=(const MarketPage&) = delete;

    // Mode and category come from the target's query.
    void open(const std::string& target);
    // The current view's GET, unless a request is in flight.
    void load();
    // A form POST, unless a request is in flight (then the fields are dropped).
    void postAction(const MarketFields& fields);
    // Applies a finished request without waiting.
    void poll();
    // Taken by value: a reply handed over as a temporary is moved in, not copied.
    void parsePage(nlohmann::json reply);
    void onActionReply(const HttpResponse& response);
    void buyItem(int32_t itemId, int32_t amount, const std::string& confirmKind, const std::string& title,
                 const std::string& text);
    void drawModal();
    // Whether a market action changed the camp's data since the last call; clears it.
    bool takeCampStale();
    // The bid field of one auction, made with the minimum bid on first use.
    std::string& bidText(int32_t auctionId, int32_t minBid);
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

    void drawShop(ImDrawList* dl, ImVec2 origin, float width);
    void drawGladiators(ImDrawList* dl, ImVec2 origin, float width);
    void drawAuction(ImDrawList* dl, ImVec2 origin, float width);
    void drawDepot(ImDrawList* dl, ImVec2 origin, float width);

    // The page address of the current mode, category and history flag.
    std::string pageUrl() const;
    std::string actionUrl() const;
    // Whether an inventory id stands in the current depot or on the belt.
    bool knownInventoryId(int32_t inventoryId) const;

    App* app;
    std::string category = "items";
    bool auctionMode = false;
    bool showHistory = false;
    bool loaded = false;
    bool campStale = false;
    bool actionPosted = false;
    std::string error;
    std::string status;
    bool statusIsError = false;
    nlohmann::json page = nlohmann::json::object();
    RequestSlot pending;
    bool pendingIsAction = false;
    uint64_t pageMoneyTicket = 0;  // the money order's ticket of the last page load sent
    int selectedDepotIndex = -1;
    std::string buyAmountText = "1";
    std::map<int, std::string> bidTexts;
    int recipeIndex = 0;
    std::string auctionStartPrice;
    bool startAuctionOpen = false;
    bool confirmOpen = false;
    std::string confirmTitle;
    std::string confirmText;
    std::string confirmField;
    MarketFields confirmFields;
    bool confirmIsGate = false;

    // Nested deeper than this, a reply counts as no JSON.
    static constexpr std::size_t kMaxReplyDepth = 256;

private:
    // What the page load in flight asked for, so a reply for another view is followed by the current one.
    struct View {
        bool auction = false;
        bool history = false;
        std::string category;
        bool operator==(const View&) const = default;
    };
    View currentView() const { return View{auctionMode, showHistory, category}; }
    View requestedView;

    void drawShopRow(ImDrawList* dl, const nlohmann::json& item, int index, ImVec2 at, const market::FramePicture& rowPicture,
                     const market::FramePicture& slotPicture);
    // One card of the gladiator grid, c wide, with its top left corner at `at`.
    void drawGladiatorCard(ImDrawList* dl, const nlohmann::json& card, size_t i, ImVec2 at, float c, const std::string& priceText,
                           bool affordable);
    void drawAuctionRow(ImDrawList* dl, const nlohmann::json& auction, int index, ImVec2 at, const market::FramePicture& rowPicture,
                        const market::FramePicture& slotPicture);
    void drawDepotSlot(ImDrawList* dl, int index, const market::FramePicture& slotPicture);
    void drawModeTab(ImDrawList* dl, float tx, float ty, const char* id, const char* icon, const char* label, bool selected,
                     bool auction);
    void drawStartAuctionDialog();
};
