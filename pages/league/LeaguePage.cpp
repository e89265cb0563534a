// The league page: choosing the view, the one request slot, applying replies,
// the tab strip, the sub-header and the card views.
//
// [SECTION] Target values
// [SECTION] Requests and replies
// [SECTION] Frame, tabs and sub-header
// [SECTION] Card views
#include "pages/league/LeaguePage.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "pages/league/LeagueDraw.h"
#include "ui/Draw.h"
#include "ui/Translate.h"

#include <array>
#include <exception>
#include <utility>

using namespace league;

namespace {

// The key is what a target and the server call the view, and what LeaguePage::view is compared
// with. The label is the German text, translated when the tab is drawn.
struct ViewTab {
    const char* key;
    const char* label;
};
constexpr std::array<ViewTab, 5> kViews{{
    {"gladiator", "GLADIATOREN-LIGEN"},
    {"clan", "CLAN-LIGEN"},
    {"missions", "MISSIONEN"},
    {"turnier", "TURNIER"},
    {"soeldner", "SÖLDNER"},
}};

// Guards the views taken from a target. A view named by a reply is not passed through here, which
// is why load() encodes it.
bool knownView(const std::string& key) {
    for (const ViewTab& v : kViews)
        if (key == v.key) return true;
    return false;
}

// A "name=" counts at the start or right after "&" or "?".
bool startsParameter(const std::string& target, std::string::size_type at) {
    // The test for 0 has to come first, as the other two read the character before the position.
    return at == 0 || target[at - 1] == '&' || target[at - 1] == '?';
}

// Reads up to the next "&" or the end and does not undo percent encoding. In "view=clan&x=1" a
// start of 5 gives "clan"; a start at the very end gives an empty string.
std::string valueFrom(const std::string& target, std::string::size_type valueStart) {
    const std::string::size_type end = target.find('&', valueStart);
    return target.substr(valueStart, end == std::string::npos ? std::string::npos : end - valueStart);
}

// Only the first "page=" of the target is looked at.
std::string pageValue(const std::string& target) {
    const std::string::size_type at = target.find("page=");
    if (at == std::string::npos || !startsParameter(target, at)) return {};
    return valueFrom(target, at + 5);
}

// Without an ImGui context GetTime would have nothing to read, so the clock stands at 0 and load()
// can still be called.
double uiClock() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

// More entries than any league view holds; a reply with more is cut here, as
// the camp cuts its lists, so that every frame stays cheap to draw.
constexpr std::size_t kMaxListEntries = 1000;

// Shortens the list in place and keeps its head: of 1200 entries the first 1000 remain. A missing
// member, or one that is not a list, is left as it is.
void capList(nlohmann::json& holder, const char* key) {
    if (!holder.is_object()) return;
    const auto it = holder.find(key);
    if (it == holder.end() || !it->is_array() || it->size() <= kMaxListEntries) return;
    logWarn(std::string("Liga-Antwort: mehr als 1000 Einträge in ") + key + ", der Rest bleibt weg");
    it->erase(it->begin() + static_cast<std::ptrdiff_t>(kMaxListEntries), it->end());
}

// The lists of a page reply the page walks in every frame.
void capLists(nlohmann::json& pageReply) {
    capList(pageReply, "cards");
    capList(pageReply, "chars");
    capList(pageReply, "history");
    // The outer lists are already cut at this point, so these loops visit at most 1000 entries
    // each.
    if (auto cards = pageReply.find("cards"); cards != pageReply.end() && cards->is_array())
        for (nlohmann::json& card : *cards) capList(card, "desc");
    if (auto chars = pageReply.find("chars"); chars != pageReply.end() && chars->is_array())
        for (nlohmann::json& gladiator : *chars) capList(gladiator, "arenas");
}

}  // namespace

// [SECTION] Target values

std::string urlParamValue(const std::string& target, const std::string& key) {
    // Keeps searching after a hit inside a longer name. For the key "view" in
    // "preview=1&view=clan", the hit at 3 follows an "e" and is passed over; the one at 10 follows
    // "&" and gives "clan". A parameter that is absent and one that is empty both give an empty
    // string.
    const std::string needle = key + "=";
    std::string::size_type at = target.find(needle);
    while (at != std::string::npos) {
        if (startsParameter(target, at)) return valueFrom(target, at + needle.size());
        at = target.find(needle, at + 1);
    }
    return {};
}

