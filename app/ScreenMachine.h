#pragma once
// The App's screen state machine and the other rules applied at the top of a
// frame (logout completion, session reset, UI scale). They are templates over
// the owner so that the order rules run with counting fakes in the tests; App
// instantiates them with itself and the real screens.
//
// An owner has the App's members of the same names: the six screen slots as
// unique pointers, currentScreen/requestedScreen, session, resetSession,
// logoutReply and config. Screens are built with the owner (loaders with the
// owner and an arena id).

#include "app/App.h"
#include "config/Log.h"
#include "services/Http.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace screens {

template <class O>
concept ScreenOwner = requires(O& o) {
    o.loginScreen.reset();
    o.mainFrame.reset();
    o.arenaScreen.reset();
    o.pendingArena.reset();
    o.loaderScreen.reset();
    o.pendingLoader.reset();
    { o.currentScreen } -> std::convertible_to<ScreenId>;
    { o.requestedScreen } -> std::convertible_to<ScreenId>;
    o.session.arena_id;
    o.session.ws_join_token;
    { o.resetSession } -> std::convertible_to<bool>;
    o.logoutReply.has_value();
    o.config.web_base;
};

template <class Slot>
using ScreenOf = typename std::remove_cvref_t<Slot>::element_type;

// ---- Requests from screens (take effect at the top of the next frame) ----

template <ScreenOwner O>
void openLoader(O& o, int32_t arenaId) {
    // The new loader exists before a pending one is dropped.
    o.pendingLoader = std::make_unique<ScreenOf<decltype(o.pendingLoader)>>(o, arenaId);
    o.requestedScreen = ScreenId::Loader;
}

template <ScreenOwner O>
void enterArena(O& o, int32_t arenaId, const std::string& wsJoinToken) {
    o.session.arena_id = arenaId;
    if (!wsJoinToken.empty()) o.session.ws_join_token = wsJoinToken;
    // The arena's constructor reads the session, so it is updated first.
    o.pendingArena = std::make_unique<ScreenOf<decltype(o.pendingArena)>>(o);
    o.requestedScreen = ScreenId::Arena;
}

inline std::string logoutUrl(const std::string& webBase) {
    std::string url = webBase;
    if (url.empty() || url.back() != '/') url += '/';
    return url + "index.php?page=logout";
}

// send(url) -> std::future<HttpResponse>; nothing is sent while a logout is in flight.
template <ScreenOwner O, class Send>
void startLogout(O& o, Send&& send) {
    if (o.logoutReply) return;
    o.logoutReply.emplace(std::forward<Send>(send)(logoutUrl(o.config.web_base)));
}

// ---- Top of the frame ----

// Takes a finished logout reply without blocking. True when the logout worked:
// the session is then reset and the window is to close.
template <ScreenOwner O>
bool takeLogoutReply(O& o) {
    if (!o.logoutReply || o.logoutReply->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    HttpResponse reply = o.logoutReply->get();
    o.logoutReply.reset();
    if (reply.error.empty() && reply.status >= 200 && reply.status <= 299) {
        o.resetSession = true;
        return true;
    }
    logWarn("Logout fehlgeschlagen: " + (reply.error.empty() ? std::to_string(reply.status) : reply.error));
    return false;
}

template <ScreenOwner O>
void resetAfterLogout(O& o) {
    if (!o.resetSession) return;
    o.resetSession = false;
    o.arenaScreen.reset();
    o.pendingArena.reset();
    o.loaderScreen.reset();
    o.pendingLoader.reset();
    o.session = std::remove_cvref_t<decltype(o.session)>{};
    // Each new screen exists (and has seen the fresh session) before the old one goes.
    o.loginScreen = std::make_unique<ScreenOf<decltype(o.loginScreen)>>(o);
    o.mainFrame = std::make_unique<ScreenOf<decltype(o.mainFrame)>>(o);
}

// The arena goes first: a loader that called enterArena is only destroyed by
// the 2 -> 3 change after the new arena is in place.
template <ScreenOwner O>
void swapInPending(O& o) {
    if (o.pendingArena) o.arenaScreen = std::move(o.pendingArena);
    if (o.pendingLoader) o.loaderScreen = std::move(o.pendingLoader);
}

template <ScreenOwner O>
void applyRequestedScreen(O& o) {
    if (o.requestedScreen == o.currentScreen) return;
    const ScreenId from = o.currentScreen;
    if (from == ScreenId::Arena) o.arenaScreen.reset();
    if (from == ScreenId::Loader) o.loaderScreen.reset();
    o.currentScreen = o.requestedScreen;
    if (from == ScreenId::Arena && o.currentScreen == ScreenId::MainFrame && o.mainFrame) o.mainFrame->onReturnFromArena();
}

// Everything between the logout check and the UI scale, in the frame's order.
template <ScreenOwner O>
void applyFrameStart(O& o) {
    resetAfterLogout(o);
    const bool arenaArrived = static_cast<bool>(o.pendingArena);
    const bool loaderArrived = static_cast<bool>(o.pendingLoader);
    swapInPending(o);
    // A loading screen built in a frame that then asked for another screen
    // (Escape on the loading screen shown) is the visit asked for last: it is
    // the next screen, never left undrawn behind the one asked for. An arena
    // asked for in that frame still goes first.
    if (loaderArrived && o.requestedScreen != ScreenId::Arena) o.requestedScreen = ScreenId::Loader;
    applyRequestedScreen(o);
    // An arena built in a frame that then asked for another screen (Escape on
    // the loading screen as its token came in) would never be drawn: it goes
    // now, and its link with it.
    if (arenaArrived && o.currentScreen != ScreenId::Arena) o.arenaScreen.reset();
    if (loaderArrived && o.currentScreen != ScreenId::Loader) o.loaderScreen.reset();
}

// Teardown order of the App's screens.
template <ScreenOwner O>
void destroyScreens(O& o) {
    o.loaderScreen.reset();
    o.pendingLoader.reset();
    o.arenaScreen.reset();
    o.pendingArena.reset();
    o.mainFrame.reset();
    o.loginScreen.reset();
}

// ---- UI scale ----

// 1080 framebuffer pixels are scale 1; never below 1; in quarter steps.
inline float uiScaleForHeight(int framebufferHeight) {
    const float raw = std::max(1.0f, static_cast<float>(framebufferHeight) / 1080.0f);
    return std::round(raw * 4.0f) / 4.0f;
}

// o.appliedUiScale and o.loadFonts(float); fonts are rebuilt only when the scale changed.
template <class O>
void updateUiScale(O& o, int framebufferHeight) {
    const float scale = uiScaleForHeight(framebufferHeight);
    if (std::fabs(scale - o.appliedUiScale) < 0.01f) return;
    o.appliedUiScale = scale;
    o.loadFonts(scale);
}

}  // namespace screens
