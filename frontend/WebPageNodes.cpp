// Drawing the node tree of a page document.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

using nlohmann::json;

namespace {

// A node whose "t" isn't a string gives an empty type. drawNode then matches none of its branches
// and draws nothing, and drawLink counts such a child as something other than text.
std::string typeOf(const json& node) {
    const json& t = nodeMember(node, "t");
    return t.is_string() ? t.get<std::string>() : std::string();
}

// Booleans count as 1 and 0. A string such as "12" isn't parsed and yields nullopt, so the
// caller's value_or decides: 0 for a picture side, 3 for a heading level.
std::optional<double> number(const json& node, const char* key) {
    const json& v = nodeMember(node, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// A picture side in design pixels, clamped while still a double: 1e39 would be
// infinite as a float, NaN would reach the layout, 1e30 would make a page that tall.
constexpr double kMaxPictureSide = 4096.0;
// The test is written as !(v > 0.0) so that NaN fails it too. Zero tells drawImage that the side
// wasn't given and must be derived. A "w" of 5000 gives 4096, one of -20 gives 0.
float pictureSide(const json& node, const char* key) {
    const double v = number(node, key).value_or(0.0);
    if (!(v > 0.0)) return 0.0f;
    return static_cast<float>(std::min(v, kMaxPictureSide));
}

void gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// In ImGui's default packing the top byte is alpha, followed by blue, green and red, the reverse
// of a CSS colour. kGold therefore reads as red 255, green 215, blue 0.
constexpr ImU32 kTextColour = 0xFFA0D5E8;
constexpr ImU32 kGold = 0xFF00D7FF;
constexpr ImU32 kDarkGold = 0xFF27A2C9;
constexpr ImU32 kLine = 0xFF1A5E7A;

// The backdrop goes under the content before the content's height is known,
// so it takes the height `heights` kept from the previous frame; none in the first.
template <typename Body>
void card(std::map<ImGuiID, float>& heights, const char* label, float width, ImU32 background, ImU32 border,
          Body&& body) {
    const float s = uiScale();
    // The id is taken on the caller's ID stack, before label is pushed. Callers reuse one label
    // for many cards, so a different index must be on the stack for each, or two cards would share
    // one remembered height.
    const ImGuiID id = ImGui::GetID(label);
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float pad = 8.0f * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const auto known = heights.find(id);
    if (known != heights.end() && known->second > 0.0f) {
        const ImVec2 p1(p0.x + width, p0.y + known->second);
        dl->AddRectFilled(p0, p1, background, 4.0f * s);
        dl->AddRect(p0, p1, border, 4.0f * s, 0, s);
    }
    ImGui::PushID(label);
    // Moving the cursor insets the group by pad at the left and top. The right side gets its inset
    // from the narrower width handed to body, the bottom from the pad added to height below.
    ImGui::SetCursorScreenPos(ImVec2(p0.x + pad, p0.y + pad));
    ImGui::BeginGroup();
    body(std::max(1.0f, width - 2.0f * pad));
    ImGui::EndGroup();
    ImGui::PopID();
    // Read straight after the group closes, while the group is still ImGui's last item. With p0.y
    // at 100, a pad of 8 and content ending at 150, the card is 58 high. The backdrop follows a
    // change in content one frame later.
    const float height = ImGui::GetItemRectMax().y + pad - p0.y;
    heights[id] = height;
    // Going back to the corner and submitting one item of the full size makes the whole card,
    // padding included, the last item. The SameLine in drawBox relies on this to put the next card
    // beside it.
    ImGui::SetCursorScreenPos(p0);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace

ImU32 parseCssColor(const std::string& text, ImU32 fallback) {
    int r = 0, g = 0, b = 0;
    bool read = false;
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    // In the short form each digit stands for a doubled one, hence the factor 17: "#fa0" gives
    // 255, 170, 0.
    if (text.size() == 4 && text[0] == '#') {
        int d[3];
        read = true;
        for (int i = 0; i < 3; ++i) {
            d[i] = hex(text[static_cast<size_t>(i) + 1]);
            if (d[i] < 0) read = false;
        }
        if (read) r = d[0] * 17, g = d[1] * 17, b = d[2] * 17;
    } else if (text.size() >= 7 && text[0] == '#') {
        // Characters after the sixth digit are ignored, so "#ff880080" reads as 255, 136, 0 and
        // its alpha is dropped.
        int d[6];
        read = true;
        for (int i = 0; i < 6; ++i) {
            d[i] = hex(text[static_cast<size_t>(i) + 1]);
            if (d[i] < 0) read = false;
        }
        if (read) r = d[0] * 16 + d[1], g = d[2] * 16 + d[3], b = d[4] * 16 + d[5];
    } else if (text.rfind("rgb", 0) == 0) {
        // The skipped prefix runs up to the bracket, so "rgb(" and "rgba(" both work. Percentages
        // or values separated by spaces stop the scan before three numbers are read, which leads
        // to the fallback.
        read = std::sscanf(text.c_str(), "%*[^(](%d,%d,%d", &r, &g, &b) == 3 && r >= 0 && r <= 255 && g >= 0 &&
               g <= 255 && b >= 0 && b <= 255;
    } else {
        // Names match by exact lowercase spelling and return directly, without passing the
        // brightness test that the numeric forms go through.
        static const std::map<std::string, uint32_t> named = {
            {"white", 0xFFFFFF}, {"red", 0xFF4040},    {"green", 0x40D040}, {"lime", 0x00FF00},
            {"yellow", 0xFFFF40}, {"gold", 0xFFD700}, {"orange", 0xFFA500}, {"gray", 0x999999},
            {"grey", 0x999999},  {"silver", 0xC0C0C0}, {"cyan", 0x40FFFF}, {"aqua", 0x40FFFF}};
        auto it = named.find(text);
        return it == named.end() ? fallback : rgbColor(it->second);
    }
    if (!read) return fallback;
    // Dark colours are replaced, since text is drawn on the dark backdrops of cards and tables.
    // The weights follow perceived brightness: pure blue scores 0.114 and falls back, pure red
    // scores 0.299 and stays.
    if ((0.299 * r + 0.587 * g + 0.114 * b) / 255.0 < 0.28) return fallback;
    return IM_COL32(r, g, b, 255);
}

bool isCardClass(const std::string& classes) {
    if (classes.empty()) return false;
    // Class lists are short; a longer one is judged by its first names only (the
    // pattern costs its length on every box of every frame otherwise).
    if (classes.size() > kMaxClassText) {
        // Cutting at whitespace keeps a longer name from being shortened into a match, such as
        // "itemized" into "item". The prefix is at most kMaxClassText long, so the recursion goes
        // one level deep. A single overlong name has no place to cut and counts as no card.
        const size_t cut = classes.find_last_of(" \t\n", kMaxClassText);
        return cut != std::string::npos && cut > 0 && isCardClass(classes.substr(0, cut));
    }
    // A name must be bounded by whitespace, an underscore, a hyphen or an end of the text:
    // "shop-item" and "card_big" match, "cards" and "inbox" don't. Being static, the expression is
    // compiled once.
    static const std::regex pattern("(^|[\\s_-])(card|panel|item|entry|tile|offer|product|slot|box|row-item|shop-row)([\\s_-]|$)",
                                    std::regex::ECMAScript | std::regex::icase);
    return std::regex_search(classes, pattern);
}

namespace {
// Appends the text of the subtree in document order, with nothing put between runs. The size is
// checked on entering a node, so out can pass the limit by the runs of one node.
void collectInto(const json& node, std::string& out) {
    if (out.size() > kMaxShownTextBytes) return;
    if (typeOf(node) == "text") {
        const json& runs = nodeMember(node, "r");
        if (runs.is_array())
            for (const json& run : runs) out += nodeText(run, "x");
    }
    const json& children = nodeMember(node, "c");
    if (children.is_array())
        for (const json& child : children) collectInto(child, out);
}
}  // namespace

std::string collectText(const json& node) {
    std::string out;
    collectInto(node, out);
    return shownText(out);
}

// The child's index goes on the ID stack because siblings use the same fixed labels, such as
// "##tbl" and "##box". Children that draw nothing still use up an index, so the ids, and the card
// heights stored under them, stay the same from frame to frame.
void WebPage::drawChildren(const json& children, float width) {
    if (!children.is_array()) return;
    int index = 0;
    for (const json& child : children) {
        ImGui::PushID(index++);
        drawNode(child, width);
        ImGui::PopID();
    }
}

// Boxes, links and table cells come back here through drawChildren, so depth bounds the recursion.
// The increment and decrement must stay paired: a return between them would leave depth raised for
// the nodes that follow. drawBox reads depth too, with its own level already counted.
void WebPage::drawNode(const json& node, float width) {
    if (!node.is_object() || depth > 48) return;
    ++depth;
    const std::string t = typeOf(node);
    if (t == "text") drawText(node, width);
    else if (t == "h") drawHeading(node, width);
    else if (t == "hr") drawRule(width);
    else if (t == "img") drawImage(node, width);
    else if (t == "a") drawLink(node, width);
    else if (t == "box") drawBox(node, width);
    else if (t == "table") drawTable(node, width);
    else if (t == "form") drawForm(node, width);
    else if (t == "in") drawInput(node, width);
    else if (t == "sel") drawSelect(node, width);
    else if (t == "btn") drawButton(node);
    --depth;
}

void WebPage::drawHeading(const json& node, float width) {
    const float s = uiScale();
    // Clamped before the conversion: a level beyond int is undefined to convert,
    // and every level from 3 upwards draws the same.
    const double wanted = number(node, "l").value_or(3.0);
    // NaN needs its own test because clamp would hand it back unchanged to the cast. Fractions are
    // cut towards zero, so 2.9 counts as level 2.
    const int level = std::isnan(wanted) ? 3 : static_cast<int>(std::clamp(wanted, -1000.0, 1000.0));
    // Levels up to 2 get the title font and an underline. Level 3 is bold in gold, and larger ones
    // are bold in dark gold.
    gap((level <= 2 ? 6.0f : 3.0f) * s);
    pushFont(level <= 2 ? uiFonts().title : uiFonts().bold);
    ImGui::PushStyleColor(ImGuiCol_Text, level <= 3 ? kGold : kDarkGold);
    textBlock(nodeText(node, "text"), std::max(width, 1.0f));
    ImGui::PopStyleColor();
    popFont();
    // A line on the draw list takes no layout space, so the gap after it keeps the next item clear
    // of it.
    if (level <= 2) {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + width, p.y), kLine, 1.5f * s);
        gap(4.0f * s);
    }
}

void WebPage::drawRule(float width) {
    const float s = uiScale();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 3.0f * s), ImVec2(p.x + width, p.y + 3.0f * s), kLine, s);
    ImGui::Dummy(ImVec2(width, 7.0f * s));
}