// An entry without a readable id counts as 0 here, the value that also stands for no choice.
bool hasMercChar(const nlohmann::json& pageReply, int32_t id) {
    for (const nlohmann::json& entry : pageJsonArray(pageReply, "chars"))
        if (pageJsonIntOr(entry, "id", 0) == id) return true;
    return false;
}

// [SECTION] Requests and replies

LeaguePage::LeaguePage(App& application) : app(application) {}

LeaguePage::~LeaguePage() = default;

// The mercenary page wins over any "view" parameter, and an unknown or missing view becomes the
// gladiator leagues. Opening the view that is already loaded sends nothing.
void LeaguePage::open(const std::string& target) {
    std::string next = pageValue(target) == "soeldner" ? std::string("soeldner") : urlParamValue(target, "view");
    if (!knownView(next)) next = "gladiator";
    if (next == view && loaded) return;
    view = std::move(next);
    load();
}

// Fetches the current view, so view must be set before the call. While another request is running
// the call does nothing.
void LeaguePage::load() {
    if (request) return;
    // Tells poll() that the coming answer is a page and not the outcome of an action.
    actionPosted = false;
    // The view is encoded, so a view the server named cannot add parameters of its own.
    const std::string url = view == "soeldner" ? app.config.api_base + "client/soeldner.php"
                                               : app.config.api_base + "client/liga.php?view=" + Http::urlEncode(view);
    request.emplace(Http::getAsync(url));
    // Taken when the request starts, not when it is answered; the 8 seconds until the next
    // automatic reload count from here.
    loadedAt = uiClock();
}

// Shares the single slot with load(). An action posted while a request runs is dropped, not
// queued, which is why the buttons are disabled meanwhile.
void LeaguePage::postAction(const FormFields& fields) {
    if (request) return;
    actionPosted = true;
    request.emplace(Http::postFormAsync(app.config.api_base + "client/soeldner.php", fields));
}

// Called at the start of each draw; it returns at once until an answer is there, so the interface
// never waits for the network.
void LeaguePage::poll() {
    if (!isFutureReady(request)) return;
    HttpResponse response = request->get();
    // The slot is emptied before the answer is handled, because the load() after an action would
    // otherwise return without doing anything.
    request.reset();
    const bool answersAction = std::exchange(actionPosted, false);

    // A failed connection leaves the last reply in place, so the page keeps showing it together
    // with the error.
    if (!response.error.empty()) {
        error = translateText("Verbindung fehlgeschlagen: ") + response.error;
        return;
    }
    try {
        // With exceptions turned off, broken JSON comes back as a discarded value, which is tested
        // next together with the nesting depth. The HTTP status only appears in the message; it
        // does not decide whether the body is used.
        nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
        if (parsed.is_discarded() || jsonDeeperThan(parsed, kMaxReplyDepth)) {
            error = translateText("Kampfplätze nicht ladbar (HTTP ") + std::to_string(response.status) + ")";
            return;
        }
        parsed = unwrapJsonReply(std::move(parsed));
        if (answersAction) {
            // Sets one of the two messages and clears the other, so an old success is not left
            // standing beside a new failure.
            if (parsed.is_object() && pageJsonBool(parsed, "ok")) {
                info = pageJsonString(parsed, "message");
                error.clear();
            } else {
                const std::string message = pageJsonString(parsed, "message");
                error = message.empty() ? std::string(translateText("Aktion fehlgeschlagen.")) : message;
                info.clear();
            }
            cancelConfirm = false;
            // The outcome of an action is not used as page content, so the page is fetched again
            // whether the action succeeded or not.
            load();
        } else {
            acceptReply(std::move(parsed));
        }
    } catch (const std::exception& e) {
        error = translateText("Kampfplätze: ") + std::string(e.what());
    }
}

// Feeds a reply in without the network. It copies the JSON because acceptReply takes its argument
// over.
void LeaguePage::parseResponse(const nlohmann::json& pageReply) { acceptReply(nlohmann::json(pageReply)); }

