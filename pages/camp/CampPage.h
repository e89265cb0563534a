#pragma once
// The camp ("lager", "schmied"): the active gladiator with its equipment,
// training and the camp's shops. The page owns its two records, one request
// slot per kind of request, the state of its panels and modals, the alloy
// video and the 3D preview. Main thread only.
//
// Files: CampData (records and reply readers), CampPage.cpp (requests and
// replies), CampRules (prices, previews, paths; also repairCost and
// setRepairPercent), CampLayout.cpp (the page, info panel and equipment rows),
// CampWidgets (the camp's buttons and text blocks), CampUpgradeModal.cpp,
// CampRepairModal.cpp (with the bottom buttons), CampConsumables.cpp
// (ammunition modal, alloy shop and belt), CampInfoModals.cpp (info and
// confirm modals, special ability, curtain), CampGladiatorStrip.cpp.

#include "frontend/Requests.h"
#include "gfx/CharModel.h"
#include "pages/camp/CampData.h"
#include "services/Http.h"
#include "services/VideoPlayer.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class App;

class CampPage {
public:
    using EnterArenaFn = std::function<void()>;
    using NavigateFn = std::function<void(const std::string& target)>;

    // Starts no request; the first load comes from draw, update or load.
    CampPage(App& application, EnterArenaFn enterArena, NavigateFn navigate);
    ~CampPage();
    CampPage(const CampPage&) = delete;
    CampPage& operator=(const CampPage&) = delete;

    // Starts the data and extras requests. One of a kind already in flight is
    // left to run, and a fresh one follows when it ends: its reply may predate
    // the change that asked for this load, so it is dropped unread.
    void load();
    // The first load when nothing is loaded, pending or failed; then poll.
    void update();
    // Takes the finished replies of the data, extras and action slots.
    void poll();
    // The whole page at origin (screen coordinates) into the current window; the height used.
    float draw(ImVec2 origin, float width);
    void drawGladiatorStrip(ImVec2 stageOrigin);

    // The camp data reply: replaces the record and refreshes the session, or sets loadError.
    void parseData(const std::string& body, int status);
    // The extras reply: replaces the record, or leaves it as it is.
    void parseExtraData(const std::string& body);

    // A form action of the camp; dropped while another action is pending.
    void postAction(const FormFields& fields, const std::string& successText);
    // An upgrade on its own slot; dropped while one is pending or before nextUpgradeAt.
    void postUpgrade(const FormFields& fields);
    // Shots for the weapon in ammoItemId: 1 to 10000 while no action is pending.
    void buyAmmo(int amount);
    void openAlloyInfo(const std::string& key, const std::string& fallbackTitle);
    void openItemInfo(const CampItem& item, const std::string& title);

    // Gold for the repair chosen in the repair modal.
    int repairCost() const;
    // 0 stays 0; anything else is clamped to 1..100 and also remembered as the last share.
    void setRepairPercent(int percent);

    void drawInfoPanel(ImVec2 position, float width);
    void drawItemRow(const CampItem& item, bool isWeapon, ImVec2 position, float width);

    // The panels and modals the page lays out.
    void drawBottomButtons(ImVec2 origin, float width, float height);
    void drawAlloyBelt(ImVec2 origin, float width, float height);
    void drawSpecialAbility(ImVec2 origin, float width, float height);
    float drawAlloyShop(ImVec2 origin, float width);
    void drawCurtain(ImVec2 origin, float width, float height);
    void drawConfirmModal();
    void drawAmmoModal();
    void drawUpgradeModal();
    void drawRepairModal();
    void drawInfoModal();

    // ---- State, open to the page's own drawing code.

    bool ammoModalRequested = false;
    int64_t ammoItemId = 0;
    int32_t ammoPriceGold = 25;
    std::string ammoTitle;
    std::string ammoAmountText = "10";
    bool lastEquipWasWeapon = false;
    App* app;
    EnterArenaFn enterArena;
    NavigateFn navigateTo;
    CampData data;
    CampExtraData extra;
    bool dataLoaded = false;
    std::string loadError;
    RequestSlot dataRequest;
    uint64_t dataMoneyTicket = 0;  // the money order's ticket of the last data request sent
    RequestSlot extraRequest;
    // A load was asked while the request of that kind was in flight.
    bool dataReloadAsked = false;
    bool extraReloadAsked = false;
    // 0 none, 1 JSON action (the gladiator switch), 3 form action.
    int32_t actionKind = 0;
    RequestSlot actionRequest;
    std::string actionSuccessText;
    std::string actionStatus;  // the page notice
    bool actionStatusIsError = false;
    double actionStatusUntil = 0.0;  // Dear ImGui time
    bool infoPanelHidden = false;
    int32_t abilityAmountPreset = 0;
    int32_t alloyAmountPreset[3] = {0, 0, 0};
    bool confirmModalRequested = false;
    std::string confirmTitle;
    std::string confirmText;
    FormFields confirmFields;
    bool confirmHasAction = false;
    std::string confirmSuccessText;
    bool upgradeModalRequested = false;
    int64_t upgradeItemId = 0;
    int64_t upgradePostedItemId = 0;  // the item of the upgrade request in flight
    bool upgradeIsWeapon = false;
    int32_t upgradeTargetLevel = 2;
    std::string upgradeStatus;
    uint32_t upgradeStatusColour = 0;
    double nextUpgradeAt = 0.0;  // Dear ImGui time
    RequestSlot upgradeRequest;
    uint64_t upgradeMoneyTicket = 0;
    bool repairModalRequested = false;
    int64_t repairItemId = 0;
    bool repairIsWeapon = false;
    std::string repairTitle;
    double repairDurability = 100.0;
    int32_t repairPercent = 0;
    int32_t lastRepairPercent = 50;
    int32_t repairPhase = 0;
    double repairPhaseUntil = 0.0;
    std::string repairStatus;
    RequestSlot repairRequest;
    bool infoModalRequested = false;
    std::string infoTitle;
    std::string infoText;
    std::string infoImage;
    bool infoHasVideo = false;
    VideoPlayer infoVideo;
    int32_t curtainPhase = 0;
    double curtainPhaseStart = 0.0;
    float curtainClosure = 0.0f;
    charmodel::Viewer viewer;
    // Whether the gladiator's model is there for the curtain; empty asks the
    // viewer. Tests put their own answer here.
    std::function<bool()> modelReady;

private:
    void startDataRequest();
    void startExtraRequest();
    void takeActionReply(const HttpResponse& response);
    bool gladiatorModelReady();
};

// The current Dear ImGui time; 0 outside any ImGui context.
double campNow();
