#pragma once

#include <QIcon>

class QAbstractButton;

namespace veltora {

// The room between a button's icon and its label. The style's own is 4 units from the icon's box
// to the text's box, which a symbol that fills its box and a glyph's bearing bring down to 1 or 2.
inline constexpr int kIconLabelGap = 8;

// Gives `button` `icon` at `size` units beside its label, with the gap on the label's side.
void setLabelledIcon(QAbstractButton* button, const QIcon& icon, int size);

}  // namespace veltora