// Either takes the whole reply or, if it is not an object with "ok" set, stores nothing but the
// error; reply, view and loaded then keep their values.
void LeaguePage::acceptReply(nlohmann::json&& pageReply) {
    if (!pageReply.is_object() || !pageJsonBool(pageReply, "ok")) {
        const std::string message = pageJsonString(pageReply, "message");
        error = message.empty() ? std::string(translateText("Kampfplätze nicht ladbar.")) : message;
        return;
    }
    error.clear();
    // Has to be read before the reply is moved away below.
    std::string namedView = pageJsonString(pageReply, "view");
    capLists(pageReply);
    reply = std::move(pageReply);
    // The caches in cardTexts and historyRows compare this number, so any code that replaces the
    // reply must raise it, or the old texts would stay on screen.
    ++replyGeneration;
    loaded = true;
    // The server has the last word on the view, so the highlighted tab can differ from the one
    // requested.
    if (!namedView.empty()) view = std::move(namedView);
    if (pageJsonBool(reply, "locked")) {
        info = pageJsonString(reply, "message");
        return;
    }
    const nlohmann::json* chars = pagejson::member(reply, "chars");
    // Without a list of gladiators the form's choices stay as they were, instead of being reset to
    // 0.
    if (view == "soeldner" && chars && chars->is_array()) reconcileMercenaries();
}

// [SECTION] Frame, tabs and sub-header

float LeaguePage::draw(ImVec2 origin, float width) {
    // Comes first, so that an answer is applied before any part of the page reads the reply; from
    // here on it stays the same for the frame.
    poll();
    ImGui::PushID("kampfplaetze");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    drawTabs(dl, origin, width);

    // Sub-header bar.
    const float x0 = origin.x, y0 = origin.y;
    // The tabs end at 26, this bar spans 30 to 50 and the content begins at 56, all in layout
    // units below the origin.
    const ImVec2 barMin(x0, y0 + px(30)), barMax(x0 + width, y0 + px(50));
    fillGradientV(dl, barMin, barMax, rgbColor(0x5a2010), rgbColor(0x3a1208));
    strokeRect(dl, barMin, barMax, rgbColor(0x2a1008), 0.0f, 0, 1.0f);
    {
        FontScope font(10, true);
        const std::string subheader = pageJsonString(reply, "subheader");
        drawTextCentered(dl, barMin, barMax, rgbColor(0xf0d9a0),
                         subheader.empty() ? std::string(translateText("GLADIATOREN-ARENA:")) : translateServerText(subheader));
    }
    const float top = y0 + px(56);

    float height = 0.0f;
    if (view == "soeldner") {
        // A running contract counts down only through reloads; none while the player types or holds a button.
        if (loaded && !request && objectMember(reply, "active") && !ImGui::IsAnyItemActive() && uiClock() - loadedAt > 8.0)
            load();
        // drawMercenaries returns a screen position, so the origin is taken off here;
        // drawCardViews already returns a height.
        height = drawMercenaries(dl, origin, top, width) - y0 + px(8);
    } else {
        height = drawCardViews(dl, origin, top, width);
    }
    ImGui::PopID();
    return height;
}

void LeaguePage::drawTabs(ImDrawList* dl, ImVec2 origin, float width) {
    const float x0 = origin.x, y0 = origin.y, h = px(26);
    const ImVec2 stripMax(x0 + width, y0 + h);
    drawImageCover(dl, assetPath("assets/ordel-reference/navigation-bg.webp"), origin, stripMax, 0.5f, 0.5f);
    strokeRect(dl, origin, stripMax, rgbColor(0x3a2818), 0.0f, 0, 1.0f);
    const float tabWidth = width / static_cast<float>(kViews.size());
    FontScope font(9, true);
    for (size_t i = 0; i < kViews.size(); ++i) {
        const ViewTab& tab = kViews[i];
        const ImVec2 min(x0 + tabWidth * static_cast<float>(i), y0);
        const ImVec2 max(min.x + tabWidth, y0 + h);
        const bool current = view == tab.key;
        if (current) dl->AddRectFilled(min, max, rgbColor(0x462812, 70));
        // Lines stand between the tabs only; the last tab borders on the strip's own frame.
        if (i + 1 < kViews.size()) dl->AddLine(ImVec2(max.x, y0), ImVec2(max.x, y0 + h), rgbColor(0x4a3020));
        drawTextCentered(dl, min, max, rgbColor(0x1a1208), translateServerText(tab.label));
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = invisibleButtonAt("##liga-tab", min, ImVec2(tabWidth, h), nullptr, !current && !request);
        ImGui::PopID();
        if (clicked && !current && !request) {
            // The view must change before load(), which builds its address from it. Clearing
            // loaded brings up the waiting text, and the message of the view just left is dropped.
            view = tab.key;
            info.clear();
            loaded = false;
            load();
        }
    }
}

// [SECTION] Card views

