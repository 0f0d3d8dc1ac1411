#pragma once

class QAbstractButton;

namespace veltora {

// Escape and the system's back key (Alt+Left) press `button`, the way out of a pushed page. Only
// a shown button answers, so of pages stacked over each other only the top one closes.
void pressOnLeavingKeys(QAbstractButton* button);

}  // namespace veltora
