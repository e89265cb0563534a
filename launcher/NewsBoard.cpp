/*
 * Turns the news reply's JSON into a NewsBoard and draws a list of its entries as a framed,
 * scrolling column. Parsing starts from a default board and replaces only what the reply holds as
 * strings or arrays, so partial replies still give a usable board. Drawing keeps nothing between
 * calls: it wraps the texts again each time, with the font and scale then current.
 */
#include "launcher/NewsBoard.h"

#include "launcher/LauncherWidgets.h"
#include "services/Http.h"
#include "ui/Draw.h"

#include <nlohmann/json.hpp>

void defaultNewsBoard(NewsBoard& board) { board = NewsBoard{}; }

namespace {

// Leaves target untouched when the key is missing or not a string; parseNewsBoard relies on this
// to keep the board's default texts.
void takeString(const nlohmann::json& object, const char* key, std::string& target) {
    if (auto it = object.find(key); it != object.end() && it->is_string()) target = it->get<std::string>();
}

std::string stringOrEmpty(const nlohmann::json& object, const char* key) {
    std::string out;
    takeString(object, key, out);
    return out;
}

// Elements that are not objects are skipped, but an object with missing fields still becomes an
// entry: {"title":"A"} gives title "A" with an empty date and body.
void takeEntries(const nlohmann::json& reply, const char* key, std::vector<NewsEntry>& column) {
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_array()) return;
    for (const nlohmann::json& element : *it) {
        if (!element.is_object()) continue;
        column.push_back(NewsEntry{stringOrEmpty(element, "title"), stringOrEmpty(element, "date"),
                                   stringOrEmpty(element, "body")});
    }
}

}  // namespace

NewsBoard parseNewsBoard(const std::string& body) {
    NewsBoard board;
    // Only strings are ever read out of the value, so its depth costs nothing
    // here: the parser and the destructor do not recurse.
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    // With exceptions off, a parse failure yields a discarded value, which is not an object
    // either. Broken text and valid JSON such as [] therefore both end here with the notice set.
    if (!reply.is_object()) {
        board.notice = "News nicht ladbar.";
        return board;
    }
    takeString(reply, "title", board.title);
    takeString(reply, "lead", board.lead);
    takeString(reply, "news_h", board.news_h);
    takeString(reply, "changelog_h", board.changelog_h);
    takeString(reply, "banner", board.banner);
    takeString(reply, "seal", board.seal);
    takeEntries(reply, "news", board.news);
    takeEntries(reply, "changelog", board.changelog);
    // Any JSON object gets this far, so even {} counts as loaded and shows the default texts.
    board.loaded = true;
    return board;
}

std::string newsUrl(const std::string& apiBase, const std::string& language) {
    // Joined without a separator, so apiBase has to end with a slash.
    return apiBase + "client/launcher.php?action=news&lang=" + Http::urlEncode(language);
}

namespace {

// Lines wholly outside the region's visible part are measured but not drawn:
// a long column costs its text layout, not its glyphs.
bool rowVisible(const ImDrawList* dl, float top, float bottom) {
    return bottom >= dl->GetClipRectMin().y && top <= dl->GetClipRectMax().y;
}

}  // namespace

// The background, header and frame go into the current window's draw list; the entries go into a
// child window, which does the clipping and scrolling. The id must differ between columns of one
// window, or they would share a scroll position.
void drawNewsEntries(const char* id, const std::string& heading, const std::vector<NewsEntry>& entries, ImVec2 min,
                     ImVec2 max) {
    const float s = launcherUiScale;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, rgbColor(0x1A1008, 0xB7));

    pushLauncherFont(fontBold, 10);
    const float headerHeight = fontSize() + 9 * s;
    fillGradientV(dl, min, ImVec2(max.x, min.y + headerHeight), rgbToColor(0x6A5420), rgbToColor(0x3A2810));
    const float lineY = min.y + headerHeight - 0.5f;
    dl->AddLine(ImVec2(min.x, lineY), ImVec2(max.x, lineY), rgbToColor(0xC9A962), 1.0f);
    drawSpacedText(dl, ImVec2(min.x + 10 * s, min.y + 5 * s), rgbToColor(0xF0D48A), toUpperUtf8(heading), 0.06f);
    popFont();
    dl->AddRect(min, max, rgbToColor(0x8A6840), 0.0f, 0, 1.0f);

    ImGui::SetCursorScreenPos(ImVec2(min.x + 1, min.y + headerHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10 * s, 8 * s));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // One pixel is left free at the sides and bottom for the frame. The size is held at 1 or more
    // because ImGui reads zero or negative child sizes as "fill the remaining space".
    const ImVec2 size(std::max(1.0f, max.x - min.x - 2), std::max(1.0f, max.y - min.y - headerHeight - 1));
    // A child without a border ignores the padding in this ImGui unless told otherwise.
    if (ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysUseWindowPadding)) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Read inside the child, so padding and a visible scrollbar are already taken off the
        // wrapping width.
        const float w = ImGui::GetContentRegionAvail().x;
        // This position moves with the scrolling, so every y below is already scrolled, while y -
        // y0 stays the pure content height.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float x = origin.x, y0 = origin.y;
        float y = y0 + 6 * s;
        if (entries.empty()) {
            pushLauncherFont(fontRegular, 11);
            drawText(list, origin, rgbToColor(0x8A7A68), "Keine Einträge.");
            ImGui::Dummy(ImVec2(textWidth("Keine Einträge."), fontSize()));
            popFont();
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const NewsEntry& entry = entries[i];

            pushLauncherFont(fontBold, 11);
            float fs = fontSize();
            for (const std::string& line : wrapText(toUpperUtf8(entry.title), w)) {
                if (rowVisible(list, y, y + fs)) drawSpacedText(list, ImVec2(x, y), rgbToColor(0xC9A962), line, 0.04f);
                // Advances for hidden lines too; otherwise the content height would change while
                // scrolling.
                y += 1.25f * fs;
            }
            popFont();

            y += 2 * s;
            pushLauncherFont(fontRegular, 10);
            fs = fontSize();
            if (rowVisible(list, y, y + fs)) drawText(list, ImVec2(x, y), rgbToColor(0x8A7A68), entry.date);
            y += 1.25f * fs + 5 * s;
            popFont();

            pushLauncherFont(fontRegular, 11);
            fs = fontSize();
            // Each line gets 1.5 times the font size with the text centred in it: at 11 pixels a
            // row is 16.5 high and the text starts 2.75 below its top.
            const float lineHeight = 1.5f * fs;
            for (const std::string& line : wrapText(entry.body, w)) {
                if (rowVisible(list, y, y + lineHeight))
                    drawText(list, ImVec2(x, y + (lineHeight - fs) * 0.5f), rgbToColor(0xD4C4A0), line);
                y += lineHeight;
            }
            popFont();

            if (i + 1 == entries.size()) {
                y += 2 * s;
            } else {
                const float sepY = y + 8 * s - 0.5f;
                list->AddLine(ImVec2(x, sepY), ImVec2(x + w, sepY), rgbToColor(0x3A2418), 1.0f);
                y += 8 * s;
            }
        }
        // Draw list calls do not tell ImGui about any content. This one item, placed at the
        // untouched cursor, reports the full height and so makes the column scrollable.
        if (!entries.empty()) ImGui::Dummy(ImVec2(w, y - y0));
    }
    // Outside the if because ImGui wants EndChild whatever BeginChild returned.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}
