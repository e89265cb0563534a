// Placeholder until the page renderer is built.
#include "frontend/WebPage.h"

#include "pages/camp/PageQuery.h"

#include <imgui.h>

#include <utility>

WebPage::WebPage(App& application, NavigateFn navigateCallback)
    : app(application), onNavigate(std::move(navigateCallback)) {}

WebPage::~WebPage() = default;

void WebPage::draw(float) {
    ImGui::Text("Seite \"%s\"", currentPageKey().c_str());
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
}

void WebPage::navigate(const std::string& target) { query = target; }

std::string WebPage::currentPageKey() const { return queryParam(query, "page"); }
