#pragma once

#include <QFontMetrics>
#include <QString>

namespace veltora {

// `text` on one line of `width` pixels, ending in an ellipsis where it does not fit. Qt's own
// elision shapes the whole text before it cuts; a text far longer than any line is cut first, so
// that a title of a megabyte costs what a title of a line costs.
QString elidedLine(const QFontMetrics& metrics, const QString& text, int width);

// `text` short enough for a tooltip (a tooltip lays its whole text out when it shows): its first
// few hundred characters, then an ellipsis.
QString tooltipExcerpt(const QString& text);

}  // namespace veltora
