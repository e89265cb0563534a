#pragma once
// The launcher's news area: the board record the back end's news reply fills,
// and one framed, scrolling column of entries.

#include <imgui.h>

#include <string>
#include <vector>

struct NewsEntry {
    std::string title;
    std::string date;
    std::string body;  // may hold line breaks
};

struct NewsBoard {
    std::string title = "News & Changelog";  // kept, not drawn
    std::string lead = "Neuigkeiten und Änderungen — eine Tafel.";
    std::string news_h = "News";
    std::string changelog_h = "Changelog";
    std::string banner = "assets/images/lager_bulletin_banner.webp";  // kept, not drawn
    std::string seal = "assets/images/lager_bulletin_seal.webp";      // kept, not drawn
    std::vector<NewsEntry> news;
    std::vector<NewsEntry> changelog;
    bool loaded = false;  // a reply that was a JSON object has been applied
    std::string notice;   // shown instead of the columns while not loaded
};

void defaultNewsBoard(NewsBoard& board);

// The board a reply body makes: string members replace the defaults, entries
// of "news" and "changelog" are taken in order. A body that is no JSON object
// gives the defaults with the notice "News nicht ladbar." (not loaded).
NewsBoard parseNewsBoard(const std::string& body);

// The request address for a language code (sent URL-encoded, as it stands).
std::string newsUrl(const std::string& apiBase, const std::string& language);

// One framed column from min to max (screen pixels): a header with the heading
// in capitals, then a child region with the given id that scrolls over the entries.
void drawNewsEntries(const char* id, const std::string& heading, const std::vector<NewsEntry>& entries, ImVec2 min,
                     ImVec2 max);