float LeaguePage::drawCardViews(ImDrawList* dl, ImVec2 origin, float top, float width) {
    const float x0 = origin.x;
    float y = top;

    if (!error.empty() || !info.empty()) {
        FontScope font(11, true);
        const bool isError = !error.empty();
        // Measured while font 11 is in force, so the box follows the size of its text.
        const float boxHeight = fontSize() + px(8);
        dl->AddRectFilled(ImVec2(x0, y), ImVec2(x0 + width, y + boxHeight), rgbColor(isError ? 0x4a1810 : 0x3a2818));
        drawText(dl, ImVec2(x0 + px(8), y + px(4)), rgbColor(isError ? 0xffc0b0 : 0xf0d9a0), isError ? error : info);
        y += boxHeight + px(4);
    }

    // Remembered after the message box, if there is one, so the height returned at the end
    // includes it.
    const float listTop = y;
    dl->AddRectFilled(ImVec2(x0, y), ImVec2(x0 + width, y + px(420)), rgbColor(0x312114));
    strokeRect(dl, ImVec2(x0, y), ImVec2(x0 + width, y + px(420)), rgbColor(0x6a4028), 0.0f, 0, 1.0f);

    ImGui::SetCursorScreenPos(ImVec2(x0 + px(8), y + px(8)));
    // A transparent background lets the panel drawn above show through the child window, which
    // sits 8 units inside it: 420 less twice 8 gives 404.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##liga-list", ImVec2(width - px(16), px(404)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const nlohmann::json& cards = pageJsonArray(reply, "cards");
        // One line of the list in font 12, then some room.
        auto listLine = [&](const std::string& text, float space) {
            FontScope font(12, false);
            drawText(list, ImGui::GetCursorScreenPos(), rgbColor(0xe8dcc4), text);
            // Text put into the draw list does not move ImGui's cursor; the dummy item reserves
            // the line and lets the list scroll correctly.
            ImGui::Dummy(ImVec2(1.0f, fontSize() + px(space)));
        };
        if (!loaded && error.empty()) {
            listLine(translateText("Kampfplätze werden geladen …"), 24);
        } else if (cards.empty()) {
            const std::string note = pageJsonString(reply, "note");
            listLine(note.empty() ? std::string(translateText("Keine Einträge.")) : translateServerText(note), 28);
        }
        const std::vector<CardText>& texts = cardTexts();
        // The texts hold one entry per card in the same order, so the index also finds the card in
        // the reply. It serves as the ImGui id too, since all cards use the same button label.
        for (size_t i = 0; i < texts.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            drawCard(texts[i], i);
            ImGui::PopID();
        }
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
    // condition, followed by the matching style pop.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return (listTop - origin.y) + px(420) + px(8);
}

// Rebuilds the texts when the reply, the language, the public root or the app changes. The last
// two belong to the key because the stored image paths were resolved by assetPath.
const std::vector<LeaguePage::CardText>& LeaguePage::cardTexts() {
    const char* language = languageCode();
    const std::string& root = app.config.public_root;
    const App* mapper = uiApp();
    if (cardCacheGeneration == replyGeneration && cardCacheLanguage == language && cardCacheRoot == root && cardCacheApp == mapper)
        return cardCache;
    cardCache.clear();
    for (const nlohmann::json& card : pageJsonArray(reply, "cards")) {
        // No card may be skipped here: drawCard looks up the raw card under the same index.
        CardText& t = cardCache.emplace_back();
        t.active = pageJsonBool(card, "active");
        t.playable = pageJsonBool(card, "playable");
        const std::string image = pageJsonString(card, "image");
        if (!image.empty()) t.image = assetPath(image);
        t.level = translateServerText(pageJsonString(card, "level_text"));
        t.name = translateServerText(pageJsonString(card, "name"));
        t.footer = translateServerText(pageJsonString(card, "footer"));
        const std::string button = pageJsonString(card, "button");
        // A playable card without a button text gets the default label; one that is not playable
        // shows its status instead.
        if (t.playable) t.label = button.empty() ? std::string(translateText("LOS GEHTS")) : translateServerText(button);
        else t.label = translateServerText(button.empty() ? pageJsonString(card, "status") : button);
        for (const nlohmann::json& line : pageJsonArray(card, "desc"))
            if (line.is_string()) t.desc.push_back("- " + translateServerText(line.get_ref<const std::string&>()));
    }
    cardCacheGeneration = replyGeneration;
    cardCacheLanguage = language;
    cardCacheRoot = root;
    cardCacheApp = mapper;
    return cardCache;
}

