// The profile panel's account settings (password, e-mail, two-factor login,
// user name) and the portrait choice.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

using namespace catacombs;

namespace {

// Draws a small caption at y and moves y down by 13, so that the inputRow after it starts below
// the text. The callers pass c.cy itself, so the canvas cursor moves along.
void label(ImDrawList* dl, float x, float& y, const char* text) {
    FontScope font(9, false);
    drawText(dl, ImVec2(x, y), rgbColor(0x888888), text);
    y += px(13);
}

// Buttons are drawn at c.cy without moving it, so the first step here has to clear the button row.
// With a row at 100 and a button height of 22, the button ends at 122, the line lies at 128 and
// the next header starts at 136 (before px scaling).
void separator(ImDrawList* dl, float x, float& y, float w) {
    y += px(28);
    dl->AddLine(ImVec2(x, y), ImVec2(x + w, y), rgbColor(0x5E4B35), 1.0f);
    y += px(8);
}

}  // namespace

void CatacombsPage::drawSettings(Canvas& c) {
    const bool idle = !pageRequest;
    const bool twofa = pageJsonBool(snapshot, "twofa");
    const nlohmann::json* profile = objectMember(snapshot, "profile");

    drawSubHeader(c, "Passwort ändern");
    label(c.dl, c.cx, c.cy, "Altes Passwort");
    inputRow(c, "##oldpw", oldPassword, c.cw, true);
    label(c.dl, c.cx, c.cy, "Neues Passwort");
    inputRow(c, "##newpw", newPassword, c.cw, true);
    // The field for the code appears only here, yet totpCode also goes out with the e-mail change
    // and with switching 2FA off. Moving or hiding this input changes what those two requests
    // carry.
    if (twofa) {
        label(c.dl, c.cx, c.cy, "Authenticator-Code");
        inputRow(c, "##totp", totpCode, c.cw, false);
    }
    if (pageButton("##pw", ImVec2(c.cx, c.cy), ImVec2(px(160), px(22)), "PASSWORT SPEICHERN", 9, idle))
        postAction({{"action", "change_pw"}, {"old_pw", oldPassword}, {"new_pw", newPassword}, {"totp_code", totpCode}});
    separator(c.dl, c.cx, c.cy, c.cw);

    drawSubHeader(c, "E-Mail ändern");
    {
        FontScope font(9, false);
        // Without a profile object the address stays blank; the pointer must not be read
        // unchecked.
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0x888888), "Aktuell: " + (profile ? pageJsonString(*profile, "email") : std::string()));
    }
    c.cy += px(14);
    label(c.dl, c.cx, c.cy, "Neue E-Mail");
    inputRow(c, "##mail", newEmail, c.cw, false);
    label(c.dl, c.cx, c.cy, "Altes Passwort (zur Sicherheit)");
    inputRow(c, "##confirmpw", confirmPassword, c.cw, true);
    if (pageButton("##mail-btn", ImVec2(c.cx, c.cy), ImVec2(px(140), px(22)), "EMAIL SPEICHERN", 9, idle))
        postAction({{"action", "change_email"}, {"new_email", newEmail}, {"confirm_pw", confirmPassword}, {"totp_code", totpCode}});
    // Only the view changes; newEmail and confirmPassword keep what was typed. The offset of 148
    // is the save button's width of 140 plus a gap of 8.
    if (framedButton("##mail-cancel", ImVec2(c.cx + px(148), c.cy), ImVec2(px(110), px(22)), "ABBRECHEN", 9, idle)) view = "overview";
    separator(c.dl, c.cx, c.cy, c.cw);

    drawSubHeader(c, "Zwei-Faktor-Authentifizierung");
    {
        FontScope font(9, false);
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0xCCCCCC), twofa ? "Status: 2FA aktiviert" : "Status: 2FA deaktiviert");
    }
    c.cy += px(16);
    if (twofa) {
        // The password comes from confirmPassword, which is typed in the e-mail section above, as
        // this section has no input of its own.
        if (framedButton("##2fa-off", ImVec2(c.cx, c.cy), ImVec2(px(160), px(22)), "2FA DEAKTIVIEREN", 9, idle))
            postAction({{"action", "twofa_disable"}, {"confirm_pw", confirmPassword}, {"totp_code", totpCode}});
    } else if (pageButton("##2fa", ImVec2(c.cx, c.cy), ImVec2(px(140), px(22)), "2FA AKTIVIEREN", 9, idle)) {
        postAction({{"action", "twofa_begin"}});
    }
    separator(c.dl, c.cx, c.cy, c.cw);

    drawSubHeader(c, "Daten Ändern");
    {
        FontScope font(9, false);
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0x888888),
                 "Username ändern kostet 350.000 Gold und ist nur alle 30 Tage möglich.");
        c.cy += px(14);
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0x888888), "Der geänderte Username ist gleichzeitig dein neuer Login-Name.");
        c.cy += px(16);
    }
    // Nothing here sets renameOpen back, so once opened the name field stays on later frames. The
    // early return works because this is the last section; anything added below would be skipped
    // until the first click.
    if (!renameOpen) {
        // The confirmation step: the price stands above, the request goes only from the next button.
        if (pageButton("##uname", ImVec2(c.cx, c.cy), ImVec2(px(160), px(22)), "USERNAME ÄNDERN", 9, idle)) renameOpen = true;
        return;
    }
    inputRow(c, "##newname", newUsername, c.cw, false);
    if (pageButton("##uname-go", ImVec2(c.cx, c.cy), ImVec2(px(180), px(22)), "OK (350.000 GOLD)", 9, idle && !newUsername.empty()))
        postAction({{"action", "change_username"}, {"new_username", newUsername}});
}

void CatacombsPage::drawPortraits(Canvas& c) {
    drawSubHeader(c, "Profilbild");
    const float side = px(48), step = px(52);
    float tx = c.cx;
    for (const nlohmann::json& entry : pageJsonArray(snapshot, "chars")) {
        // Wraps before drawing a tile that would cross the right edge, so a full row leaves no
        // blank row behind it. With a width of 300, tiles start at 0, 52, 104, 156 and 208; the
        // next would end at 260 + 48 = 308 and goes to a new row.
        if (tx + side > c.cx + c.cw) {
            tx = c.cx;
            c.cy += step;
        }
        const int32_t id = pageJsonInt(entry, "id");
        const std::string image = pageJsonString(entry, "image");
        const ImVec2 min(tx, c.cy), max(tx + side, c.cy + side);
        // A character without an image still gets its frame and stays clickable.
        if (!image.empty()) drawImageContain(c.dl, assetPath(image), min, max, 0.5f);
        strokeRect(c.dl, min, max, rgbColor(0x6A4028), 0.0f, 0, 1.0f);
        const std::string id_ = "##ch" + std::to_string(id);
        // The button call stands first in the condition so that it is submitted on each frame; a
        // click while a request runs is dropped.
        if (invisibleButtonAt(id_.c_str(), min, ImVec2(side, side), nullptr, true) && !pageRequest)
            postAction({{"action", "change_avatar_char"}, {"char_id", std::to_string(id)}});
        tx += step;
    }
}
