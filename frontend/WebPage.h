#pragma once
// Shows every page of the web back end that has no native page, from the page
// document (a JSON node tree) that the server sends for a query: links, forms
// and redirects go back through the host's navigation callback.

#include "frontend/Requests.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class App;

// The record of one form while it is drawn in one frame.
struct FormContext {
    const nlohmann::json& node;
    std::string formId;
    std::vector<std::pair<std::string, ImGuiID>> textInputs;
    struct CheckBox {
        ImGuiID id;
        std::string value;
        std::string name;
    };
    std::vector<CheckBox> checkBoxes;
    std::vector<std::string> radioNames;
    std::vector<std::pair<std::string, ImGuiID>> selects;
    std::map<ImGuiID, std::vector<std::string>> selectValues;
    bool submitRequested = false;
    std::string submitName;
    std::string submitValue;
};

class WebPage {
public:
    // Replies nested deeper than this are refused; documents draw at most 49 node levels.
    static constexpr std::size_t kMaxReplyDepth = 256;
    // Text runs are laid out word by word in every frame; past this many bytes
    // of a document's text the rest is left out, so a huge page stays drawable.
    static constexpr std::size_t kTextBudget = std::size_t{256} << 10;
    // Requests a page makes on its own (redirects, the reload after an action
    // result) per navigation; a reply that redirects to itself ends in the error state.
    static constexpr int kMaxFollowUps = 8;
    // True when the host handled the target itself; false means this page is
    // to fetch it.
    using NavigateFn = std::function<bool(const std::string& target)>;

    WebPage(App& application, NavigateFn navigateCallback);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void draw(float width);
    void navigate(const std::string& target);
    void reload();
    // The value of "page" in the current query.
    std::string currentPageKey() const;
    void poll();
    void onResponse(const HttpResponse& reply, bool isPost);
    void followTarget(std::string target);

    // Read-only views for the host and tests.
    const std::string& currentQuery() const { return query; }
    const std::string& errorShown() const { return errorText; }
    const std::string& messageShown() const { return message; }
    bool messageShownAsError() const { return messageIsError; }
    bool isLoaded() const { return loaded; }
    bool requestPending() const { return request.has_value(); }
    const nlohmann::json& currentDocument() const { return document; }

private:
    void drawChildren(const nlohmann::json& children, float width);
    void drawNode(const nlohmann::json& node, float width);
    void drawHeading(const nlohmann::json& node, float width);
    void drawRule(float width);
    void drawText(const nlohmann::json& node, float width);
    void drawImage(const nlohmann::json& node, float width);
    void drawLink(const nlohmann::json& node, float width);
    void drawBox(const nlohmann::json& node, float width);
    void drawTable(const nlohmann::json& node, float width);
    void drawForm(const nlohmann::json& node, float width);
    void drawInput(const nlohmann::json& node, float width);
    void drawSelect(const nlohmann::json& node, float width);
    void drawButton(const nlohmann::json& node);
    void submitForm(const FormContext& form);
    void drawPicture(const std::string& serverPath, float width, float height);

    App& app;
    NavigateFn onNavigate;
    std::string query;
    nlohmann::json document = nlohmann::json::array();
    bool loaded = false;
    std::string errorText;
    std::string message;
    bool messageIsError = false;
    RequestSlot request;
    bool requestIsPost = false;
    // Follow-ups since the last navigation the player or the host asked for.
    int followUps = 0;
    bool followingUp = false;
    int depth = 0;
    std::vector<FormContext*> formStack;
    std::optional<std::string> pendingTarget;
    std::map<ImGuiID, std::string> inputTexts;
    std::map<ImGuiID, bool> checkStates;
    std::map<std::string, std::string> radioChoices;
    std::map<ImGuiID, int> selectIndices;
    // Bytes of text the document may still lay out in this frame (reset by draw).
    std::size_t textBudget = kTextBudget;
    // Card heights measured in the previous frame of this document: a card's
    // backdrop is drawn before its content, so it needs the height in advance.
    std::map<ImGuiID, float> cardHeights;
    // Whether a box node's classes make it a card, by node, for this document.
    std::map<const nlohmann::json*, bool> cardClasses;

public:
    // Set by a successful form POST; the host reads and clears it after each draw.
    bool dataChanged = false;
};

void destroyWebPage(WebPage* page);

// Markup removed: every "<", ">" and what lies between them (or after an unclosed "<").
std::string stripTags(const std::string& text);
// Node members read leniently (see the page document format).
// The member of a node object, or a null value (never inserts, never throws).
const nlohmann::json& nodeMember(const nlohmann::json& node, const char* key);
std::string nodeText(const nlohmann::json& node, const char* key);
bool nodeFlag(const nlohmann::json& node, const char* key);
// A packed colour from a CSS colour text; too dark or unreadable colours give the default.
ImU32 parseCssColor(const std::string& text, ImU32 fallback);
// Only the first kMaxClassText bytes count (cut after a whole class name).
inline constexpr std::size_t kMaxClassText = 512;
bool isCardClass(const std::string& classes);
std::string collectText(const nlohmann::json& node);
// An image path of a document when it is a plain relative asset path; "" otherwise
// (parent steps, backslashes, drive colons, schemes, NUL, absolute paths).
std::string acceptedImagePath(const std::string& path);
// The GET target of a form: "page=" + the page of q, then every field except "page", URL-encoded.
std::string formGetTarget(const std::string& q, const std::vector<std::pair<std::string, std::string>>& fields);
