#pragma once
// Shows every page of the web back end that has no native page, from the page
// document that the server sends for a query.
// Placeholder until the page renderer is built: the interface is final; it
// keeps the query it was sent to and shows its page key, loading nothing.

#include <functional>
#include <string>

class App;

class WebPage {
public:
    // True when the host handled the target itself; false means this page is
    // to fetch it.
    using NavigateFn = std::function<bool(const std::string& target)>;

    WebPage(App& application, NavigateFn navigateCallback);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void draw(float width);
    void navigate(const std::string& target);
    // The value of "page" in the current query.
    std::string currentPageKey() const;

private:
    App& app;
    NavigateFn onNavigate;
    std::string query;

public:
    // Set by a successful form POST; the host reads and clears it after each draw.
    bool dataChanged = false;
};
