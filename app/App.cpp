#include "app/App.h"

#include "app/LauncherSettings.h"

#include <utility>

App::App(ClientConfig cfg) : config(std::move(cfg)) {}

int App::run() { return 0; }

void App::saveSettings() { saveLauncherSettings(config); }
