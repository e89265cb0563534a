// The login screen's support form: a modal contact form with a captcha that
// the server sends as SVG. The rasteriser leaves SVG text out, so the captcha's
// letters are drawn here into its pixels before it becomes a texture.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "config/Log.h"
#include "platform/Fonts.h"
#include "services/GlyphPainter.h"
#include "services/Svg.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Runs the contact form from opening to answer. openSupport empties the fields and asks for a
// captcha; pollSupport hands the captcha's SVG to a worker and puts the finished pixels into a
// named texture, which drawSupportForm shows beside the fields. submitSupport sends the fields in
// a background task, and pollSupport turns its reply into a notice or the final confirmation.
// supportPending ties these steps together: while it is set, the form neither sends again nor
// closes. The small readers at the top pick numbers and colours out of the SVG by plain text
// search.
constexpr const char* kCaptchaTexture = "support-captcha";

// key is looked up for the text the player sees, code is what the server receives.
struct SupportTypeEntry {
    const char* key;
    const char* code;
};
// supportType counts from 1, with 0 for nothing chosen, so entry supportType - 1 belongs to it.
// The limit 5 in submitSupport and drawSupportForm is the length of this table and has to change
// with it.
constexpr SupportTypeEntry kSupportTypes[] = {
    {"support.t.account", "account"}, {"support.t.payment", "payment"}, {"support.t.bug", "bug"},
    {"support.t.player", "player"},   {"support.t.other", "other"},
};

// ---- Reading the captcha SVG

// The number at pos (blanks skipped); false when there is none or it is not finite.
bool readNumber(const std::string& text, std::size_t pos, double& out) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    // from_chars takes a minus but no plus sign, so "+12" is readable only once the plus is
    // skipped.
    if (pos < text.size() && text[pos] == '+') ++pos;
    if (pos >= text.size()) return false;
    double value = 0.0;
    // Reads with a decimal point whatever the locale and stops at the first character that does
    // not belong to the number: from 26.5" it takes 26.5.
    const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the test for a finite value. out is written
    // only on success, so a caller's default survives a bad number.
    if (ec != std::errc() || end == text.data() + pos || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// The number after the first occurrence of key in the tag; out unchanged when absent or unreadable.
void numberAfter(const std::string& tag, const char* key, double& out) {
    // Only the first occurrence counts; when its number is unreadable, no later one is tried.
    const auto at = tag.find(key);
    if (at != std::string::npos) readNumber(tag, at + std::char_traits<char>::length(key), out);
}

// A size attribute of the svg tag: "width=" after a blank, the value quoted or not.
double svgSizeAttribute(const std::string& tag, const char* name, double fallback) {
    // The blank demanded before the name tells "width=" from "stroke-width=", which contains it
    // too. Such a hit is passed over and the search goes on one character later.
    const std::string key = std::string(name) + "=";
    for (std::size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r')) continue;
        std::size_t pos = at + key.size();
        if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) ++pos;
        double value = 0.0;
        // Values up to 1 are refused like unreadable ones, because the caller divides by the
        // result: width="0" gives the fallback.
        if (!readNumber(tag, pos, value) || value <= 1.0) return fallback;
        return value;
    }
    return fallback;
}

// The value of one hexadecimal digit in either case, or -1 for another character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One letter as the SVG describes it: position and size in the drawing's units, rotation in
// degrees. The defaults stand for attributes that are missing or unreadable, and character 0 means
// that no letter was found.
struct CaptchaGlyph {
    double x = 8.0, y = 26.0, rotation = 0.0, fontSize = 22.0;
    GlyphColour colour{36, 62, 146};
    unsigned char character = 0;
};

