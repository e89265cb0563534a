// The applications dialog: from the footer the player applies as chat
// moderator or promoter, with a csrf value fetched on opening and a captcha.
//
// [SECTION] Texts and small readers
// [SECTION] Layout helpers
// [SECTION] Requests and replies
// [SECTION] The card

#include "frontend/MainFrame.h"

#include "app/App.h"
#include "config/SettingsFile.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// [SECTION] Texts and small readers

namespace {

// One set of texts for each role on offer. The initialisers below are positional, so a new field
// or a changed order must be carried into both of them. formValue goes to the server as
// chatmod_role, while the other fields are only drawn.
struct Role {
    const char* title;
    const char* icon;
    const char* placeholder;
    const char* formValue;
    const char* description;
};

const Role kChatModerator = {
    "Chat-Moderator",
    "assets/images/chatmod_apply.png",
    "Warum möchtest du Chat-Moderator werden?",
    "chatmod",
    "Wenn du Interesse hast, dich als ehrenamtlicher Chat-Moderator zu bewerben, dann zögere nicht. Die "
    "Voraussetzungen dazu: Du darfst keine gelbe Karte auf deinem Account haben. Du musst bereit sein, dir einen "
    "weiteren Account zu erstellen, um dort den Chat-Mod-Rang zu bekommen. Du erklärst dich bereit, 2-3 Stunden am Tag "
    "und zu verschiedenen Uhrzeiten präsent zu sein. Du stehst neuen Spielern bei Fragen zum Spiel zur Seite. Du "
    "handelst stets neutral.",
};

const Role kPromoter = {
    "Promoter",
    "assets/images/promoter_apply.png",
    "Deine Kanäle in den sozialen Medien und warum du Promoter werden möchtest",
    "promoter",
    "Bewerbe dich als Promoter. Deine Aufgabe als Promoter ist es, regelmäßig Videos, Screenshots und Livestreams zu "
    "machen. Sobald du ins Programm aufgenommen wirst, erhältst du den Titel „Promoter“. Mit diesem Titel steht dir "
    "ein lebenslanges Premium zur Verfügung sowie 50 % Rabatt statt 25 %. In diesem lebenslangen Premium-Paket ist "
    "alles enthalten. Außerdem bekommst du regelmäßig neue Gutschein-Codes, um neue Spieler anzuwerben. Diese kannst "
    "du in deinen Videos, in Beiträgen in den sozialen Medien oder in Livestreams verwenden. Schicke bei der "
    "Bewerbung am besten deine Kanäle in den sozialen Medien mit. Der Admin setzt sich dann mit dir in Verbindung und "
    "klärt alles Weitere mit dir.",
};

// The captcha picture lives in the texture cache under this name, never on disk.
const char* const kCaptchaTexture = "apply-captcha";

// Members of another JSON type than expected count as missing.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member, a number and an empty string all come back as the empty string, so callers
// need one test for "nothing usable".
std::string textMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Only a JSON true counts. The number 1 and the text "true" both read as false.
bool trueMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

// [SECTION] Layout helpers

void wrapWord(std::vector<std::string>& lines, std::string& line, const std::string& word, float maxWidth) {
    // An empty line takes its word without measuring, so a single word wider than maxWidth gets a
    // line to itself and sticks out rather than being split.
    if (line.empty()) {
        line = word;
        return;
    }
    std::string joined = line + " " + word;
    // The blank is measured too. With maxWidth 100, a line of 60, a blank of 4 and a word of 40
    // make 104, so the word starts the next line. textWidth measures in the current font, so the
    // font used for drawing must be pushed before wrapping.
    if (textWidth(joined) > maxWidth) {
        lines.push_back(std::move(line));
        line = word;
    } else {
        line = std::move(joined);
    }
}

// Greedy wrap that breaks at blanks alone. A line break in the text is treated as part of a word.
std::vector<std::string> wrapDescription(const std::string& text, float maxWidth) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::string line;
    size_t start = 0;
    while (true) {
        const size_t blank = text.find(' ', start);
        // Two blanks in a row give an empty word here. Within a line it is joined like any other,
        // so "a  b" keeps both blanks, while blanks at the very start of the text disappear.
        wrapWord(lines, line, text.substr(start, blank == std::string::npos ? std::string::npos : blank - start),
                 maxWidth);
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Leaves 16 units on either side in a narrow window and stops growing at 560. At scale 1 a display
// of 1280 gives 560, and one of 400 gives 368. The text wrapping and the card both take their
// width from here and so cannot drift apart.
float applicationCardWidth(float displayWidth, float S) { return std::min(displayWidth - 32.0f * S, 560.0f * S); }

// The width must be the one the description was wrapped for, since descriptionHeight follows from
// the number of lines.
ApplicationCard applicationCardRect(ImVec2 display, float S, float descriptionHeight, bool withStatus) {
    ApplicationCard card;
    card.width = applicationCardWidth(display.x, S);
    // 470 is the sum of the fixed rows in drawApplications: at scale 1 its bottom buttons end 442
    // below the top, plus the description, which leaves 28 free. A row added or resized there has
    // to be matched here. The extra 22 make room for the status line, which moves the rows down by
    // 20.
    card.height = 470.0f * S + descriptionHeight + (withStatus ? 22.0f * S : 0.0f);
    card.x0 = std::floor((display.x - card.width) * 0.5f);
    // A card taller than the display is not centred but held 12 units from the top, so it
    // overflows at the bottom and the heading stays visible. With height 592 on a display of 600,
    // centring would give 4, so 12 is used.
    card.y0 = std::max(std::floor((display.y - card.height) * 0.5f), 12.0f * S);
    return card;
}

// [SECTION] Requests and replies

void MainFrame::openApplications() {
    applicationsOpen = true;
    applicationStatus.clear();
    applyAsPromoter = false;
    applicantName = app.session.username;
    applicantId = app.session.user_id;
    // A request still running from an earlier opening is kept, and its reply serves this opening
    // as well.
    if (!applicationDataRequest)
        applicationDataRequest = Http::getAsync(app.config.api_base + "client/page.php?page=lager&client_chatmod=1");
    requestApplicationCaptcha();
}

void MainFrame::requestApplicationCaptcha() {
    // Must come before the clearing. While a captcha is on its way, a second call changes nothing,
    // not even the answer typed so far.
    if (captchaRequest) return;
    // The answer belongs to the old captcha, so it goes together with the picture and the text.
    // Until the new one arrives the box is plain white.
    captchaAnswer.clear();
    captchaImageName.clear();
    captchaText.clear();
    captchaPicture.reset();  // an older captcha still decoding is of no use now
    captchaRequest = Http::getAsync(app.config.api_base + "chatmod_apply_captcha.php");
}

// Collects whatever has finished since the last call: the applicant's data, the decoded captcha
// picture, the captcha download and the reply to a submission. Each request is reset once its
// result is taken, which also lifts the guards and enables the buttons that test it.
void MainFrame::pollApplication() {
    finishSkinNotice();

    if (isFutureReady(applicationDataRequest)) {
        const HttpResponse response = applicationDataRequest->get();
        applicationDataRequest.reset();
        // With exceptions switched off, a body that is no JSON gives a discarded value instead of
        // throwing. The flag is read before the value is moved into unwrapJsonReply.
        nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
        const bool discarded = parsed.is_discarded();
        const nlohmann::json reply = unwrapJsonReply(std::move(parsed));
        if (!discarded && reply.is_object()) {
            const std::string name = textMember(reply, "username");
            // An empty or missing name leaves the session's name in place. The id below is handled
            // the same way when it is no number.
            if (!name.empty()) applicantName = name;
            if (const nlohmann::json* id = member(reply, "user_id"); id && id->is_number())
                applicantId = clampedJsonInteger(*id, std::numeric_limits<int64_t>::min(),
                                                 std::numeric_limits<int64_t>::max());
            // Unlike name and id, this is overwritten even when the member is missing. An empty
            // value makes sendApplication refuse to send.
            applicationCsrf = textMember(reply, "csrf");
        }
    }

    // Stands before the download check, so a decoding job started further down is looked at in a
    // later call at the earliest. The name is set after the texture exists, because
    // drawApplications takes a non-empty name as the sign to draw it.
    if (std::optional<DecodedPicture> picture = takePicture(captchaPicture); picture && picture->ok) {
        setNamedTexture(kCaptchaTexture, picture->rgba.data(), picture->width, picture->height);
        captchaImageName = kCaptchaTexture;
    }

    if (isFutureReady(captchaRequest)) {
        const HttpResponse response = captchaRequest->get();
        captchaRequest.reset();
        const std::string& body = response.body;
        // 0x89 is the first byte of the eight-byte PNG signature, hence the size test. Where char
        // is signed that byte reads as -119 and would never equal 0x89, so it is cast first.
        if (body.size() > 7 && static_cast<unsigned char>(body[0]) == 0x89) {
            captchaImageName.clear();
            // Decoded on a worker; a picture that does not decode leaves the box white.
            captchaPicture = runPictureJob([png = body] {
                // The job works on its own copy of the bytes, since body refers to a response that
                // is gone when this block ends.
                DecodedPicture picture;
                picture.ok = decodeImageBytes(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture.width,
                                              picture.height, picture.rgba);
                return picture;
            });
        } else {
            // A captcha that is no PNG is read as SVG markup: the contents of its text elements
            // are strung together in document order. An element without its closing part ends the
            // search and keeps what was found before it.
            captchaText.clear();
            size_t at = 0;
            while (true) {
                const size_t open = body.find("<text", at);
                if (open == std::string::npos) break;
                const size_t close = body.find('>', open + 5);
                if (close == std::string::npos) break;
                const size_t end = body.find("</text>", close + 1);
                if (end == std::string::npos) break;
                // For <text x="5">K</text> the opening tag closes at 11 and the end tag starts at
                // 13, so one character from position 12 is taken. The next search begins at 20,
                // behind the seven characters of the end tag.
                captchaText.append(body, close + 1, end - close - 1);
                at = end + 7;
            }
        }
    }

    if (isFutureReady(applicationSubmitRequest)) {
        const HttpResponse response = applicationSubmitRequest->get();
        applicationSubmitRequest.reset();
        nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
        // An empty body or an HTML page ends up here and counts as a failed submission. The
        // message is kept so the player can send it again.
        if (parsed.is_discarded()) {
            applicationSent = false;
            applicationStatus = "Senden fehlgeschlagen";
        } else {
            const nlohmann::json reply = unwrapJsonReply(std::move(parsed));
            // A reply without a true "ok" is a refusal. The flag also picks the colour of the
            // status line, green or red.
            applicationSent = trueMember(reply, "ok");
            applicationStatus = textMember(reply, "message");
            if (applicationStatus.empty())
                applicationStatus = applicationSent ? "Bewerbung wurde gesendet." : "Senden fehlgeschlagen";
            // Cleared on success alone; after a refusal, such as a wrong captcha, the text stays
            // in the field.
            if (applicationSent) applicationMessage.clear();
        }
        // Every answer to a submission brings a fresh captcha.
        requestApplicationCaptcha();
    }
}

void MainFrame::sendApplication() {
    // Without the csrf value nothing is sent. It arrives with the data openApplications requests,
    // so the player is asked to open the dialog again.
    if (applicationCsrf.empty()) {
        applicationSent = false;
        applicationStatus = "Bitte das Fenster neu öffnen und erneut senden.";
        return;
    }
    const FormFields fields = {
        {"chatmod_apply", "1"},
        {"client_snapshot", "1"},
        {"chatmod_role", applyAsPromoter ? kPromoter.formValue : kChatModerator.formValue},
        {"csrf_token", applicationCsrf},
        {"chatmod_message", applicationMessage},
        {"chatmod_captcha", captchaAnswer},
        {"hp_chatmod", ""},
    };
    // While this is set the ABSENDEN button is disabled; pollApplication resets it when the reply
    // is in.
    applicationSubmitRequest =
        Http::postFormAsync(app.config.api_base + "client/page.php?page=lager&client_snapshot=1", fields);
}

// [SECTION] The card

void MainFrame::drawFieldLabel(const char* name) {
    pushUiFont(11.0f, false);
    drawText(cardList, ImVec2(cardLeft, cardY), rgbColor(0xc4a574), name);
    popFont();
    cardY += 16.0f * contentScale();
}

// Leaves cardY alone so that both options can share a row; the caller moves on afterwards. The
// clickable area is 150 wide and covers the label as well as the circle.
bool MainFrame::drawRoleOption(const char* id, const char* label, bool selected, float x) {
    const float S = contentScale();
    const float y = cardY;
    const bool clicked = invisibleButtonAt(id, ImVec2(x, y), ImVec2(150.0f * S, 22.0f * S));
    const ImVec2 centre(x + 7.0f * S, y + 10.0f * S);
    cardList->AddCircleFilled(centre, 7.0f * S, rgbColor(0x120c07), 16);
    cardList->AddCircle(centre, 7.0f * S, rgbColor(0xc9a962), 16, S);
    if (selected) cardList->AddCircleFilled(centre, 3.5f * S, rgbColor(0x4a90d9), 12);
    pushUiFont(14.0f, false);
    drawText(cardList, ImVec2(x + 20.0f * S, y + 2.0f * S), rgbColor(0xf3e6c4), label);
    popFont();
    return clicked;
}

// Takes its position from the caller and does not move cardY. A disabled button is still drawn,
// with a duller label.
bool MainFrame::drawDialogButton(const char* id, ImVec2 pos, float width, const char* label, bool enabled) {
    const float S = contentScale();
    const ImVec2 max(pos.x + width, pos.y + 28.0f * S);
    const bool clicked = invisibleButtonAt(id, pos, ImVec2(width, 28.0f * S), nullptr, enabled);
    fillGradientV(cardList, pos, max, rgbColor(0x4d260f), rgbColor(0x2b1509));
    strokeRect(cardList, pos, max, rgbColor(0xc9a962), 3.0f * S, 0, 2.0f * S);
    pushUiFont(12.0f, true);
    drawTextCentered(cardList, pos, max, rgbColor(enabled ? 0xf0d878 : 0x8a7040), label);
    popFont();
    return clicked;
}

void MainFrame::drawApplications() {
    if (!applicationsOpen) return;
    // Chosen before the options are drawn, so a click on the other role changes picture, title and
    // description from the next frame on.
    const Role& role = applyAsPromoter ? kPromoter : kChatModerator;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float W = display.x;
    const float H = display.y;
    const float S = contentScale();
    const float pad = 16.0f * S;
    const float iw = applicationCardWidth(W, S) - 2.0f * pad;

    pushUiFont(13.0f, false);
    // Wrapped under the same 13-unit font that draws the lines further down; another font there
    // would make them miss the width measured here.
    const std::vector<std::string> lines = wrapDescription(role.description, iw);
    const float lineH = fontSize() * 1.35f;
    popFont();
    const float descH = std::max(static_cast<float>(lines.size()) * lineH, lineH);
    const ApplicationCard card = applicationCardRect(display, S, descH, !applicationStatus.empty());
    const float x0 = card.x0;
    const float y0 = card.y0;
    const float cw = card.width;
    const ImVec2 cardMin(x0, y0);
    const ImVec2 cardMax(x0 + cw, y0 + card.height);
    applicationCardMin = cardMin;
    applicationCardMax = cardMax;

    // A window of its own over the whole display: the stage's buttons lie under
    // the dim layer and must not take its clicks.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##apply-layer", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has read both values by now. Popping them here keeps them away from the child window
    // of the message field.
    ImGui::PopStyleVar(2);
    ImGui::PushID("bewerbung");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    cardList = dl;

    dl->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(W, H), rgbColor(0x000000, 184));
    fillGradientV(dl, cardMin, cardMax, rgbColor(0x3a2414), rgbColor(0x1c1008));
    strokeRect(dl, cardMin, cardMax, rgbColor(0xc9a962), 6.0f * S, 0, 2.0f * S);

    drawImageContain(dl, assetPath(role.icon), ImVec2(x0 + pad, y0 + pad),
                     ImVec2(x0 + pad + 72.0f * S, y0 + pad + 72.0f * S), 0.5f);
    pushUiFont(18.0f, true);
    drawText(dl, ImVec2(x0 + pad + 84.0f * S, y0 + pad + 22.0f * S), rgbColor(0xf0d878), role.title);
    popFont();

    float y = y0 + pad + 80.0f * S;
    pushUiFont(13.0f, false);
    for (const std::string& line : lines) {
        drawText(dl, ImVec2(x0 + pad, y), rgbColor(0xe8d5a0), line);
        y += lineH;
    }
    popFont();
    y += 6.0f * S;

    if (!applicationStatus.empty()) {
        pushUiFont(13.0f, true);
        // Server text: drawn as it stands, never used as a format.
        drawText(dl, ImVec2(x0 + pad, y), rgbColor(applicationSent ? 0xb7e3a1 : 0xf0a0a0), applicationStatus);
        popFont();
        y += 20.0f * S;
    }

    // From here on the layout runs through cardLeft and cardY, which the helpers read, instead of
    // the local y.
    cardLeft = x0 + pad;
    cardY = y;
    pushUiFont(11.0f, false);
    drawText(dl, ImVec2(cardLeft, cardY), rgbColor(0xc4a574), "BEWERBUNG FÜR");
    popFont();
    cardY += 16.0f * S;

    if (drawRoleOption("##role-mod", "Chat-Moderator", !applyAsPromoter, x0 + pad)) applyAsPromoter = false;
    if (drawRoleOption("##role-pro", "Promoter", applyAsPromoter, x0 + pad + 180.0f * S)) applyAsPromoter = true;
    cardY += 26.0f * S;

    // Three colours, three style variables and one font stay pushed for all fields and are popped
    // together after the captcha field. The counts there must follow any change here.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, rgbColor(0x120c07));
    ImGui::PushStyleColor(ImGuiCol_Border, rgbColor(0x8a6a32));
    ImGui::PushStyleColor(ImGuiCol_Text, rgbColor(0xf3e6c4));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, S);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f * S);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f * S, 6.0f * S));
    pushUiFont(14.0f, false);

    drawFieldLabel("USERNAME");
    // InputText needs a string it may write to, even when read-only. A local copy keeps
    // applicantName out of its reach.
    std::string shownName = applicantName.empty() ? app.session.username : applicantName;
    ImGui::SetCursorScreenPos(ImVec2(cardLeft, cardY));
    ImGui::SetNextItemWidth(iw);
    ImGui::InputText("##user", &shownName, ImGuiInputTextFlags_ReadOnly);
    cardY += 30.0f * S;

    drawFieldLabel("ID");
    std::string shownId = std::to_string(applicantId > 0 ? applicantId : app.session.user_id);
    ImGui::SetCursorScreenPos(ImVec2(cardLeft, cardY));
    ImGui::SetNextItemWidth(iw);
    ImGui::InputText("##id", &shownId, ImGuiInputTextFlags_ReadOnly);
    cardY += 30.0f * S;

    drawFieldLabel("NACHRICHT");
    const ImVec2 messageMin(cardLeft, cardY);
    const ImVec2 messageMax(cardLeft + iw, cardY + 88.0f * S);
    // The multi-line field is a child window drawn above this list; its own
    // background is painted here instead, so the placeholder shows through.
    dl->AddRectFilled(messageMin, messageMax, rgbColor(0x120c07), 3.0f * S);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, rgbColor(0x120c07, 0));
    ImGui::SetCursorScreenPos(messageMin);
    ImGui::InputTextMultiline("##apply-msg", &applicationMessage, ImVec2(iw, 88.0f * S));
    // Refers to the item submitted last, so it has to follow the field directly. It hides the
    // placeholder as soon as the player clicks into the empty field.
    const bool editingMessage = ImGui::IsItemActive();
    ImGui::PopStyleColor();
    if (applicationMessage.empty() && !editingMessage)
        drawText(dl, ImVec2(cardLeft + 8.0f * S, cardY + 6.0f * S), rgbColor(0xc4a574, 160), role.placeholder);
    cardY += 94.0f * S;

    drawFieldLabel("CAPTCHA");
    const ImVec2 boxMin(cardLeft, cardY);
    const ImVec2 boxMax(cardLeft + 118.0f * S, cardY + 40.0f * S);
    dl->AddRectFilled(boxMin, boxMax, IM_COL32_WHITE, 3.0f * S);
    if (!captchaImageName.empty()) {
        drawImageContain(dl, captchaImageName, boxMin, boxMax, 0.5f);
    } else if (!captchaText.empty()) {
        pushUiFont(18.0f, true);
        for (size_t i = 0; i < captchaText.size(); ++i) {
            const float cx = boxMin.x + 8.0f * S + static_cast<float>(i) * 16.0f * S;
            if (cx > W) break;  // nothing further can be seen
            // One byte is drawn at a time, 16 units apart. At scale 1 the seventh starts at 104
            // within a box 118 wide, so seven fit.
            drawText(dl, ImVec2(cx, cardY + 8.0f * S), rgbColor(0x243e92), std::string_view(&captchaText[i], 1));
        }
        popFont();
    }
    ImGui::SetCursorScreenPos(ImVec2(boxMax.x + 8.0f * S, cardY + 4.0f * S));
    ImGui::SetNextItemWidth(90.0f * S);
    ImGui::InputText("##apply-cap", &captchaAnswer);

    popFont();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(3);

    // Disabled while a captcha is being fetched, matching the early return in
    // requestApplicationCaptcha.
    if (drawDialogButton("##cap-new", ImVec2(boxMax.x + 108.0f * S, cardY + 4.0f * S), 150.0f * S, "NEUES CAPTCHA",
                         !captchaRequest))
        requestApplicationCaptcha();
    cardY += 52.0f * S;
    // Clearing the flag does not leave the function: the rest of this frame is still drawn, so
    // PopID and End below are reached. The offset of 230 is two buttons of 110 and a gap of 10.
    if (drawDialogButton("##apply-close", ImVec2(x0 + cw - pad - 230.0f * S, cardY), 110.0f * S, "SCHLIESSEN", true))
        applicationsOpen = false;
    if (drawDialogButton("##apply-send", ImVec2(x0 + cw - pad - 110.0f * S, cardY), 110.0f * S, "ABSENDEN",
                         !applicationSubmitRequest))
        sendApplication();

    // Given last: the first item under the mouse keeps the hover, so the card's
    // controls win over the card, and the card wins over the dim layer.
    ImGui::SetCursorScreenPos(cardMin);
    // Its result is ignored on purpose. It takes clicks on empty parts of the card, which would
    // otherwise reach the layer below and close the dialog.
    ImGui::InvisibleButton("##apply-card", ImVec2(cw, card.height));
    ImGui::SetCursorScreenPos(ImVec2(0.0f, 0.0f));
    if (ImGui::InvisibleButton("##apply-dim", display)) applicationsOpen = false;

    ImGui::PopID();
    ImGui::End();
    // The draw list belongs to this window and frame, so the pointer is not kept past it.
    cardList = nullptr;
}
