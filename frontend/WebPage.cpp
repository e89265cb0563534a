/*
 * Fetches one server page at a time and draws its JSON node tree in every frame. navigate clears
 * the state of the old page and starts a request; draw polls the single request slot, and
 * onResponse turns the reply into an error, a redirect, an action result with a reload, or a new
 * document. A target chosen while the tree is drawn waits in pendingTarget until the walk is over,
 * because navigate replaces that tree. The free functions read nodes leniently, so a member of the
 * wrong type counts as empty or false.
 */
#include "frontend/WebPage.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "pages/camp/PageQuery.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <utility>

using nlohmann::json;

WebPage::WebPage(App& application, NavigateFn navigateCallback)
    : app(application), onNavigate(std::move(navigateCallback)) {}

// Http's futures never block when dropped, so a pending request goes without waiting.
WebPage::~WebPage() = default;

// The class is complete here, so code that has only a forward declaration can end a page through
// this function. Deleting null does nothing.
void destroyWebPage(WebPage* page) { delete page; }

// For example "a<b>c</b>d" becomes "acd", and "1 < 2" becomes "1 " because the tag never closes.
std::string stripTags(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inTag = false;
    for (char ch : text) {
        if (ch == '<') {
            inTag = true;
        } else if (ch == '>') {
            inTag = false;
        } else if (!inTag) {
            out += ch;
        }
    }
    return out;
}