// Takes the opening tag only; the caller reads the letter from what follows it. The blank in " x="
// and " y=" keeps attributes such as "dx=" from matching. Of "rotate(-12 20 27)" only the -12 is
// used, since the letter is turned about its own anchor.
CaptchaGlyph readGlyph(const std::string& tag) {
    CaptchaGlyph glyph;
    numberAfter(tag, " x=\"", glyph.x);
    numberAfter(tag, " y=\"", glyph.y);
    numberAfter(tag, "font-size=\"", glyph.fontSize);
    numberAfter(tag, "rotate(", glyph.rotation);
    if (const auto at = tag.find("fill=\"#"); at != std::string::npos) {
        // 7 is the length of fill="# before the digits. #243e92 gives 36, 62, 146.
        const std::size_t start = at + 7;
        int bytes[3] = {-1, -1, -1};
        for (std::size_t i = 0; i < 3 && start + 2 * i + 1 < tag.size(); ++i) {
            const int hi = hexDigit(tag[start + 2 * i]), lo = hexDigit(tag[start + 2 * i + 1]);
            if (hi >= 0 && lo >= 0) bytes[i] = hi * 16 + lo;
        }
        // The colour is taken whole or not at all. The short form #3e9 yields just one complete
        // pair, so the default colour stays.
        if (bytes[0] >= 0 && bytes[1] >= 0 && bytes[2] >= 0)
            glyph.colour = {static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(bytes[2])};
    }
    return glyph;
}

// Made on first use and never destroyed: a captcha may still be drawn on its
// worker while the process exits. The painter serialises its own drawing.
const GlyphPainter& captchaPainter() {
    static const GlyphPainter& painter = *new GlyphPainter(platform::fontCandidates(platform::FontRole::Script));
    // A static is initialised once, even when several threads arrive together, so a missing font
    // is logged a single time and not for each captcha.
    static const bool reported = [] {
        if (!painter.ok()) logWarn("Keine Schrift für das Captcha gefunden.");
        return true;
    }();
    (void)reported;
    return painter;
}

// ---- Drawing helpers

