/*
 * Answers a volunteer application form from memory: a data request hands the session a csrf token,
 * a captcha request stores an answer and draws it, and a submission is checked against both. One
 * shared object holds this state, so the caller of addApplicationRoutes can read the token and
 * answer that the handlers use. Sessions are told apart by their cookie value alone. A submission
 * succeeds only after a data request and a captcha request in the same session, in either order.
 * The token survives a submission, the captcha answer does not.
 */
#include "tests/standin/ApplicationRoutes.h"

#include "tests/standin/FormFields.h"
#include "tests/standin/StandIn.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace standin {

namespace {

const char* const kPagePath = "/public/api/client/page.php";
const char* const kCaptchaPath = "/public/api/chatmod_apply_captcha.php";

// 5 x 7 letters; only shapes that cannot be mistaken for each other.
struct Glyph {
    char letter;
    std::array<const char*, 7> rows;
};
// Also the captcha alphabet, because randomLetters draws from this table. A new entry therefore
// becomes a possible captcha letter at once; it needs seven rows of five characters, as captchaPng
// indexes them without checking their length.
const Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"#   #", "#   #", "#   #", "#####", "    #", "    #", "    #"}},
    {'7', {"#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "}},
};

const Glyph* glyphFor(char letter) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == letter) return &g;
    return nullptr;
}