// Flows the runs as one paragraph. lastRight and lineHasWord live outside the loop over runs, so a
// change of colour or weight doesn't start a new line.
void WebPage::drawText(const json& node, float width) {
    const json& runs = nodeMember(node, "r");
    if (!runs.is_array() || runs.empty()) return;
    const float x0 = ImGui::GetCursorScreenPos().x;
    // Measured before a bold font can be pushed, so gaps between words have the same width in bold
    // and normal runs.
    const float space = textWidth(" ");
    float lastRight = x0;
    bool lineHasWord = false;
    for (const json& run : runs) {
        // Laid out word by word every frame: the page's texts together get a budget.
        if (textBudget == 0) return;
        std::string text = nodeText(run, "x");
        if (text.size() > textBudget) text = shownText(text, textBudget);
        // textBudget is unsigned; the min keeps it from wrapping round to a huge value if the
        // shortened text is still longer than what was left.
        textBudget -= std::min(textBudget, text.size());
        const ImU32 colour = nodeMember(run, "c").is_null() ? kTextColour : parseCssColor(nodeText(run, "c"), kTextColour);
        const bool bold = nodeFlag(run, "b");
        if (bold) pushFont(uiFonts().bold);
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        bool pendingSpace = false;
        size_t i = 0;
        while (i < text.size()) {
            const char ch = text[i];
            if (ch == '\n') {
                // A newline after a word merely ends the line, while one on an empty line adds
                // half a line of space. In "a\n\nb" the first ends the line of "a" and the second
                // makes the gap.
                if (!lineHasWord) gap(ImGui::GetFontSize() * 0.5f);
                lineHasWord = false;
                pendingSpace = false;
                ++i;
                continue;
            }
            if (ch == ' ') {
                pendingSpace = true;
                ++i;
                continue;
            }
            size_t end = text.find_first_of(" \n", i);
            if (end == std::string::npos) end = text.size();
            const std::string_view word(text.data() + i, end - i);
            const float ww = textWidth(word);
            const float sp = pendingSpace ? space : 0.0f;
            // With x0 at 100, a width of 200, lastRight at 250 and a space of 4, a word of 40 ends
            // at 294 and stays on the line. One of 50 would end at 304 and wraps.
            if (lineHasWord && lastRight + sp + ww <= x0 + width) {
                ImGui::SameLine(0.0f, sp);
            } else {
                // The x position is set explicitly so that wrapped lines begin at the left edge of
                // this text, even when it started beside another item.
                ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
            }
            textBlock(word, ww > width ? std::max(width, 1.0f) : 0.0f);
            lastRight = ImGui::GetItemRectMax().x;
            lineHasWord = true;
            pendingSpace = false;
            i = end;
        }
        ImGui::PopStyleColor();
        if (bold) popFont();
    }
}