// A label at the row's left edge, centred on the height of the control that follows at the label column.
void formLabel(const char* text, float rowTop, float labelColumn) {
    // Measured before the small font is pushed, because the frame height depends on the current
    // font and the control itself is drawn with the outer one. A frame 27 high and a font of 15
    // move the label down by 6.
    const float controlHeight = ImGui::GetFrameHeight();
    pushFont(uiFonts().small);
    const float x = ImGui::GetCursorScreenPos().x;
    ImGui::SetCursorScreenPos(ImVec2(x, rowTop + (controlHeight - fontSize()) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(232, 200, 120, 255));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    popFont();
    // Back to the row's top, not the label's, so that the control starts level with rowTop and
    // labelColumn to the right.
    ImGui::SetCursorScreenPos(ImVec2(x + labelColumn, rowTop));
}

// The site's notices may be of any length: the kit draws them wrapped and bounded.
void wrappedText(const std::string& text, ImU32 colour) {
    pushFont(uiFonts().small);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The width is at least 1, also when the window leaves no room.
    textBlock(text, std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ImGui::PopStyleColor();
    popFont();
}

}  // namespace

// ---- Free helpers

std::string paragraphAfterMarker(const std::string& html, const std::string& marker) {
    // The marker is expected inside an opening tag, so the text begins after the next '>'. For
    // marker lc-support-ok, <p class="lc-support-ok">A &amp; B</p> gives "A & B".
    const auto at = html.find(marker);
    // find() reports an empty marker at position 0, so it needs a test of its own.
    if (marker.empty() || at == std::string::npos) return {};
    const auto open = html.find('>', at + marker.size());
    if (open == std::string::npos) return {};
    const auto close = html.find("</p>", open + 1);
    if (close == std::string::npos) return {};
    // One forward pass: what a replacement produces is never read again ("&amp;lt;" stays "&lt;").
    static const struct {
        const char* entity;
        char character;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#039;", '\''}};
    std::string text;
    // An upper bound, as every replacement is shorter than its entity.
    text.reserve(close - open);
    for (std::size_t i = open + 1; i < close;) {
        bool replaced = false;
        if (html[i] == '&') {
            for (const auto& e : entities) {
                const std::size_t n = std::char_traits<char>::length(e.entity);
                // The first test keeps an entity from reaching past the end of the paragraph.
                if (i + n <= close && html.compare(i, n, e.entity) == 0) {
                    text.push_back(e.character);
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        // Everything else is copied byte by byte, including a lone '&' and entities that are not
        // in the table.
        if (!replaced) text.push_back(html[i++]);
    }
    return text;
}

// Finds the text elements by plain search, scales their positions from the drawing's units to
// pixels and paints one letter for each. rgba must hold four bytes per pixel, row after row; when
// the buffer is too small or a size is not positive, nothing is touched.
void renderSvgCaptchaText(const std::string& svg, uint8_t* rgba, int width, int height, std::size_t bufferSize) {
    if (!rgba || width <= 0 || height <= 0) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dividing the buffer size avoids a product that could overflow. 236 by 80 pixels need 75520
    // bytes.
    if (bufferSize / 4 < pixels) return;

    // Used as the drawing's size when the svg tag or a readable size is missing.
    double drawingWidth = 118.0, drawingHeight = 40.0;
    if (const auto svgAt = svg.find("<svg"); svgAt != std::string::npos) {
        const auto end = svg.find('>', svgAt);
        const std::string tag = svg.substr(svgAt, end == std::string::npos ? std::string::npos : end - svgAt);
        drawingWidth = svgSizeAttribute(tag, "width", 118.0);
        drawingHeight = svgSizeAttribute(tag, "height", 40.0);
    }

    std::vector<CaptchaGlyph> glyphs;
    // Each pass continues behind the closing tag it found, so the search always moves forward. An
    // element that is cut off ends the loop, and the letters read before it are still drawn.
    // Elements without a letter do not count towards the limit.
    for (std::size_t at = svg.find("<text"); at != std::string::npos && glyphs.size() < kMaxCaptchaLetters;
         at = svg.find("<text", at)) {
        const auto tagEnd = svg.find('>', at);
        if (tagEnd == std::string::npos) break;
        const auto close = svg.find("</text>", tagEnd + 1);
        if (close == std::string::npos) break;
        CaptchaGlyph glyph = readGlyph(svg.substr(at, tagEnd - at));
        for (std::size_t i = tagEnd + 1; i < close; ++i) {
            // Unsigned, so that bytes from 128 on compare as greater than 32 and not as negative.
            // The first byte above the blank is the letter; the rest of the element is ignored.
            const auto byte = static_cast<unsigned char>(svg[i]);
            if (byte > 32) {
                glyph.character = byte;
                break;
            }
        }
        if (glyph.character != 0) glyphs.push_back(glyph);
        // 7 is the length of "</text>".
        at = close + 7;
    }
    // Without letters the pixels stay as they were rasterised, alpha included.
    if (glyphs.empty()) return;

    const GlyphPainter& painter = captchaPainter();
    // A drawing of 118 by 40 on 236 by 80 pixels gives 2 for both, so a letter at 20, 27 with size
    // 22 stands at 40, 54 and is 44 pixels high.
    const double sx = width / drawingWidth, sy = height / drawingHeight;
    for (const CaptchaGlyph& glyph : glyphs) {
        // A letter taller than twice the captcha shows nothing more but costs its size squared.
        const double wanted = std::round(sy * glyph.fontSize);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp does
        // not allow: for a captcha 3 high, twice the height is 6 and both bounds become 8. A size
        // that overflowed to infinity also becomes 8.
        const double scaled = std::isfinite(wanted) ? std::clamp(wanted, 8.0, std::max(8.0, 2.0 * height)) : 8.0;
        const int pixelHeight = static_cast<int>(scaled);
        const double ax = sx * glyph.x, ay = sy * glyph.y;
        const double angle = glyph.rotation * std::numbers::pi / 180.0;
        // The letter starts at the rounded anchor; the turn is about the exact one.
        painter.drawChar(glyph.character, static_cast<float>(std::round(ax)), static_cast<float>(std::round(ay)),
                         static_cast<float>(ax), static_cast<float>(ay), pixelHeight, static_cast<float>(angle),
                         glyph.colour, rgba, width, height, bufferSize);
    }
    // The drawn captcha is opaque everywhere.
    for (std::size_t i = 0; i < pixels; ++i) rgba[i * 4 + 3] = 255;
}

// The indent of 150 equals the label column in drawSupportForm, and the wrap at panelWidth - 48 is
// where its controls end. A change there has to be repeated here, or hints and fields no longer
// line up.
void drawFormHint(const char* text, float panelWidth) {
    const float s = uiScale();
    const float x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x + 150.0f * s);
    pushFont(uiFonts().small);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(201, 169, 98, 255));
    ImGui::PushTextWrapPos(panelWidth - 48.0f * s);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    popFont();
}

// ---- The form's requests

void LoginScreen::openSupport() {
    // Every opening starts from an empty form, whatever the last one left behind. A zero in the
    // first byte is enough to empty a text buffer, and type 0 means nothing is chosen yet.
    supportOpen = true;
    supportPending = false;
    supportSent = false;
    supportStatus.clear();
    supportType = 0;
    supportUser[0] = '\0';
    supportUserId[0] = '\0';
    supportEmail[0] = '\0';
    supportReason[0] = '\0';
    supportCode[0] = '\0';
    requestCaptcha();
}

void LoginScreen::requestCaptcha() {
    captchaPicture.reset();  // an older captcha still drawing is of no use now
    // Only starts the request; pollSupport takes the reply. Until the new drawing is ready, the
    // form goes on showing the previous one.
    captchaRequest = Http::getAsync(app.config.api_base + "landing_support_captcha.php");
}

// Does nothing while a request is running. The type is the only field checked here; the others are
// sent as typed, and the server's notice tells what it refuses.
void LoginScreen::submitSupport() {
    if (supportPending) return;
    // Also keeps the table index below within 0 to 4.
    if (supportType < 1 || supportType > 5) {
        supportStatus = translateKey("support.pick");
        return;
    }
    supportPending = true;
    supportStatus.clear();

    // The page address and the lang field use the same value, with de for an empty setting.
    const std::string lang = app.config.language.empty() ? std::string("de") : app.config.language;
    const std::string formUrl = app.config.web_base + "index.php?page=login&lang=" + lang;
    const std::string resultUrl = formUrl + "&support=1";
    // The code of the chosen entry is sent, not its translated text: supportType 3 sends "bug".
    FormFields fields{
        {"landing_support", "1"},
        {"lang", lang},
        {"hp_support_check", ""},
        {"support_type", kSupportTypes[supportType - 1].code},
        {"support_username", supportUser},
        {"support_user_id", supportUserId},
        {"support_email", supportEmail},
        {"support_reason", supportReason},
        {"support_code", supportCode},
    };
    // Post, then read the result page in the same task, so the page is read only after the post
    // ended. A failed post is the answer: an older result page would tell something stale.
    supportRequest = Http::runAsync(formUrl, [formUrl, resultUrl, fields = std::move(fields)] {
        const HttpResponse posted = Http::postForm(formUrl, fields);
        // Only status and error are passed on, not the body. pollSupport therefore finds no notice
        // in a failed post and shows the error text, or the general failure text when there is
        // none, as with a plain status 500.
        if (!posted.error.empty() || posted.status >= 400) {
            HttpResponse failed;
            failed.status = posted.status;
            failed.error = posted.error;
            return failed;
        }
        return Http::get(resultUrl);
    });
}

// Called by draw in each frame. It never waits: a slot is read only when its future is ready, and
// both requests are followed independently of each other.
void LoginScreen::pollSupport() {
    if (isFutureReady(captchaRequest)) {
        const HttpResponse response = captchaRequest->get();
        // get() can be called once per future, so the slot is emptied right after it.
        captchaRequest.reset();
        // What precedes the tag, such as an XML declaration, is cut off below. A reply without an
        // SVG is dropped, and the form keeps the captcha it had.
        const auto svgAt = response.body.find("<svg");
        if (response.error.empty() && response.status == 200 && svgAt != std::string::npos) {
            // Drawn on a worker: a drawing from the server may take long to rasterise.
            captchaPicture = runPictureJob([svg = response.body.substr(svgAt)] {
                // The job works on its own copy of the SVG text, since the response is gone when
                // this block ends.
                DecodedPicture picture;
                picture.ok = rasterizeSvg(svg.data(), svg.size(), 236, picture.width, picture.height, picture.rgba);
                // The letters go in after the rasterising, into pixels of the final size.
                if (picture.ok) renderSvgCaptchaText(svg, picture.rgba.data(), picture.width, picture.height, picture.rgba.size());
                return picture;
            });
        }
    }
    // The texture is set here and not on the worker, which only fills memory. A drawing that
    // failed leaves the old texture in place.
    if (std::optional<DecodedPicture> picture = takePicture(captchaPicture); picture && picture->ok)
        setNamedTexture(kCaptchaTexture, picture->rgba.data(), picture->width, picture->height);

    if (isFutureReady(supportRequest)) {
        const HttpResponse response = supportRequest->get();
        supportRequest.reset();
        // Cleared for every outcome, because the form stays locked as long as it is set.
        supportPending = false;
        // An empty paragraph counts like a missing one. The success notice has priority, and the
        // error notice is looked for only without it.
        const std::string ok = paragraphAfterMarker(response.body, "lc-support-ok");
        const std::string error = ok.empty() ? paragraphAfterMarker(response.body, "lc-support-error") : std::string();
        if (!ok.empty()) {
            supportSent = true;
            supportStatus = ok;
        } else if (!error.empty()) {
            supportStatus = error;
        } else {
            // A page with neither notice counts as a failure: a transport error is shown in its
            // own words, otherwise the general text appears.
            supportStatus = response.error.empty() ? std::string(translateKey("support.fail")) : response.error;
        }
    }
}

// ---- The form

void LoginScreen::drawSupportForm() {
    // draw calls this in every frame, so a closed form costs only this test.
    if (!supportOpen) return;
    const UiFonts& fonts = uiFonts();
    const ImGuiIO& io = ImGui::GetIO();
    const float s = uiScale();
    const float W = io.DisplaySize.x;
    const float H = io.DisplaySize.y;

    // Covers the whole display, so the dark background dims the login screen and clicks do not get
    // through to it.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(W, H));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 158));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##support", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    // Background and padding are taken over by Begin, so the style can be popped at once and does
    // not reach the child window.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();

    // At most 680 by 560 scaled, and always 20 away from the window's edges: at 1280 by 500 and
    // scale 1 the panel is 680 by 460.
    const float pw = std::min(W - 40.0f * s, 680.0f * s);
    const float ph = std::min(H - 40.0f * s, 560.0f * s);
    const ImVec2 panel((W - pw) * 0.5f, (H - ph) * 0.5f);
    ImGui::SetCursorScreenPos(ImVec2(0.0f, 0.0f));
    // A click beside the child window below closes the form; clicks inside the child go to the
    // child. The rest of this frame is still drawn, and the form is gone in the next one.
    if (ImGui::InvisibleButton("##supportBg", ImVec2(std::max(W, 1.0f), std::max(H, 1.0f))) && !supportPending)
        supportOpen = false;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 panelEnd(panel.x + pw, panel.y + ph);
    dl->AddRectFilled(panel, panelEnd, IM_COL32(58, 40, 16, 255), 4.0f * s);
    dl->AddRect(panel, panelEnd, IM_COL32(201, 169, 98, 255), 4.0f * s, ImDrawFlags_None, 1.0f);

    ImGui::SetCursorScreenPos(ImVec2(panel.x + 16.0f * s, panel.y + 12.0f * s));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // Flattened for the keyboard: Tab in the freshly opened form reaches the fields in here.
    ImGui::BeginChild("##supportIn", ImVec2(pw - 32.0f * s, ph - 24.0f * s), false, ImGuiWindowFlags_NavFlattened);
    ImGui::PopStyleColor();

    pushFont(fonts.title);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 230, 212, 255));
    ImGui::TextUnformatted(translateKey("support.title"));
    ImGui::PopStyleColor();
    popFont();

    // After success only the notice and the way back remain. Both windows have to be ended before
    // this early return, since ImGui demands an end for every begin.
    if (supportSent) {
        wrappedText(supportStatus.empty() ? std::string(translateKey("support.sent")) : supportStatus,
                    IM_COL32(159, 232, 159, 255));
        if (cardButton(translateKey("support.back"), 160.0f * s)) supportOpen = false;
        ImGui::EndChild();
        ImGui::End();
        return;
    }

    const float column = 150.0f * s;
    // The controls end 48 scaled pixels short of the panel's width: with 680 they are 482 wide and
    // reach 632.
    const float controlWidth = pw - 48.0f * s - column;
    // The width applies only to the next item, so row() must directly precede its control.
    auto row = [&](const char* labelKey) {
        formLabel(translateKey(labelKey), ImGui::GetCursorScreenPos().y, column);
        ImGui::SetNextItemWidth(controlWidth);
    };

    row("support.type");
    // The range test keeps the table index valid and shows the prompt while nothing is chosen.
    const char* preview = supportType >= 1 && supportType <= 5 ? translateKey(kSupportTypes[supportType - 1].key)
                                                               : translateKey("support.pick");
    if (ImGui::BeginCombo("##stype", preview)) {
        for (int i = 0; i < 5; ++i) {
            if (ImGui::Selectable(translateKey(kSupportTypes[i].key), supportType == i + 1)) supportType = i + 1;
        }
        ImGui::EndCombo();
    }
    drawFormHint(translateKey("support.typeHint"), pw);

    row("support.user");
    ImGui::InputText("##suser", supportUser, sizeof supportUser);
    row("support.id");
    // Holds up to 15 digits; the last byte of the buffer is for the zero.
    ImGui::InputText("##sid", supportUserId, sizeof supportUserId, ImGuiInputTextFlags_CallbackCharFilter, digitsOnlyFilter);
    drawFormHint(translateKey("support.idHint"), pw);
    row("support.email");
    ImGui::InputText("##semail", supportEmail, sizeof supportEmail);
    // Uses formLabel directly, because the multi-line field gets its width as an argument and
    // needs no item width.
    formLabel(translateKey("support.desc"), ImGui::GetCursorScreenPos().y, column);
    ImGui::InputTextMultiline("##sreason", supportReason, sizeof supportReason, ImVec2(controlWidth, 72.0f * s));

    {
        formLabel(translateKey("support.code"), ImGui::GetCursorScreenPos().y, column);
        // The name is the one pollSupport stores the pixels under. Until the first captcha has
        // arrived there is no id, and the button stands alone in the row.
        const UiTexture& captcha = loadTexture(kCaptchaTexture);
        if (captcha.id) {
            ImGui::Image(captcha.id, ImVec2(118.0f * s, 40.0f * s));
            ImGui::SameLine();
        }
        if (cardButton(translateKey("support.new"), 180.0f * s)) requestCaptcha();
    }
    row("support.enter");
    ImGui::InputText("##scode", supportCode, sizeof supportCode);
    drawFormHint(translateKey("support.codeHint"), pw);

    // Only the request to pick a type and failure notices get here, because a success has already
    // returned above.
    if (!supportStatus.empty()) {
        wrappedText(supportStatus, IM_COL32(255, 176, 176, 255));
    }

    // The button call stands first in the condition because it also draws the button; with the
    // test for supportPending in front, the button would disappear while waiting.
    if (cardButton(translateKey(supportPending ? "login.wait" : "support.send"), 140.0f * s) && !supportPending)
        submitSupport();
    ImGui::SameLine();
    // Not possible while a request is running, so the reply is shown in the form that sent it.
    if (cardButton(translateKey("support.back"), 140.0f * s) && !supportPending) supportOpen = false;

    ImGui::EndChild();
    ImGui::End();
}
