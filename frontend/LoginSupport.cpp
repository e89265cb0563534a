// The login screen's support form and its captcha.
#include "frontend/LoginScreen.h"

// Not built yet: these do nothing visible.
void LoginScreen::openSupport() {}
void LoginScreen::requestCaptcha() {}
void LoginScreen::submitSupport() {}
void LoginScreen::pollSupport() {}
void LoginScreen::drawSupportForm() {}
