#pragma once

#include "app/localization/app_locale.h"

namespace veltora {

// What the shell hands every tab screen on each redraw.
struct ShellInputs {
    AppLocale locale;
    // True while this screen's tab is the one shown.
    bool active{false};
};

// A tab screen that wants the shell's inputs implements this; the shell finds it by dynamic_cast.
class ShellTabScreen {
public:
    virtual ~ShellTabScreen() = default;
    virtual void setShellInputs(const ShellInputs& inputs) = 0;
};

}  // namespace veltora
