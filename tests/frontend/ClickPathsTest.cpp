// Every link of the main frame's header, teaser and footer and of the login
// footer, clicked where its text is drawn, and where each one leads: a page of
// the main frame, the browser (a recording stand-in for the desktop's opener),
// a dialog. And the camp's reload after a page's form was posted successfully.
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "frontend/WebPage.h"

#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/PageHarness.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::RecordedText;
using testing_support::FakeOpener;
using testing_support::TempDir;
using testing_support::TextRecorder;

constexpr auto kGiveUpAfter = std::chrono::seconds(30);

class ClickPaths : public ::testing::Test {
protected:
    ClickPaths() : backEnd(VLM_STANDIN_FIXTURES) {}
    void SetUp() override {
        ASSERT_TRUE(backEnd.start());
        Http::init();
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        config.public_root = base.file("public");
        config.language = "de";
    }
    void TearDown() override { Http::shutdown(); }

    // One frame with the kit's texts recorded; the text drawn as shown, or null.
    const RecordedText* drawn(const std::function<void()>& draw, const std::string& shown) {
        texts.clear();
        ui.frame(draw);
        return texts.find(shown);
    }
    // Clicks the middle of a drawn text (or a point beside it); false when it is not drawn.
    // A text below the window's bottom (the footer under a long page) is
    // scrolled into view with the mouse wheel first, as a player would.
    bool clickText(const std::function<void()>& draw, const std::string& shown, float right = 0.0f) {
        const RecordedText* t = drawn(draw, shown);
        const float bottom = ImGui::GetIO().DisplaySize.y;
        for (int wheel = 0; t && t->centre().y > bottom - 4.0f && wheel < 100; ++wheel) {
            ImGui::GetIO().MousePos = ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, bottom * 0.5f);
            ImGui::GetIO().MouseWheel = -1.0f;
            t = drawn(draw, shown);
        }
        if (!t) return false;
        const ImVec2 at = right > 0.0f ? ImVec2(t->max.x + right, t->centre().y) : t->centre();
        ui.click(at, draw);
        ImGui::GetIO().MousePos = ImVec2(-1000.0f, -1000.0f);
        ui.frame(draw);
        return true;
    }
    size_t requestsTo(const std::string& path) const {
        const std::vector<standin::Request> all = backEnd.requests();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const standin::Request& r) { return r.path == path; }));
    }

    standin::Server backEnd;
    TempDir base;
    ClientConfig config;
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    TextRecorder texts;
};

TEST_F(ClickPaths, HeaderRowsAndTheTeaserOpenTheirPages) {
    App app(config);
    app.session.user_id = 4711;
    MainFrame frame(app);
    const auto draw = [&] { frame.draw(1.0f / 60.0f); };
    ui.frame(draw);

    struct Case {
        const char* text;
        float beside;  // the header rows' links lie right of their tags
        int32_t pageIndex;
        const char* query;  // of the server page, for pages without a native one
    };
    const Case cases[] = {
        {"[N]", 30.0f, 7, "page=nachrichten"},
        {"[S]", 30.0f, 7, "page=nachrichten"},
        {"[Hilfe]", 0.0f, 7, "page=hilfe"},
        {"ZUM MARKTPLATZ", 0.0f, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame.navigate("page=lager");
        ui.frame(draw);
        ASSERT_EQ(frame.pageIndex, 0);
        // The teaser lies below the camp: clicked only once the camp's replies
        // and pictures are in, so it does not move between finding and clicking.
        const CampPage& camp = *frame.campPage;
        ASSERT_TRUE(ui.frameUntil(
            draw, [&] { return camp.dataLoaded && !camp.dataRequest && !camp.extraRequest && testing_support::picturesIdle(); },
            kGiveUpAfter));
        ASSERT_TRUE(clickText(draw, c.text, c.beside));
        EXPECT_EQ(frame.pageIndex, c.pageIndex);
        if (c.query) {
            EXPECT_EQ(frame.webPage->currentQuery(), c.query);
        }
    }
}

TEST_F(ClickPaths, HeaderAndFooterLinksOpenTheBrowserOrTheirDialog) {
    FakeOpener opener(base);
    App app(config);
    MainFrame frame(app);
    const auto draw = [&] { frame.draw(1.0f / 60.0f); };
    // The camp's replies lengthen the page and move the footer: a link found
    // before they land may lie elsewhere by the click, so they land first.
    ASSERT_TRUE(testing_support::drawUntilSettled(
        "the camp's replies", [&] { ui.frame(draw); },
        [&] { return frame.campPage->dataLoaded && !frame.campPage->dataRequest && !frame.campPage->extraRequest; }));
    const std::string root = backEnd.baseUrl() + "/";
    const std::vector<std::pair<const char*, std::string>> links = {
        {"[Discord]", "https://discord.gg/velmora"},
        {"IMPRESSUM", root + "impressum.php"},
        {"AGB", root + "agb.php"},
        {"DATENSCHUTZ", root + "datenschutz.php"},
        {"WIDERRUFSBELEHRUNG", root + "widerruf.php"},
    };
    std::vector<std::string> expected;
    for (const auto& [text, url] : links) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clickText(draw, text));
        expected.push_back(url);
        // Each link is an opener process of its own: waited for one by one, in order.
        EXPECT_EQ(opener.calls(expected.size()), expected);
    }
    EXPECT_FALSE(frame.applicationsOpen);
    ASSERT_TRUE(clickText(draw, "BEWERBUNGEN"));
    EXPECT_TRUE(frame.applicationsOpen);
    EXPECT_EQ(frame.pageIndex, 0);
    EXPECT_EQ(opener.calls(expected.size()).size(), expected.size());  // the dialog is no browser link
}