// A picture of the document: only plain relative asset paths are fetched.
void WebPage::drawPicture(const std::string& serverPath, float width, float height) {
    const std::string path = acceptedImagePath(serverPath);
    if (path.empty()) return;
    const UiTexture& tex = loadTexture(resolvePublicPath(app.config, path), false);
    if (tex.id != nullptr) ImGui::Image(tex.id, ImVec2(width, height));
}

void WebPage::drawImage(const json& node, float width) {
    const std::string path = acceptedImagePath(nodeText(node, "src"));
    if (path.empty()) return;
    const UiTexture& tex = loadTexture(resolvePublicPath(app.config, path), false);
    if (tex.id == nullptr) return;
    const float s = uiScale();
    float W = pictureSide(node, "w") * s;
    float H = pictureSide(node, "h") * s;
    // The ratio of width to height fills in a missing side. A 200 by 100 texture with "w" 50 and
    // no "h" gets a height of 25. With neither side given, the texture's own height is used, up to
    // 110 scaled units.
    const float a = static_cast<float>(tex.width) / static_cast<float>(std::max(tex.height, 1));
    if (W <= 0.0f && H <= 0.0f) {
        H = std::min(110.0f * s, static_cast<float>(tex.height) * s);
        W = H * a;
    } else if (W <= 0.0f) {
        W = H * a;
    } else if (H <= 0.0f) {
        H = W / a;
    }
    // Shrinks to the available width and keeps the proportions: 400 by 200 in a width of 300
    // becomes 300 by 150. H must be computed first, as it needs the old W.
    if (W > width) {
        H = H * width / W;
        W = width;
    }
    // A picture of extreme proportions still stays within a screenful or so.
    const float most = static_cast<float>(kMaxPictureSide) * s;
    ImGui::Image(tex.id, ImVec2(std::min(W, most), std::min(H, most)));
}

