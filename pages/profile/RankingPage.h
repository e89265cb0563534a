#pragma once
// The ranking ("RANGLISTE"): one ranking type at a time, as a window of places
// from a start rank, optionally narrowed to a player name and (outside the clan
// ranking) to a gladiator type. The server computes the ranking, its labels and
// type lists; the page keeps the query, asks for it and draws a filter bar, a
// title bar with paging and up to 57 places in three columns.
//
// Query, address and reply: RankingPage.cpp. Drawing: RankingDraw.cpp.
//
// Members are public so that tests can look at the flow; only the page writes them.

#include "frontend/Requests.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class App;

class RankingPage {
public:
    explicit RankingPage(App& application);
    ~RankingPage();
    RankingPage(const RankingPage&) = delete;
    RankingPage& operator=(const RankingPage&) = delete;

    // On navigation: unless a request is out, shows the loading text and loads.
    void open();
    // Sends the query, unless a request is out.
    void load();
    // Takes and applies a finished request without waiting.
    void onResponse();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

    // The address the query goes to (what load sends, after it has read the start text).
    std::string requestUrl() const;
    // Whoever replaces `snapshot` other than through a reply calls this, so
    // what is looked up in it once per reply is looked up again.
    void snapshotChanged() { ++snapshotVersion; }

    App* app;
    nlohmann::json snapshot;  // the last accepted reply
    RequestSlot pageRequest;
    std::string errorText;
    bool loaded = false;  // a reply arrived since the last open
    std::string rankingType = "bester";
    int start = 1;
    int step = 50;
    int gladType = 0;
    std::string startText = "1";
    std::string playerSearch;

    // The paging step when a reply names none that is usable.
    static constexpr int kDefaultStep = 50;

private:
    // What the filter bar takes from the reply's lists, found once per reply and
    // choice instead of per frame: the entries on the closed type and gladiator
    // lists, and the gladiator entries the open list offers (those above id 0).
    struct ListLookups {
        int version = -1;
        std::string type;
        int glad = 0;
        std::optional<size_t> typeFace;
        std::optional<size_t> gladFace;
        std::vector<size_t> gladOffered;
    };
    const ListLookups& lookups();
    int snapshotVersion = 0;
    ListLookups lookups_;

    // start moved by delta pages of step, at least 1 and at most the largest int; then loads.
    void page(int direction);
    void chooseType(const std::string& id);
    void chooseGladType(int id);
    void drawFilterBar(ImDrawList* dl, float x, float top, float width);
    void drawPanel(ImDrawList* dl, float x, float top, float width);
    void drawRows(ImDrawList* dl, ImVec2 boxMin, ImVec2 boxMax);
};
