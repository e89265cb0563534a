// The bank end to end against the stand-in, after a real login, in the main
// frame at 1920x1080: "BANK", the exchange, gift codes, the name colour and a
// checkout, as the back end logged them, each with the login's session; the
// browser is a recording stand-in for the desktop's opener.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/league/BankPage.h"
#include "services/Http.h"
#include "tests/standin/BankRoutes.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"
#include "tests/support/StandInBackEnd.h"
#include "tests/support/TempDir.h"
#include "pages/camp/CampPage.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using testing_support::FakeOpener;
using testing_support::PageHarness;
using testing_support::TempDir;

const std::string kConsent = "Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.";

// Runs one session through a chain of steps: act, wait until the bank has no request pending, then
// compare what arrived. Each check consumes the requests it reports, so a step added without its
// own check would show up in the next one's list.
TEST(BankClient, ActionsAfterARealLoginAsTheBackEndSeesThem) {
    TempDir dir;
    FakeOpener opener(dir);
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const auto market = standin::addMarketRoutes(backEnd);
    const auto bankRoutes = standin::addBankRoutes(backEnd, market);
    Http::init();
    {
        // This block ends before the server stops and Http shuts down, so the app, its frame and
        // the harness are destroyed while both are still up.
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        App app(config);
        ASSERT_TRUE(testing_support::logIn(app));
        PageHarness ui(ImVec2(1920.0f, 1080.0f));
        auto frame = std::make_unique<MainFrame>(app);
        BankPage* bank = frame->bankPage.get();
        // Captures the frame pointer by reference, so the same lambda draws the second MainFrame
        // once the first has been replaced further down.
        const PageHarness::Screen draw = [&] { frame->draw(1.0f / 60.0f); };
        // Replies are taken in while frames are drawn, so waiting means drawing. It reads bank by
        // reference, and bank must point into the living frame whenever this runs.
        const auto idle = [&] { return ui.frameUntil(draw, [&] { return !bank->pending; }); };
        // The bank's requests since the last look, as "METHOD path?query body".
        size_t seen = 0;
        const auto sent = [&] {
            std::vector<std::string> out;
            const std::vector<standin::Request> all = backEnd.requests();
            for (size_t i = seen; i < all.size(); ++i) {
                const standin::Request& r = all[i];
                // The login and the camp talk to the same server. Only checkout paths, or the bank
                // path with a query that starts with page=bank, count here; the rest is skipped.
                const bool checkout =
                    std::find(standin::kCheckoutPaths.begin(), standin::kCheckoutPaths.end(), r.path) != standin::kCheckoutPaths.end();
                if (!checkout && !(r.path == standin::kBankPath && r.query.rfind("page=bank", 0) == 0)) continue;
                EXPECT_EQ(r.sessionCookie, backEnd.sessions().front()) << "the login's session";
                out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + (r.body.empty() ? "" : " " + r.body));
            }
            // Moves past the skipped requests too, so a second call with no new traffic returns an
            // empty list.
            seen = all.size();
            return out;
        };
        const std::string page = "/public/api/client/page.php?page=bank&client_snapshot=1&lang=";
        // A form goes to the same address as the snapshot's GET, with its fields in the body. The
        // language is de here because the config leaves it at its default.
        const std::string post = "POST " + page + "de ";

        ASSERT_TRUE(ui.clickText("BANK", draw));
        ASSERT_TRUE(ui.frameUntil(draw, [&] { return bank->loaded && !bank->pending; })) << bank->errorText;
        EXPECT_EQ(sent(), std::vector<std::string>{"GET " + page + "de"});
        // Clicking the entry of the page that is already open must not load it again.
        ASSERT_TRUE(ui.clickText("BANK", draw));
        EXPECT_FALSE(bank->pending.has_value());
        EXPECT_EQ(sent(), std::vector<std::string>{}) << "again: nothing";

        const double goldBefore = bankRoutes->gold(backEnd.sessions().front());
        // The text goes out as typed, its comma encoded as %2C, but only whole gold counts: 2,5
        // becomes 2, which gives 2 x 100 = 200 silver and takes 2 gold from the wallet.
        bank->goldAmountText = "2,5";
        ui.frame(draw);
        EXPECT_TRUE(ui.shows("= 200 Silber")) << ui.dump();
        ASSERT_TRUE(ui.clickText("OK", draw));
        ASSERT_TRUE(idle());
        EXPECT_EQ(sent(), std::vector<std::string>{post + "exchange_gold_silver=1&gold_amount=2%2C5&client_snapshot=1"});
        EXPECT_DOUBLE_EQ(bankRoutes->gold(backEnd.sessions().front()), goldBefore - 2);

        bank->giftCodeText = standin::kBankGiftCode;
        // The code is typed once and sent twice with identical bodies. The back end accepts the
        // first and refuses the second, so message and colour must follow the reply and not the
        // request.
        for (const bool first : {true, false}) {
            ASSERT_TRUE(ui.clickText("EINLÖSEN", draw));
            ASSERT_TRUE(idle());
            EXPECT_EQ(sent(), std::vector<std::string>{post + "redeem_gift_code=1&gift_code=VELMORA-GIFT&client_snapshot=1"});
            EXPECT_EQ(bank->messageOk, first);
            ui.frame(draw);
            const auto* status = ui.find(first ? "Gutschein eingelöst." : "Gutschein ungültig.");
            ASSERT_TRUE(status) << ui.dump();
            EXPECT_EQ(status->colour, first ? IM_COL32(159, 223, 159, 255) : IM_COL32(255, 153, 153, 255));
        }

        ASSERT_TRUE(ui.clickText("AUSWÄHLEN", draw, 1));  // premium
        bank->nameColorText = "#00ff00";
        ASSERT_TRUE(ui.clickText("SPEICHERN", draw));
        ASSERT_TRUE(idle());
        ASSERT_TRUE(ui.clickText("ZURÜCKSETZEN", draw));
        ASSERT_TRUE(idle());
        // Both saves are checked together, in order. The colour's # is encoded as %23, and the
        // reset sends its own flag in place of a colour.
        EXPECT_EQ(sent(), (std::vector<std::string>{post + "save_name_color=1&name_color=%2300ff00&client_snapshot=1",
                                                    post + "save_name_color=1&name_color_reset=1&client_snapshot=1"}));

        // The advantage packs: the SP list's box ticks the one flag both lists show.
        ASSERT_TRUE(ui.clickText("AUSWÄHLEN", draw, 2));
        ui.frame(draw);
        // The SP list lies below the window's edge: the wheel scrolls the stage down to it.
        for (int turn = 0; turn < 40; ++turn) {
            // Both lists draw the consent text, so the second match belongs to the SP list. It
            // must be wholly visible before its box can be clicked; 40 turns bound the search.
            const auto lists = ui.all(kConsent);
            if (lists.size() == 2 && lists[1]->whole()) break;
            ImGuiIO& io = ImGui::GetIO();
            // The pointer rests over the stage for one frame before the wheel turns, because ImGui
            // scrolls the window it found under the pointer.
            io.MousePos = ImVec2(960.0f, 600.0f);
            ui.frame(draw);
            io.MouseWheel = -1.0f;
            ui.frame(draw);
            io.MouseWheel = 0.0f;
            ui.frame(draw);
        }
        const auto boxes = ui.all(kConsent);
        ASSERT_EQ(boxes.size(), 2u) << ui.dump();
        ASSERT_TRUE(boxes[1]->whole()) << ui.dump();
        // The tick box sits left of its label, so the click goes 14 pixels left of the text's edge
        // and 8 below its top.
        const ImVec2 spBox(boxes[1]->min.x - 14.0f, boxes[1]->min.y + 8.0f);
        ui.click(spBox, draw);
        EXPECT_TRUE(bank->consentGiven);
        // A copy, so that the comparison after the checkout still holds the old value if the
        // snapshot is replaced or changed.
        const nlohmann::json balanceBefore = bank->snapshot["balance"];
        ASSERT_TRUE(ui.clickText("JETZT KAUFEN", draw, 2));  // the SP list's first card
        ASSERT_TRUE(idle());
        // The ticked consent travels as widerruf_verzicht=1 beside the pack's id, and the same id
        // 31 ends the payment address handed to the opener.
        EXPECT_EQ(sent(), std::vector<std::string>{"POST /stripe_advantage_checkout.php ajax=1&pack_id=31&widerruf_verzicht=1"});
        EXPECT_EQ(opener.calls(1), std::vector<std::string>{"https://127.0.0.1/pay/stripe_advantage_checkout/31"});
        ui.frame(draw);
        const auto* opened = ui.find("Zahlungsseite wurde geöffnet.");
        ASSERT_TRUE(opened) << ui.dump();
        EXPECT_EQ(opened->colour, IM_COL32(159, 223, 159, 255));
        // The consent covers one purchase: it is cleared after the checkout, and the next one
        // needs a new tick.
        EXPECT_FALSE(bank->consentGiven);
        EXPECT_EQ(bank->snapshot["balance"], balanceBefore) << "the balance as it was";
        // The checkout's own POST was consumed above and a frame has been drawn since, so a repeat
        // or a reload would appear here.
        EXPECT_EQ(sent(), std::vector<std::string>{}) << "one POST per click";

        // Another language: the snapshot asks in it.
        frame.reset();
        // Set while no frame exists, so that the new frame and its bank page start out in Turkish.
        app.config.language = "tr";
        frame = std::make_unique<MainFrame>(app);
        // The old pointer died with the first frame, and the idle check below reads through this
        // one.
        bank = frame->bankPage.get();
        ASSERT_TRUE(frame->navigate("page=bank"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(sent(), std::vector<std::string>{"GET " + page + "tr"});
    }
    backEnd.stop();
    Http::shutdown();
}

// An accepted exchange or gift code changes what the header shows: from the
// reply's balance while the camp's reload is still out, else from that reload.
TEST(BankClient, AnAcceptedExchangeShowsTheNewAmountsInTheHeader) {
    // The changes are added to the wallet as it stood before the click. The last field picks which
    // of the two sources may deliver the new amounts.
    struct Case {
        const char* name;
        const char* button;
        double goldChange, silverChange;
        bool replyCarriesBalance;
    };
    const Case cases[] = {
        {"an exchange, from the reply", "OK", -3.0, 300.0, true},  // 3 gold at 1:100
        {"an exchange, from the camp's reload", "OK", -3.0, 300.0, false},
        {"a gift code, from the reply", "EINLÖSEN", standin::kBankGiftGold, 0.0, true},
        {"a gift code, from the camp's reload", "EINLÖSEN", standin::kBankGiftGold, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and Http start, so wallets, redeemed codes and sessions do
        // not carry over; the gift code can be accepted in both of its cases.
        standin::Server backEnd(VLM_STANDIN_FIXTURES);
        ASSERT_TRUE(backEnd.start());
        standin::addCampRoutes(backEnd);
        const auto market = standin::addMarketRoutes(backEnd);
        const auto bankRoutes = standin::addBankRoutes(backEnd, market);
        Http::init();
        {
            App app(testing_support::standInConfig(backEnd));
            PageHarness ui(ImVec2(1920.0f, 1080.0f));
            MainFrame frame(app);
            CampPage& camp = *frame.campPage;
            BankPage& bank = *frame.bankPage;
            const PageHarness::Screen draw = [&] { frame.draw(1.0f / 60.0f); };
            const auto campIdle = [&] { return !camp.dataRequest && !camp.extraRequest; };
            // The bank first: its reply hands out the session the camp's requests carry too.
            ASSERT_TRUE(frame.navigate("page=bank"));
            ASSERT_TRUE(ui.frameUntil(draw, [&] { return bank.loaded && !bank.pending; }));
            ASSERT_TRUE(frame.navigate("page=lager"));
            // The camp has to be loaded and quiet before the click, or its first load could be
            // mistaken for the reload counted below.
            ASSERT_TRUE(ui.frameUntil(draw, [&] { return camp.dataLoaded && campIdle(); }));
            ASSERT_TRUE(frame.navigate("page=bank"));
            // One session shows that bank and camp share a wallet, so the amounts looked up by it
            // are the ones the header displays.
            ASSERT_EQ(backEnd.sessions().size(), 1u);
            const std::string session = backEnd.sessions().front();
            const double gold = bankRoutes->gold(session) + c.goldChange, silver = bankRoutes->silver(session) + c.silverChange;
            // Checks the stored amounts and the drawn text, gold without decimals and silver with
            // two. It draws a frame first, since the text found is that of the last frame.
            const auto headerShowsTheNewAmounts = [&] {
                ui.frame(draw);
                EXPECT_DOUBLE_EQ(app.session.gold, gold);
                EXPECT_DOUBLE_EQ(app.session.silver, silver);
                EXPECT_NE(ui.find(formatNumber(gold, 0)), nullptr) << ui.dump();
                EXPECT_NE(ui.find(formatNumber(silver, 2)), nullptr);
            };

            if (c.replyCarriesBalance) {
                market->hold(standin::kCampDataPacing, true);  // the reload cannot tell: only the reply can
            } else {
                // This reply reports success but carries no balance, so the new amounts can reach
                // the header only through the camp. The wallet is set by hand to match; setWallet
                // takes silver before gold.
                standin::Reply taken;
                taken.body = R"({"ok":true,"message":"Getauscht.","success":true})";
                bankRoutes->replaceReply(taken);
                market->setWallet(session, silver, gold);  // what the back end did
            }
            // Counts from the server's start, first load included, which is why the check compares
            // against a count taken just before the click.
            const auto campGets = [&] {
                size_t n = 0;
                for (const standin::Request& r : backEnd.requests()) n += r.path == "/public/api/arena_client_lager.php";
                return n;
            };
            const size_t getsBefore = campGets();
            // Both fields are filled in every case; the button clicked decides which of them is
            // used.
            bank.goldAmountText = "3";
            bank.giftCodeText = standin::kBankGiftCode;
            ui.frame(draw);
            ASSERT_TRUE(ui.clickText(c.button, draw)) << ui.dump();
            ASSERT_TRUE(ui.frameUntil(draw, [&] { return !bank.pending; }));
            // With the camp's answer held back, the header must already be right. The hold is then
            // released and the same check runs again, so the reload must agree with the reply.
            if (c.replyCarriesBalance) {
                headerShowsTheNewAmounts();
                market->hold(standin::kCampDataPacing, false);
            }
            ASSERT_TRUE(ui.frameUntil(draw, campIdle));
            headerShowsTheNewAmounts();
            EXPECT_EQ(campGets(), getsBefore + 1) << "the camp reloads once";
        }
        backEnd.stop();
        Http::shutdown();
    }
}

}  // namespace
