#pragma once
// Showing web pages in the player's browser.

#include <string>

namespace platform {

// Hands an http or https URL to the desktop's opener without a shell; any
// other URL (empty, file:, javascript:, control characters) is refused.
// True when the opener was started.
bool openUrl(const std::string& url);

// The check openUrl applies.
bool isWebUrl(const std::string& url);

}  // namespace platform