void WebPage::drawLink(const json& node, float width) {
    const float s = uiScale();
    const json& children = nodeMember(node, "c");
    const bool external = node.contains("ext");
    const std::string target = nodeText(node, "q");
    // A link made up of text nodes alone is drawn as one tab button. Anything else, including a
    // link without children, takes the group route further down.
    bool plain = children.is_array() && !children.empty();
    if (plain)
        for (const json& child : children)
            if (typeOf(child) != "text") plain = false;
    if (plain) {
        std::string label;
        for (const json& child : children) {
            const json& runs = nodeMember(child, "r");
            if (runs.is_array())
                for (const json& run : runs) {
                    if (label.size() > kMaxShownTextBytes) break;
                    label += nodeText(run, "x");
                }
        }
        label = shownText(label);
        std::replace(label.begin(), label.end(), '\n', ' ');
        const bool selected = !target.empty() && target == query;
        // tabButton stands first in the condition because it also draws the button; behind the
        // other tests, external links and links without a target would vanish. A click just
        // records pendingTarget, so the tree being walked isn't changed here.
        if (tabButton(label.c_str(), selected, 0) && !external && !target.empty()) pendingTarget = target;
        if (external && ImGui::IsItemHovered())
            ImGui::SetTooltip("Externer Link (Browser): %s", nodeText(node, "ext").c_str());
        return;
    }
    // The group turns all children into one item, so the hover frame, the click and the tooltip
    // cover the link's whole area.
    ImGui::BeginGroup();
    drawChildren(children, width);
    ImGui::EndGroup();
    if (!external && ImGui::IsItemHovered()) {
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kGold, 2.0f * s, 0,
                                            1.5f * s);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !target.empty()) pendingTarget = target;
    }
    if (external && ImGui::IsItemHovered())
        ImGui::SetTooltip("Externer Link (Browser): %s", nodeText(node, "ext").c_str());
}