void LeaguePage::drawCard(const CardText& card, size_t index) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c0 = ImGui::GetCursorScreenPos();
    const ImVec2 c1(c0.x + ImGui::GetContentRegionAvail().x, c0.y + px(100));
    // A card scrolled out of the list costs nothing but its place.
    if (c1.y < dl->GetClipRectMin().y || c0.y > dl->GetClipRectMax().y) {
        // Must move the cursor exactly as the end of the method does, or the list would change its
        // length while scrolling.
        ImGui::SetCursorScreenPos(ImVec2(c0.x, c1.y + px(6)));
        return;
    }

    dl->AddRectFilled(c0, c1, rgbColor(0x0d0805, 235));
    strokeRect(dl, c0, c1, rgbColor(card.active ? 0x8b6914 : 0x4a3b2a), 0.0f, 0, card.active ? px(2) : px(1));

    // Picture with its level strip.
    const ImVec2 imageMin(c0.x + px(4), c0.y + px(8));
    const ImVec2 imageMax(imageMin.x + px(118), imageMin.y + px(80));
    dl->AddRectFilled(imageMin, imageMax, rgbColor(0x000000));
    if (!card.image.empty()) drawImageCover(dl, card.image, imageMin, imageMax, 0.5f, 0.5f);
    strokeRect(dl, imageMin, imageMax, rgbColor(0x333333), 0.0f, 0, 1.0f);
    const ImVec2 stripMin(imageMin.x, imageMax.y - px(16));
    dl->AddRectFilled(stripMin, imageMax, rgbColor(0x000000, 184));
    {
        FontScope font(9, true);
        drawTextCentered(dl, stripMin, imageMax, rgbColor(0xf0e6d4), card.level);
    }

    // Name, description and footer share this left edge, 8 units to the right of the picture.
    const float tx = imageMax.x + px(8);
    {
        FontScope font(13, true);
        drawText(dl, ImVec2(tx, c0.y + px(6)), rgbColor(card.active ? 0xffcc00 : 0xd4af37), card.name);
    }

    // Description lines, cut at their box; then the footer, cut before the button.
    const ImVec2 buttonMin(c1.x - px(8) - px(110), c1.y - px(28));
    const ImVec2 buttonSize(px(110), px(24));
    const ImVec2 buttonMax(buttonMin.x + buttonSize.x, buttonMin.y + buttonSize.y);
    {
        FontScope font(10, false);
        // Runs from 24 below the card's top to 30 above its bottom, 46 units high, which keeps the
        // lines clear of the name and the button.
        const ImVec2 clipMin(tx, c0.y + px(24)), clipMax(c1.x - px(8), c1.y - px(30));
        dl->PushClipRect(clipMin, clipMax, true);
        float lineY = clipMin.y;
        for (const std::string& line : card.desc) {
            if (lineY >= clipMax.y) break;  // the rest would be cut anyway
            drawText(dl, ImVec2(tx, lineY), rgbColor(0xc9b896), line);
            lineY += fontSize();
        }
        dl->PopClipRect();
        // Ends 6 units before the button, so a long footer is cut there and does not run beneath
        // it.
        dl->PushClipRect(ImVec2(tx, buttonMin.y), ImVec2(buttonMin.x - px(6), buttonMin.y + px(22)), true);
        drawText(dl, ImVec2(tx, buttonMin.y + px(4)), rgbColor(0xb85c3a), card.footer);
        dl->PopClipRect();
    }

    if (card.playable) {
        if (framedButton("##los", buttonMin, buttonSize, card.label, 9, !request)) {
            // The target is read from the reply at the click, as the cached texts do not carry it.
            // A missing value reads as 0, and then the player gets a notice, drawn from the next
            // frame on.
            const int32_t enter = pageJsonIntOr(pageJsonArray(reply, "cards")[index], "enter", 0);
            if (enter > 0) app.openLoader(enter);
            else if (view == "turnier") info = translateText("Turnier-Anmeldung ist in dieser Ansicht noch nicht möglich.");
            else info = translateText("Diese Ansicht startet noch nicht in die Arena.");
        }
    } else {
        // Only painted, without a hit area, so a card that is not playable cannot be clicked.
        dl->AddRectFilled(buttonMin, buttonMax, rgbColor(0x1a1410));
        strokeRect(dl, buttonMin, buttonMax, rgbColor(0x444444), 0.0f, 0, 1.0f);
        FontScope font(8, true);
        dl->PushClipRect(buttonMin, buttonMax, true);
        drawTextCentered(dl, buttonMin, buttonMax, rgbColor(0x888888), card.label);
        dl->PopClipRect();
    }

    ImGui::SetCursorScreenPos(ImVec2(c0.x, c1.y + px(6)));
}
