#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace veltora {

// Under the application's style sheet a label's own palette is overwritten when the theme
// changes; a rule of its own is not.
inline void setLabelColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alphaF()));
}

}  // namespace veltora