TEST_F(ClickPaths, EveryLoginFooterLinkLeadsWhereItSays) {
    FakeOpener opener(base);
    App app(config);
    LoginScreen screen(app);
    const auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    const std::string root = backEnd.baseUrl() + "/";
    const std::vector<std::pair<const char*, std::string>> links = {
        {"Passwort vergessen", config.web_base + "index.php?page=login&forgot=1&lang=de"},
        {"Impressum", root + "impressum.php"},
        {"AGB", root + "agb.php"},
        {"Datenschutz", root + "datenschutz.php"},
    };
    std::vector<std::string> expected;
    for (const auto& [text, url] : links) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clickText(draw, text)) << "not drawn";
        expected.push_back(url);
        EXPECT_EQ(opener.calls(expected.size()), expected);
    }
    EXPECT_FALSE(screen.supportOpen);
    ASSERT_TRUE(clickText(draw, "Support"));
    EXPECT_TRUE(screen.supportOpen);
    EXPECT_EQ(opener.calls(expected.size()).size(), expected.size());
}

// A page's form post that the server accepts changes the player's data: the
// camp (and with it the header) is loaded again. A refused post changes nothing.
TEST_F(ClickPaths, ASuccessfulPagePostReloadsTheCamp) {
    struct Case {
        const char* reply;
        bool reloads;
    };
    const Case cases[] = {
        {R"({"ok": true, "json": {"ok": true, "message": "Gekauft."}})", true},
        {R"({"ok": true, "doc": []})", true},
        {R"({"ok": false, "message": "Zu wenig Gold."})", false},
        {"<html>500</html>", false},
    };
    const std::string camp = "/public/api/arena_client_lager.php";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        App app(config);
        MainFrame frame(app);
        const auto draw = [&] { frame.draw(1.0f / 60.0f); };
        if (!frame.navigate("page=wp_form")) frame.webPage->navigate("page=wp_form");  // what the host does for server pages
        const auto until = std::chrono::steady_clock::now() + kGiveUpAfter;
        const auto campPending = [&] { return frame.campPage->dataRequest.has_value() || frame.campPage->extraRequest.has_value(); };
        while ((!frame.webPage->isLoaded() || campPending() || requestsTo(camp) == 0) &&
               std::chrono::steady_clock::now() < until) {
            ui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(frame.webPage->isLoaded());
        const size_t before = requestsTo(camp);
        frame.webPage->onResponse(HttpResponse{200, c.reply, "", "application/json"}, true);
        for (int i = 0; i < 3; ++i) ui.frame(draw);
        if (c.reloads) {
            const auto reloadUntil = std::chrono::steady_clock::now() + kGiveUpAfter;
            while (requestsTo(camp) == before && std::chrono::steady_clock::now() < reloadUntil) {
                ui.frame(draw);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_GT(requestsTo(camp), before);
        } else {
            EXPECT_EQ(requestsTo(camp), before);
        }
    }
}

}  // namespace