// Numbers become text, so 7 gives "7" and 1.5 gives "1.500000". Booleans, null, arrays and objects
// give an empty text.
std::string nodeText(const json& node, const char* key) {
    if (!node.is_object()) return {};
    auto it = node.find(key);
    if (it == node.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // Unsigned first: nlohmann counts unsigned numbers as integers too.
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    if (it->is_number_float()) {
        // "%f" writes up to 309 digits before the point for the largest double, which fits with
        // sign and decimals.
        char buf[512];
        std::snprintf(buf, sizeof buf, "%f", it->get<double>());
        return buf;
    }
    return {};
}

// A number is true unless it is zero. Texts are false, even "1" or "true".
bool nodeFlag(const json& node, const char* key) {
    if (!node.is_object()) return false;
    auto it = node.find(key);
    if (it == node.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return false;
}

// The result refers into the node or to the shared null, so the node must outlive it; don't pass a
// temporary.
const json& nodeMember(const json& node, const char* key) {
    static const json none;
    if (!node.is_object()) return none;
    auto it = node.find(key);
    return it == node.end() ? none : *it;
}

std::string acceptedImagePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return {};
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return {};
    // Covers drive letters and schemes ("C:", "http:", "data:").
    if (path.find(':') != std::string::npos) return {};
    size_t start = 0;
    // Compares whole path steps: "a/../b" is refused, while "a..b/c" passes. At the last step end
    // is the size, so start moves past it and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    return path;
}

// The page comes from q alone, and a field named "page" cannot change it. Other parameters of q
// are dropped: "page=shop&x=1" with the field a=2 gives "page=shop&a=2".
std::string formGetTarget(const std::string& q, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string target = "page=" + queryParam(q, "page");
    for (const auto& [name, value] : fields) {
        if (name == "page") continue;
        target += "&" + Http::urlEncode(name) + "=" + Http::urlEncode(value);
    }
    return target;
}

// ---------------------------------------------------------------------------
// Requests and replies

void WebPage::navigate(const std::string& target) {
    // A navigation from the player or host starts a new count; one made while a reply is handled
    // goes on counting.
    if (!followingUp) followUps = 0;
    query = target;
    loaded = false;
    errorText.clear();
    // Ends every reference into the old tree, so this must not run while the tree is being drawn.
    // cardClasses is keyed by node address and has to go with it.
    document = json::array();
    cardClasses.clear();
    inputTexts.clear();
    checkStates.clear();
    radioChoices.clear();
    selectIndices.clear();
    requestIsPost = false;
    request = Http::getAsync(app.config.api_base + "client/page.php?" + query);
}

// Fetches the current query again and keeps the message, so an action's result stays readable
// above the fresh page. Typed input is lost, as navigate clears it.
void WebPage::reload() {
    if (query.empty()) return;
    std::string keptMessage = message;
    const bool keptIsError = messageIsError;
    navigate(query);
    message = std::move(keptMessage);
    messageIsError = keptIsError;
}

std::string WebPage::currentPageKey() const { return queryParam(query, "page"); }

void WebPage::poll() {
    if (!isFutureReady(request)) return;
    HttpResponse reply = request->get();
    // The slot is emptied before the reply is handled, because onResponse may put the next request
    // into it; a later reset would drop that one.
    request.reset();
    onResponse(reply, requestIsPost);
}

// The checks run in a fixed order: transport error, shape, ok flag, redirect, action result,
// document. The HTTP status only appears in the error text and decides nothing.
void WebPage::onResponse(const HttpResponse& reply, bool isPost) {
    if (!reply.error.empty()) {
        errorText = "Verbindung fehlgeschlagen: " + reply.error;
        return;
    }
    // With exceptions off, invalid JSON gives a discarded value, which the shape check below
    // catches.
    json r = json::parse(reply.body, nullptr, false);
    // A reply that is no object, or whose ok is no boolean, is as unusable as one that is no JSON.
    // So is one nested deeper than any page: copying or walking it recursively would overflow the stack.
    const bool wellTyped = !r.is_discarded() && r.is_object() && !jsonDeeperThan(r, kMaxReplyDepth) &&
                           (!r.contains("ok") || nodeMember(r, "ok").is_boolean());
    if (!wellTyped) {
        errorText = "Seite nicht ladbar (HTTP " + std::to_string(reply.status) + ")";
        // The page key only: query values may hold what the player typed.
        logWarn("client/page.php: keine JSON-Antwort für page=" + currentPageKey());
        return;
    }
    // A missing ok counts as failure. value cannot throw here, since a present ok is known to be a
    // boolean.
    if (!r.value("ok", false)) {
        const json& m = nodeMember(r, "message");
        errorText = m.is_string() && !m.get<std::string>().empty() ? m.get<std::string>() : "Seite nicht verfügbar.";
        return;
    }
    if (isPost) dataChanged = true;
    const bool redirects = nodeMember(r, "redirect").is_string();
    if ((redirects || r.contains("json")) && ++followUps > kMaxFollowUps) {
        // A server that answers every request with the next one would never let go.
        errorText = "Seite nicht ladbar (zu viele Weiterleitungen)";
        logWarn("client/page.php: zu viele Weiterleitungen für page=" + currentPageKey());
        return;
    }
    followingUp = true;
    // Clears the flag on every way out. If it stayed set, the player's next navigation would count
    // as a follow-up.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{followingUp};
    if (redirects) {
        followTarget(nodeMember(r, "redirect").get<std::string>());
        return;
    }
    if (auto it = r.find("json"); it != r.end()) {
        const json& j = *it;
        if (j.is_object()) {
            const json& ok = nodeMember(j, "ok");
            // Only an explicit false is an error; a missing or non-boolean ok counts as success.
            messageIsError = ok.is_boolean() && !ok.get<bool>();
            const json& m = nodeMember(j, "message");
            message = stripTags(m.is_string() ? m.get<std::string>() : (messageIsError ? "Fehlgeschlagen." : "Erledigt."));
        } else {
            messageIsError = false;
            message = "Erledigt.";
        }
        reload();
        return;
    }
    // A reply without a document array still counts as loaded and shows an empty page.
    if (auto it = r.find("doc"); it != r.end() && it->is_array()) document = std::move(*it);
    else document = json::array();
    cardHeights.clear();
    cardClasses.clear();
    loaded = true;
}

// Accepts a whole address or a bare query: "client/page.php?page=shop#top" becomes "page=shop".
// The fragment goes first, so a "?" inside it is not taken for the start of the query.
void WebPage::followTarget(std::string target) {
    if (size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
    std::string q = target;
    if (size_t mark = target.find('?'); mark != std::string::npos) q = target.substr(mark + 1);
    const std::string page = queryParam(q, "page");
    if (page.empty()) {
        reload();
        return;
    }
    if (page == "login") {
        errorText = "Sitzung abgelaufen — bitte neu einloggen.";
        loaded = false;
        return;
    }
    // If the host takes the target, this page keeps its state and starts no request.
    if (onNavigate && onNavigate(q)) return;
    std::string keptMessage = message;
    const bool keptIsError = messageIsError;
    navigate(q);
    message = std::move(keptMessage);
    messageIsError = keptIsError;
}

// ---------------------------------------------------------------------------
// Top level of a frame

static void gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void WebPage::draw(float width) {
    poll();
    const float s = uiScale();
    if (!errorText.empty()) {
        gap(14.0f * s);
        centeredText(errorText.c_str(), 0xFFB8B8FF);
        gap(8.0f * s);
        ImGui::SetCursorPosX((width - 140.0f * s) * 0.5f);
        if (gradientButton("ERNEUT LADEN", ImVec2(140.0f * s, 28.0f * s))) {
            errorText.clear();
            reload();
        }
        return;
    }
    if (!loaded) {
        gap(14.0f * s);
        centeredText("Lade Seite ...", 0xFF6080A0);
        return;
    }
    if (!message.empty()) {
        centeredText(message.c_str(), messageIsError ? 0xFFB8B8FF : 0xFF7AD09A);
        gap(4.0f * s);
    }
    // navigate clears loaded, so a request seen here is a POST sent from the page still on show.
    if (request.has_value()) centeredText("Bitte warten ...", 0xFF6080A0, uiFonts().small);
    depth = 0;
    textBudget = kTextBudget;
    drawChildren(document, width);
    if (pendingTarget) {
        // The target is taken out of its slot before the host is called, and the tree is no longer
        // being walked, so navigate may replace it.
        std::string target = std::move(*pendingTarget);
        pendingTarget.reset();
        message.clear();
        if (!onNavigate || !onNavigate(target)) navigate(target);
    }
}
