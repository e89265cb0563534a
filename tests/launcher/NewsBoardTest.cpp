// The news board: reading a reply, and one column drawn in headless frames.
#include "launcher/NewsBoard.h"

#include "launcher/LauncherWidgets.h"
#include "tests/launcher/LauncherHarness.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing_support::PageHarness;
using testing_support::RecordedText;

// Covers three things: turning a reply into a NewsBoard, building the request address, and drawing
// one column of entries. The reply tests pass raw text to parseNewsBoard and read the fields of
// the board it returns. The drawing tests share the NewsColumn fixture, which runs drawNewsEntries
// in headless frames and then searches the recorded texts. A frame has to be drawn before anything
// is looked up, and body lines are picked out by their colour while titles are joined again from
// spaced runs.
TEST(NewsReply, WhatIsNoJsonObjectLeavesTheDefaultsWithTheNotice) {
    // Three of these are valid JSON but no object: the array, the string and null. The last one
    // has the shape of an object, yet its text ends in the byte C3 without the second byte UTF-8
    // requires, so the whole reply is refused and the lead keeps its default.
    for (const char* body : {"", "[1,2]", "\"text\"", "{\"news\": [", "<html>404</html>", "null", "{\"lead\":\"\xC3\"}"}) {
        const NewsBoard board = parseNewsBoard(body);
        EXPECT_FALSE(board.loaded) << body;
        EXPECT_EQ(board.notice, "News nicht ladbar.") << body;
        EXPECT_EQ(board.lead, NewsBoard{}.lead) << body;
        EXPECT_TRUE(board.news.empty() && board.changelog.empty()) << body;
    }
}

TEST(NewsReply, StringMembersReplaceTheDefaultsAndOthersKeepThem) {
    const NewsBoard board = parseNewsBoard(
        R"({"title":"T","lead":"L","news_h":"","changelog_h":7,"banner":null,"seal":"s.webp","extra":{"deep":[[[]]]}})");
    EXPECT_TRUE(board.loaded);
    EXPECT_EQ(board.notice, "");
    EXPECT_EQ(board.title, "T");
    EXPECT_EQ(board.lead, "L");
    EXPECT_EQ(board.news_h, "");  // an empty string is a string: the screen falls back to "News"
    // The reply gives the number 7 here and null for the banner. Neither is a string, so both
    // defaults stay, and the unknown nested member does not make the reply unusable.
    EXPECT_EQ(board.changelog_h, "Changelog");
    EXPECT_EQ(board.banner, "assets/images/lager_bulletin_banner.webp");
    EXPECT_EQ(board.seal, "s.webp");
    EXPECT_TRUE(board.news.empty());
    EXPECT_TRUE(board.changelog.empty());
}

TEST(NewsReply, EntriesAreObjectsInReplyOrderWithEmptyTextsForWhatIsMissing) {
    const NewsBoard board = parseNewsBoard(R"({
        "news": [3, {"title":"Nur Titel"}, "x", {"title":"Zwei","date":"01.02.2025","body":"A\nB"}, {"title":5,"body":[1]}],
        "changelog": {"title":"not an array"}})");
    // Of the five elements the 3 and the "x" are dropped because they are no objects. The last one
    // counts although neither of its members is a string, so three entries remain.
    ASSERT_EQ(board.news.size(), 3u);
    EXPECT_EQ(board.news[0].title, "Nur Titel");
    EXPECT_EQ(board.news[0].date, "");
    EXPECT_EQ(board.news[0].body, "");
    EXPECT_EQ(board.news[1].title, "Zwei");
    EXPECT_EQ(board.news[1].date, "01.02.2025");
    EXPECT_EQ(board.news[1].body, "A\nB");
    EXPECT_EQ(board.news[2].title, "");
    EXPECT_EQ(board.news[2].body, "");
    EXPECT_TRUE(board.changelog.empty());
}

TEST(NewsReply, RequestAddressEncodesTheLanguageAsItStands) {
    EXPECT_EQ(newsUrl("http://h/api/", "fr"), "http://h/api/client/launcher.php?action=news&lang=fr");
    // The & and = inside the language become %26 and %3D, so the value cannot start a second query
    // parameter.
    EXPECT_EQ(newsUrl("http://h/api/", "de&x=1"), "http://h/api/client/launcher.php?action=news&lang=de%26x%3D1");
}

namespace {

class NewsColumn : public ::testing::Test {
protected:
    NewsColumn() : ui(ImVec2(1080.0f, 640.0f)) {
        loadLauncherFonts(1.0f);
        // The pixel distances checked below, such as the line height and the padding, hold for a
        // scale of 1 only.
        launcherUiScale = 1.0f;
    }

    void frame(const std::vector<NewsEntry>& entries, const std::string& heading = "News") {
        ui.frame(PageHarness::Screen([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##launcher", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            drawNewsEntries("##news", heading, entries, min, max);
            ImGui::End();
        }));
    }

