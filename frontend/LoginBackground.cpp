// The login screen's animated background and the blade editor.
#include "frontend/LoginScreen.h"

// Not built yet: these do nothing visible.
void LoginScreen::loadBlade() { bladeLoaded = true; }
void LoginScreen::drawBackground(float, float, float) {}
void LoginScreen::drawBladeEditor(float, float) {}
void LoginScreen::saveBlade() {}
