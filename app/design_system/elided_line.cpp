#include "app/design_system/elided_line.h"

#include <QTextBoundaryFinder>

namespace veltora {

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr qsizetype kTooltipCharacters = 300;

// The first `length` characters of `text`, or fewer so as not to split a character.
QString headOf(const QString& text, qsizetype length) {
    // Only the text around the cut: a finder reads all of what it is given.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.left(length + 32));
    graphemes.setPosition(length);
    if (!graphemes.isAtBoundary()) {
        graphemes.toPreviousBoundary();
    }
    return text.left(std::max<qsizetype>(0, graphemes.position()));
}

}  // namespace

QString elidedLine(const QFontMetrics& metrics, const QString& text, int width) {
    // Every character that shows is at least a pixel wide, so a line never holds more characters
    // than it has pixels (and a few of no width).
    const qsizetype room = qsizetype(std::max(width, 0)) + 16;
    if (text.size() <= room) {
        return metrics.elidedText(text, Qt::ElideRight, width);
    }
    return metrics.elidedText(headOf(text, room) + kEllipsis, Qt::ElideRight, width);
}

QString tooltipExcerpt(const QString& text) {
    if (text.size() <= kTooltipCharacters) {
        return text;
    }
    return headOf(text, kTooltipCharacters) + kEllipsis;
}

}  // namespace veltora