    // Body lines: regular texts in the body colour.
    std::vector<const RecordedText*> bodyLines() const {
        std::vector<const RecordedText*> out;
        for (const RecordedText& t : ui.recorder().texts())
            if (t.colour == rgbToColor(0xD4C4A0)) out.push_back(&t);
        return out;
    }

    bool titleShown(const std::string& title) const {
        // A title that was recorded but is not visible does not count, which is what the scrolling
        // test relies on.
        for (const RecordedText& t : launcher_testing::spacedRuns(ui.recorder()))
            if (t.text == title && t.visible()) return true;
        return false;
    }

    PageHarness ui;
    ImVec2 min{60, 100}, max{340, 460};
};

}  // namespace

TEST_F(NewsColumn, HeadingInCapitalsAndNoEntriesSaysSo) {
    frame({}, "\xC3\x84nderungen");
    const auto runs = launcher_testing::spacedRuns(ui.recorder());
    ASSERT_FALSE(runs.empty());
    // The Ä arrives as a capital already and has to come through unchanged while the letters after
    // it are raised.
    EXPECT_EQ(runs[0].text, "\xC3\x84NDERUNGEN");
    EXPECT_EQ(runs[0].colour, rgbToColor(0xF0D48A));
    EXPECT_TRUE(ui.shows("Keine Eintr\xC3\xA4ge.")) << ui.dump();
}

TEST_F(NewsColumn, EntriesShowTitleDateAndWrappedBodyInsideTheColumn) {
    // The literals are split after a hex escape because the escape would otherwise swallow a
    // following e or f as a further hex digit.
    const std::vector<NewsEntry> entries = {
        {"gro\xC3\x9F" "e \xC3\xB6" "ffnung", "12.03.2025", "Erste Zeile.\nZweite Zeile."},
        {"Wartung", "01.03.2025",
         "Die Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4nswitwenrentenversicherungsbeh\xC3\xB6rde pr\xC3\xBC" "ft."},
    };
    frame(entries);
    frame(entries);
    EXPECT_TRUE(titleShown("GRO\xC3\x9F" "E \xC3\x96" "FFNUNG")) << ui.dump();  // ß stays, ö is raised
    EXPECT_TRUE(titleShown("WARTUNG"));
    EXPECT_TRUE(ui.shows("12.03.2025"));
    EXPECT_TRUE(ui.shows("Erste Zeile."));
    EXPECT_TRUE(ui.shows("Zweite Zeile."));
    const RecordedText* first = ui.find("Erste Zeile.");
    const RecordedText* second = ui.find("Zweite Zeile.");
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(second->min.y - first->min.y, 1.5f * 11.0f);  // one body line further down

    // The long word is broken; every body line lies inside the column's padding.
    std::string body;
    for (const RecordedText* line : bodyLines()) {
        // With the region running from 60 to 340, body text has to stay between 71 and 329.
        EXPECT_GE(line->min.x, min.x + 1 + 10) << line->text;
        EXPECT_LE(line->max.x, max.x - 1 - 10) << line->text;
        EXPECT_TRUE(line->whole()) << line->text;
        // Collecting starts at a line that begins with "Donau" and then appends every later line
        // without a space, so a word broken over several lines reads as one again. If the long
        // word did not start a line of its own, the text would stay empty and the searches below
        // would fail.
        if (line->text.rfind("Donau", 0) == 0 || !body.empty()) body += line->text;
    }
    EXPECT_NE(body.find("Donaudampfschifffahrts"), std::string::npos);
    EXPECT_NE(body.find("pr\xC3\xBC" "ft."), std::string::npos);
}

TEST_F(NewsColumn, ALongColumnScrollsAndDrawsOnlyWhatCanBeSeen) {
    std::vector<NewsEntry> entries;
    for (int i = 1; i <= 40; ++i)
        entries.push_back({"Meldung " + std::to_string(i), "01.01.2025", "Text der Meldung Nummer " + std::to_string(i) + "."});
    frame(entries);
    frame(entries);
    EXPECT_TRUE(titleShown("MELDUNG 1"));
    EXPECT_FALSE(titleShown("MELDUNG 40"));
    const size_t drawnAtTop = bodyLines().size();
    EXPECT_LT(drawnAtTop, 20u) << "lines far below the region are not drawn";

    // The wheel over the column scrolls it to its end.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(200, 300);
    // ImGui clears the wheel value at the end of a frame, so it is set anew for each one. The
    // limit of 200 frames ends the loop even if the last title never comes into view.
    for (int i = 0; i < 200 && !titleShown("MELDUNG 40"); ++i) {
        io.MouseWheel = -5.0f;
        frame(entries);
    }
    io.MouseWheel = 0.0f;
    frame(entries);
    EXPECT_TRUE(titleShown("MELDUNG 40"));
    EXPECT_FALSE(titleShown("MELDUNG 1"));
    EXPECT_TRUE(ui.shows("Text der Meldung Nummer 40."));
}
