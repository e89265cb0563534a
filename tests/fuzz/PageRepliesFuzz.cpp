// Any bytes as the back end's replies to a native page, through the page's own
// reply handling and a headless frame of its drawing after each reply.
//
// Selector: c camp, m market, l league (and its mercenaries), b bank,
// k catacombs, r ranking, e arena editor. Replies (FuzzReplies.h) answer the
// request their letter names; when none of that kind is out, the page is
// first made to send one the way it does itself. One frame follows each. Three
// letters are no reply:
//   o  opens the page; for the market and the league the body is the
//      navigation target ("page=auktionshaus", "view=clan", ...)
//   x  a click where the body's "x y" points (two frames)
//   t  a pause: the frame lasts the body's seconds
//
//   camp:      d data, e extras, a action, u upgrade, r repair
//   market:    p page, a action
//   league:    p view, a mercenary action
//   bank:      p snapshot, a action, c checkout
//   catacombs: p page, a action, s SP donation, f reinforcement list, g reinforcement donation
//   ranking:   p page
//   editor:    p access, l arena, s save, d delete
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "pages/league/BankPage.h"
#include "pages/league/LeaguePage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "pages/profile/CatacombsPage.h"
#include "pages/profile/RankingPage.h"
#include "tests/fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_replies::Reply;

const ImVec2 kOrigin(20.0f, 10.0f);
constexpr float kWidth = 1200.0f;

// One kind of request the page sends: its letter, its slot and how the page is made to send it.
struct Request {
    char letter;
    RequestSlot* slot;
    std::function<void()> send;
};

struct PageUnderTest {
    std::function<void()> draw;  // inside the full-display window
    std::function<void(const std::string& target)> open;
    std::vector<Request> requests;
};

void drawInWindow(const std::function<void()>& draw) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##page-fuzz", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
}

void run(PageUnderTest& page, const std::vector<Reply>& replies) {
    const auto frame = [&] { drawInWindow(page.draw); };
    const auto holdAll = [&] {
        for (Request& r : page.requests) fuzz_replies::hold(*r.slot);
    };
    for (const Reply& reply : replies) {
        float dt = 0.1f;
        if (reply.kind == 'o') {
            page.open(reply.body);
        } else if (reply.kind == 'x') {
            fuzz_replies::click(reply.body, frame, holdAll);
        } else if (reply.kind == 't') {
            dt = fuzz_replies::pauseSeconds(reply.body);
        } else {
            std::string letters;
            for (const Request& r : page.requests) letters += r.letter;
            Request& request = page.requests[fuzz_replies::pick(reply.kind, letters)];
            if (!*request.slot) {
                request.send();
                // Some requests leave in the page's next frame (the repair's countdown).
                if (!*request.slot) fuzz_replies::frame(frame);
            }
            fuzz_replies::answer(*request.slot, reply);
        }
        fuzz_replies::frame(frame, dt);
        holdAll();
    }
}

const FormFields kAction = {{"action", "buy"}, {"item_id", "1"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    App& app = fuzz_replies::freshApp();
    const std::vector<Reply> replies =
        fuzz_replies::splitReplies(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    switch (fuzz_replies::pick(static_cast<char>(data[0]), "cmlbkre")) {
    case 0: {
        CampPage camp(app, [] {}, [](const std::string&) {});
        PageUnderTest page{[&] {
                               camp.draw(kOrigin, kWidth);
                               camp.drawGladiatorStrip(ImVec2(1300.0f, 0.0f));
                           },
                           [&](const std::string&) { camp.load(); },
                           {{'d', &camp.dataRequest, [&] { camp.load(); }},
                            {'e', &camp.extraRequest, [&] { camp.load(); }},
                            {'a', &camp.actionRequest, [&] { camp.postAction(kAction, "Gekauft"); }},
                            {'u', &camp.upgradeRequest,
                             [&] { camp.postUpgrade({{"action", "upgrade_weapon"}, {"inventory_id", "1"}}); }},
                            // What the repair modal's OK leaves for the end of its countdown.
                            {'r', &camp.repairRequest, [&] {
                                 camp.repairPercent = 50;
                                 camp.repairPhase = 1;
                                 camp.repairPhaseUntil = 0.0;
                             }}}};
        run(page, replies);
        break;
    }
    case 1: {
        MarketPage market(app);
        PageUnderTest page{[&] { market.draw(kOrigin, kWidth); },
                           [&](const std::string& target) { market.open(target); },
                           {{'p', &market.pending, [&] { market.load(); }},
                            {'a', &market.pending, [&] { market.postAction(kAction); }}}};
        run(page, replies);
        break;
    }
    case 2: {
        LeaguePage league(app);
        PageUnderTest page{[&] { league.draw(kOrigin, kWidth); },
                           [&](const std::string& target) { league.open(target); },
                           {{'p', &league.request, [&] { league.load(); }},
                            {'a', &league.request, [&] { league.postAction({{"action", "send_out"}, {"char_id", "1"}}); }}}};
        run(page, replies);
        break;
    }
    case 3: {
        BankPage bank(app);
        PageUnderTest page{[&] { bank.draw(kOrigin, kWidth); },
                           [&](const std::string&) { bank.open(); },
                           {{'p', &bank.pending, [&] { bank.request({}); }},
                            {'a', &bank.pending, [&] { bank.request({{"action", "exchange"}, {"gold", "1"}}); }},
                            {'c', &bank.pending, [&] { bank.startCheckout("api/paypal_checkout.php", 1); }}}};
        run(page, replies);
        break;
    }
    case 4: {
        CatacombsPage catacombs(app);
        PageUnderTest page{[&] { catacombs.draw(kOrigin, kWidth); },
                           [&](const std::string&) { catacombs.open(); },
                           {{'p', &catacombs.pageRequest, [&] { catacombs.load(); }},
                            {'a', &catacombs.pageRequest, [&] { catacombs.postAction({{"action", "search"}}); }},
                            {'s', &catacombs.pageRequest, [&] { catacombs.donateSp(5); }},
                            {'f', &catacombs.reinforceRequest, [&] { catacombs.loadReinforcements(); }},
                            {'g', &catacombs.reinforceRequest, [&] { catacombs.donateReinforcement("wall"); }}}};
        run(page, replies);
        break;
    }
    case 5: {
        RankingPage ranking(app);
        PageUnderTest page{[&] { ranking.draw(kOrigin, kWidth); },
                           [&](const std::string&) { ranking.open(); },
                           {{'p', &ranking.pageRequest, [&] { ranking.load(); }}}};
        run(page, replies);
        break;
    }
    default: {
        ArenaEditorPage editor(app, [](const std::string&) {});
        PageUnderTest page{[&] { editor.draw(kOrigin, kWidth); },
                           [&](const std::string&) { editor.open(); },
                           {{'p', &editor.request, [&] { editor.load(); }},
                            {'l', &editor.request, [&] { editor.loadArena(); }},
                            {'s', &editor.request, [&] { editor.save(); }},
                            {'d', &editor.request, [&] { editor.deletePublished(); }}}};
        run(page, replies);
        break;
    }
    }
    fuzz_replies::finishInput();
    return 0;
}