void WebPage::drawBox(const json& node, float width) {
    const float s = uiScale();
    // Gives the reference below something lasting to bind to when "c" isn't an array, without
    // copying the children.
    static const json noChildren = json::array();
    const json& c = nodeMember(node, "c");
    const json& children = c.is_array() ? c : noChildren;
    // The background picture is drawn for boxes without children; in a box with content, "bg" is
    // ignored.
    if (children.empty()) {
        if (node.contains("bg")) drawPicture(nodeText(node, "bg"), 48.0f * s, 48.0f * s);
        return;
    }
    if (nodeFlag(node, "row")) {
        int blocks = 0;
        for (const json& child : children) {
            const std::string t = typeOf(child);
            if (t == "box" || t == "form" || t == "table") ++blocks;
        }
        const int total = static_cast<int>(children.size());
        // Columns need at least two blocks making up half or more of the children. Three blocks
        // among five children qualify; two among five don't and flow in a line instead.
        if (blocks >= 2 && blocks * 2 >= total) {
            const float g = 8.0f * s;
            // n columns need n * 230 + (n - 1) * 8 units, which gives the added g on both sides of
            // the division. At scale 1 a width of 700 yields 708 / 238, so 2 columns of 346 each.
            // A width too narrow for one column still gets one.
            const int fit = static_cast<int>((width + g) / (230.0f * s + g));
            const int n = std::max(1, std::min(blocks, fit));
            const float cw = (width - static_cast<float>(n - 1) * g) / static_cast<float>(n);
            int k = 0;
            int index = 0;
            for (const json& child : children) {
                ImGui::PushID(index++);
                // k is the column within the current line of cards. When it wraps to 0, SameLine
                // is left out and the next card starts a new line.
                if (k > 0) ImGui::SameLine(0.0f, g);
                card(cardHeights, "##card", cw, 0xEB080F1C, kLine, [&](float inner) { drawNode(child, inner); });
                ImGui::PopID();
                k = (k + 1) % n;
            }
            return;
        }
        const float x0 = ImGui::GetCursorScreenPos().x;
        float lastRight = x0;
        int index = 0;
        for (const json& child : children) {
            const std::string t = typeOf(child);
            float e = width;
            // e is an estimate, needed because the choice of line comes before the child is drawn.
            // Types not listed keep the full width and so normally land on a line of their own.
            if (t == "btn") e = 24.0f * s + textWidth(nodeText(child, "label"));
            else if (t == "img") e = child.contains("w") ? pictureSide(child, "w") * s : 64.0f * s;
            else if (t == "in" || t == "sel") e = 170.0f * s;
            else if (t == "a" || t == "text") e = std::min(28.0f * s + textWidth(collectText(child)), width);
            else if (t == "box") e = std::min(220.0f * s, width);
            if (index > 0 && lastRight + 6.0f * s + e <= x0 + width) ImGui::SameLine(0.0f, 6.0f * s);
            ImGui::PushID(index++);
            // Grouping makes a child of several items count as one, so lastRight is the real right
            // edge of the whole child and not that of its last part.
            ImGui::BeginGroup();
            drawNode(child, std::min(width, e));
            ImGui::EndGroup();
            ImGui::PopID();
            lastRight = ImGui::GetItemRectMax().x;
        }
        return;
    }
    // The pattern is tried once per node of a document.
    auto known = cardClasses.find(&node);
    // The answer is stored under the node's address, so an entry holds only as long as the
    // document's nodes stay where they are in memory.
    if (known == cardClasses.end()) known = cardClasses.emplace(&node, isCardClass(nodeText(node, "cls"))).first;
    // Deeper boxes draw their children without a frame or padding, which stops nested cards from
    // using up the width.
    if (depth <= 10 && known->second) {
        card(cardHeights, "##box", width, 0xC80A162B, 0x5A27A2C9, [&](float inner) { drawChildren(children, inner); });
        gap(2.0f * s);
        return;
    }
    drawChildren(children, width);
    if (nodeFlag(node, "p")) gap(4.0f * s);
}