Reply jsonReply(const nlohmann::json& body) {
    Reply reply;
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
    // default handler would throw here.
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

Reply outcome(bool ok, const std::string& message) { return jsonReply({{"ok", ok}, {"message", message}}); }


std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can have where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// True for the empty string too, so a missing message and one of spaces or line breaks are treated
// alike.
bool blank(const std::string& s) {
    for (const char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// Write callback for stb: context is the std::string passed to stbi_write_png_to_func, and the
// bytes are appended so that output in several pieces would also work.
void appendPng(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// White, the letters in dark blue, as PNG bytes.
std::string captchaPng(const std::string& letters) {
    constexpr int scale = 4;
    constexpr int advance = 6 * scale;
    constexpr int height = 48;
    // Five letters give 20 + 5 * 24 = 140 pixels. The last letter starts at 12 + 4 * 24 = 108 and
    // is 20 wide, so it ends at 128, inside the picture.
    const int width = 20 + static_cast<int>(letters.size()) * advance;
    // Three bytes per pixel, rows without padding; 255 everywhere makes the background white. The
    // stride given to the PNG writer, width * 3, must match this layout.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 255);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    // A light line through the letters, so the picture is not plain text.
    for (int x = 0; x < width; ++x) put(x, 14 + (x * 20) / width, 200, 200, 210);
    for (size_t i = 0; i < letters.size(); ++i) {
        const Glyph* glyph = glyphFor(letters[i]);
        if (!glyph) continue;
        const int left = 12 + static_cast<int>(i) * advance;
        // Centred, a letter would start at (48 - 28) / 2 = 10; even positions move up to 8 and odd
        // ones down to 12, which gives a slight zigzag. The light line is drawn earlier, so
        // letters cover it where they cross.
        const int top = (height - 7 * scale) / 2 + (i % 2 == 0 ? -2 : 2);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (glyph->rows[static_cast<size_t>(row)][col] != '#') continue;
                // Each '#' becomes a square of 4 by 4 pixels.
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) put(left + col * scale + dx, top + row * scale + dy, 0x24, 0x3e, 0x92);
            }
    }
    std::string png;
    stbi_write_png_to_func(appendPng, &png, width, height, 3, rgb.data(), width * 3);
    return png;
}

// The lock is taken in the public methods only. The private random helpers change the engine
// without locking, so they must be called with the mutex held; locking again inside them would
// block, as std::mutex is not recursive.
class Applications : public ApplicationBackEnd {
public:
    void useSvgCaptcha(bool svg) override {
        std::lock_guard lock(mutex);
        svgCaptcha = svg;
    }
    // Looks up with find, so asking about an unknown session does not create an entry. The string
    // is copied while the lock is held, so a later captcha cannot change it under the caller.
    std::string captchaAnswer(const std::string& session) const override {
        std::lock_guard lock(mutex);
        const auto it = answers.find(session);
        return it == answers.end() ? "" : it->second;
    }
    std::string csrf(const std::string& session) const override {
        std::lock_guard lock(mutex);
        const auto it = tokens.find(session);
        return it == tokens.end() ? "" : it->second;
    }

    // Creates the token on the session's first request and returns the same one afterwards, so a
    // page loaded twice keeps both forms valid. Requests without a cookie share the entry under
    // the empty key.
    Reply data(const Request& request) {
        std::string token;
        {
            std::lock_guard lock(mutex);
            std::string& slot = tokens[request.sessionCookie];
            if (slot.empty()) slot = randomText("0123456789abcdef", 32);
            token = slot;
        }
        return jsonReply({{"json", {{"username", "marcus"}, {"user_id", 4711}, {"csrf", token}}}});
    }

    Reply captcha(const Request& request) {
        std::string letters;
        bool svg = false;
        {
            std::lock_guard lock(mutex);
            // Copied under the lock so that the number of letters and the picture format agree,
            // even if useSvgCaptcha is called in between. The drawing itself then runs without the
            // lock.
            svg = svgCaptcha;
            std::string& answer = answers[request.sessionCookie];
            // A fresh captcha never repeats the one before it.
            std::string next;
            // A session without an open captcha has an empty answer here, which no draw can equal,
            // so the loop ends after one round.
            do next = randomLetters(svg ? 4 : 5);
            while (next == answer);
            answer = next;
            letters = next;
        }
        Reply reply;
        if (svg) {
            reply.contentType = "image/svg+xml";
            // The four letters are split 1, 2, 1: "KX7A" becomes "K", "X7" and "A", so a reader
            // has to join the text elements in order. The alphabet has no characters that XML
            // would need escaped.
            reply.body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\">"
                         "<rect width=\"120\" height=\"40\" fill=\"#fff\"/>"
                         "<text x=\"8\" y=\"28\" font-size=\"22\">" + letters.substr(0, 1) + "</text>"
                         "<text x=\"30\" y=\"28\" font-size=\"22\" fill=\"#243e92\">" + letters.substr(1, 2) + "</text>"
                         "<text x=\"80\" y=\"28\" font-size=\"22\">" + letters.substr(3, 1) + "</text></svg>";
        } else {
            reply.contentType = "image/png";
            reply.body = captchaPng(letters);
        }
        return reply;
    }

    // Takes token and answer out under the lock, then checks the form on the copies. The first
    // failing check decides the message, and an accepted application is not stored anywhere.
    Reply submit(const Request& request) {
        const std::map<std::string, std::string> form = formMap(request.body);
        // A missing field reads as empty, so the checks below need no separate case for it.
        const auto field = [&](const char* name) {
            const auto it = form.find(name);
            return it == form.end() ? std::string() : it->second;
        };
        std::string token;
        std::string answer;
        {
            std::lock_guard lock(mutex);
            if (auto it = tokens.find(request.sessionCookie); it != tokens.end()) token = it->second;
            // One try per captcha, right or wrong.
            if (auto it = answers.find(request.sessionCookie); it != answers.end()) {
                answer = it->second;
                answers.erase(it);
            }
        }
        // The test for an empty token matters: without it, a session that never asked for data
        // would pass by leaving out csrf_token. The captcha check guards against an empty answer
        // for the same reason.
        if (token.empty() || field("csrf_token") != token)
            return outcome(false, "Sitzung abgelaufen. Bitte das Fenster neu öffnen.");
        // Only the input is converted, since stored answers consist of capitals and digits
        // already; "k3xta" matches "K3XTA".
        if (answer.empty() || upper(field("chatmod_captcha")) != answer) return outcome(false, "Das Captcha ist falsch.");
        if (!field("hp_chatmod").empty()) return outcome(false, "Ungültige Anfrage.");
        const std::string role = field("chatmod_role");
        if (role != "chatmod" && role != "promoter") return outcome(false, "Unbekannte Rolle.");
        if (blank(field("chatmod_message"))) return outcome(false, "Bitte schreibe eine Nachricht.");
        return outcome(true, role == "chatmod" ? "Danke! Deine Bewerbung als Chat-Moderator ist eingegangen."
                                               : "Danke! Deine Bewerbung als Promoter ist eingegangen.");
    }

private:
    std::string randomLetters(size_t n) {
        std::string alphabet;
        for (const Glyph& g : kGlyphs) alphabet += g.letter;
        return randomText(alphabet, n);
    }
    std::string randomText(const std::string& alphabet, size_t n) {
        // Both bounds are inclusive, hence size - 1; the alphabet must not be empty, or the
        // subtraction would wrap around.
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::string out;
        for (size_t i = 0; i < n; ++i) out += alphabet[pick(engine)];
        return out;
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};
    bool svgCaptcha = false;
    std::map<std::string, std::string> tokens;   // by PHPSESSID ("" without one)
    std::map<std::string, std::string> answers;  // the open captcha's answer, by PHPSESSID
};

}  // namespace

std::shared_ptr<ApplicationBackEnd> addApplicationRoutes(Server& server) {
    auto applications = std::make_shared<Applications>();
    server.route("GET", kPagePath, [applications, &server](const Request& request) {
        // The whole query string is compared, so the same parameters in another order go to the
        // fixtures.
        if (request.query == "page=lager&client_chatmod=1") return applications->data(request);
        return server.fixtureReply(request);
    });
    server.route("POST", kPagePath, [applications, &server](const Request& request) {
        if (request.query == "page=lager&client_snapshot=1" && formMap(request.body).count("chatmod_apply") > 0)
            return applications->submit(request);
        return server.fixtureReply(request);
    });
    server.route("GET", kCaptchaPath, [applications](const Request& request) { return applications->captcha(request); });
    return applications;
}

}  // namespace standin
