#pragma once

#include <QString>
#include <chrono>

namespace veltora {

// Puts `text` on the clipboard and, `clearAfter` later, empties the clipboard if it still holds
// exactly that text. Runs on its own once started (also after the screen that asked is gone) and
// never touches what was copied since.
void copyWithClearing(const QString& text, std::chrono::milliseconds clearAfter);

}  // namespace veltora