void WebPage::drawTable(const json& node, float width) {
    const json& rows = nodeMember(node, "rows");
    size_t n = 1;
    if (rows.is_array())
        for (const json& row : rows)
            if (row.is_array()) n = std::max(n, row.size());
    // n starts at 1 because ImGui doesn't accept a table without columns. Cells beyond the 32nd in
    // a row are not drawn.
    n = std::min<size_t>(n, 32);
    ImGui::PushStyleColor(ImGuiCol_TableRowBg, 0x5A000000);
    ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, 0x6E0A162B);
    ImGui::PushStyleColor(ImGuiCol_TableBorderStrong, kLine);
    ImGui::PushStyleColor(ImGuiCol_TableBorderLight, 0x5A1A5E7A);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersOuterH |
                                  ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_SizingStretchProp;
    // ImGui ends the program when a table of one id meets another column count in
    // the same frame; with tens of thousands of tables in a document two ids can
    // coincide (32-bit hashes), so such a table is left out.
    if (const ImGuiTable* same = GImGui->Tables.GetByKey(ImGui::GetID("##tbl"));
        same && same->LastFrameActive == ImGui::GetFrameCount() && same->ColumnsCount != static_cast<int>(n)) {
        // The four colours are already on the stack, so this exit has to pop them just as the
        // normal end does.
        ImGui::PopStyleColor(4);
        return;
    }
    if (ImGui::BeginTable("##tbl", static_cast<int>(n), flags, ImVec2(width, 0.0f), 0.0f)) {
        int r = 0;
        if (rows.is_array()) {
            for (const json& row : rows) {
                ImGui::TableNextRow();
                const bool rowIsArray = row.is_array();
                // A row counts as a header if it has cells and all of them carry "h"; one ordinary
                // cell is enough to lose the header background.
                bool header = rowIsArray && !row.empty();
                if (rowIsArray)
                    for (const json& cell : row)
                        if (!nodeFlag(cell, "h")) header = false;
                if (header) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, 0xFF12294A);
                // The row and column numbers on the ID stack keep equal labels in different cells
                // apart, including a "##tbl" nested in a cell.
                ImGui::PushID(r++);
                if (rowIsArray) {
                    for (size_t i = 0; i < row.size() && i < n; ++i) {
                        const json& cell = row[i];
                        ImGui::TableSetColumnIndex(static_cast<int>(i));
                        ImGui::PushID(static_cast<int>(i));
                        const bool h = nodeFlag(cell, "h");
                        if (h) {
                            pushFont(uiFonts().bold);
                            ImGui::PushStyleColor(ImGuiCol_Text, kGold);
                        }
                        // The width is asked for after the column is selected, because ImGui
                        // decides the column widths and the region then describes this cell.
                        drawChildren(nodeMember(cell, "c"), ImGui::GetContentRegionAvail().x);
                        if (h) {
                            ImGui::PopStyleColor();
                            popFont();
                        }
                        ImGui::PopID();
                    }
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleColor(4);
}
