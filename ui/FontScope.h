#pragma once
// pushUiFont for one scope: popped when the scope ends, so early returns stay balanced.

#include "ui/UiKit.h"

class FontScope {
public:
    FontScope(float designSize, bool bold) { pushUiFont(designSize, bold); }
    ~FontScope() { popFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};
