#pragma once
// The camp ("lager", "schmied"): the player's gladiators and the camp's actions;
// its reply also fills the header values of the session.
// Partly a placeholder: loading, polling and the header/footer values are real;
// the page itself only shows its title and that it is not there yet, and the
// camp's gladiator strip draws nothing.

#include "frontend/Requests.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

class App;

// The part of the camp reply that the main frame reads.
struct CampData {
    int64_t character_id = 0;
    int32_t char_level = 1;
    int32_t training_tier = 1;
    int32_t footer_registered = 0;
    int32_t footer_online = 0;
};

// The part of the camp extras reply that the main frame's header reads.
struct CampExtraData {
    double jackpot = 0.0;
    int32_t unread_messages = 0;
};

class CampPage {
public:
    using EnterArenaFn = std::function<void()>;
    using OpenPageFn = std::function<void(const std::string& target)>;

    // Starts no request; the first load comes from draw, update or load.
    CampPage(App& application, EnterArenaFn enterArena, OpenPageFn openPage);
    ~CampPage();
    CampPage(const CampPage&) = delete;
    CampPage& operator=(const CampPage&) = delete;

    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);
    // The polling of draw without the drawing, for frames in which another page is shown.
    void update();
    void load();
    void drawGladiatorStrip(ImVec2 stageOrigin);
    // The camp reply, already parsed; anything but an object with "ok" true sets the error text.
    void parseData(const nlohmann::json& reply);
    // The extras reply; anything but an object with "ok" true keeps the old extras.
    void parseExtraData(const nlohmann::json& reply);

    const CampData& data() const { return campData; }
    const CampExtraData& extraData() const { return campExtra; }
    bool dataLoaded() const { return loaded; }
    const std::string& errorText() const { return loadError; }

private:
    // Starts the first load when nothing is loaded, pending or failed; takes finished replies.
    void poll();

    App& app;
    EnterArenaFn onEnterArena;
    OpenPageFn onOpenPage;
    RequestSlot dataRequest;
    RequestSlot extraRequest;
    CampData campData;
    CampExtraData campExtra;
    bool loaded = false;
    std::string loadError;
};
