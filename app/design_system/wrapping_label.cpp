/*
 * Breaks plain label text into lines with CjkLineBreaks and measures and paints those lines
 * itself, leaving everything else to QLabel. linesFor decides which way applies: it returns null
 * when QLabel should do the work, and sizing, painting and paintedLines all ask it first. Its
 * results are cached by text width for the current text and font. textRect gives the area for
 * painting, and the extras derived from it turn widget sizes into text sizes, so measuring and
 * painting agree.
 */
#include "app/design_system/wrapping_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include <algorithm>

namespace veltora {

namespace {

// Widths whose lines are kept: enough for a layout trying a few, the cache starts over beyond.
constexpr qsizetype kKeptWidths = 16;
// Large enough that the rectangle does not limit a measured line, yet far below the int limit.
constexpr int kUnbounded = 1 << 24;

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

// The pointer leads into the cache, which a later call may clear, so use it before calling again.
const WrappingLabel::Lines* WrappingLabel::linesFor(int textWidth) const {
    const QString current = text();
    // QLabel lays selectable and rich text out in a text document of its own, and underlines a
    // buddy's mnemonic: those stay with it.
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(current));
    const auto selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    if (!wordWrap() || current.isEmpty() || !plain || (textInteractionFlags() & selectable) || buddy()) {
        return nullptr;
    }
    // Text and font are compared on every call, so no setter has to reset the cache. A new font
    // drops the lines but keeps the breaks, which depend on the text alone.
    if (current != m_text) {
        m_text = current;
        m_breaks = CjkLineBreaks::of(current);
        m_lines.clear();
    }
    if (font() != m_font) {
        m_font = font();
        m_lines.clear();
    }
    if (!m_breaks) {
        return nullptr;
    }
    // Margins wider than the label would give zero or a negative width.
    textWidth = std::max(textWidth, 1);
    if (const auto found = m_lines.constFind(textWidth); found != m_lines.constEnd()) {
        return &*found;
    }
    if (m_lines.size() >= kKeptWidths) {
        m_lines.clear();
    }
    const QFontMetricsF advances(m_font);
    Lines made;
    made.spans = m_breaks->lines(
        textWidth, [&](QStringView piece) { return advances.horizontalAdvance(piece.toString()); });
    // Heights as QPainter::drawText sets each line, which falls back to the CJK font's taller
    // metrics where the label's font has no glyph; between lines the leading, as QLabel has it.
    const QFontMetrics metrics(m_font);
    made.leading = metrics.leading();
    for (const TextLineSpan& span : std::as_const(made.spans)) {
        const QString line = lineText(span);
        const int height = line.isEmpty() ? metrics.height()
                                          : metrics
                                                .boundingRect(QRect(0, 0, kUnbounded, kUnbounded),
                                                              Qt::AlignLeft | Qt::AlignTop, line)
                                                .height();
        made.heights.append(height);
        made.height += height;
    }
    // Leading counts only between lines: three of height 20 with leading 2 make 64. The lower
    // bound covers an empty list.
    made.height += made.leading * int(std::max<qsizetype>(made.spans.size() - 1, 0));
    return &*m_lines.insert(textWidth, made);
}

// Trailing spaces are dropped so that they do not shift centred or right-aligned lines; a line of
// spaces becomes empty.
QString WrappingLabel::lineText(const TextLineSpan& span) const {
    qsizetype length = span.length;
    while (length > 0 && m_text.at(span.start + length - 1).isSpace()) {
        --length;
    }
    return m_text.mid(span.start, length);
}

int WrappingLabel::indentation() const {
    int indentBy = indent();
    // A negative indent means automatic. With a frame it is half an x less the margin: 8 wide and
    // margin 1 give 3. Results of zero or less are ignored by textRect.
    if (indentBy < 0 && frameWidth()) {
        indentBy = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    }
    return indentBy;
}

// Where QLabel sets its text: the contents less the margin, and the indent on the aligned side.
QRect WrappingLabel::textRect() const {
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int indentBy = indentation();
    if (indentBy > 0) {
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignLeft) {
            area.setLeft(area.left() + indentBy);
        }
        if (align & Qt::AlignRight) {
            area.setRight(area.right() - indentBy);
        }
        if (align & Qt::AlignTop) {
            area.setTop(area.top() + indentBy);
        }
        if (align & Qt::AlignBottom) {
            area.setBottom(area.bottom() - indentBy);
        }
    }
    return area;
}

// Frame, margin and indent take the same amount at any size, so the current geometry serves for
// other widths: 200 with 180 for text means 120 leaves 100.
int WrappingLabel::horizontalExtra() const {
    return width() - textRect().width();
}

int WrappingLabel::verticalExtra() const {
    return height() - textRect().height();
}

int WrappingLabel::heightForWidth(int width) const {
    // The label is not laid out below its minimum width, so a narrower request would count too
    // many lines.
    if (minimumWidth() > 0) {
        width = std::max(width, minimumWidth());
    }
    const Lines* lines = linesFor(width - horizontalExtra());
    if (!lines) {
        return QLabel::heightForWidth(width);
    }
    return std::max(lines->height + verticalExtra(), minimumHeight());
}

QSize WrappingLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    // QLabel's width is kept; only the height is replaced, to fit this class's own line breaks.
    if (linesFor(hint.width() - horizontalExtra())) {
        hint.setHeight(heightForWidth(hint.width()));
    }
    return hint;
}

// The list is empty when QLabel does the painting.
QStringList WrappingLabel::paintedLines() const {
    QStringList painted;
    if (const Lines* lines = linesFor(textRect().width())) {
        for (const TextLineSpan& span : lines->spans) {
            painted.append(lineText(span));
        }
    }
    return painted;
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    const QRect area = textRect();
    const Lines* lines = linesFor(area.width());
    if (!lines) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = alignment();
    int top = area.top();
    if (align & Qt::AlignBottom) {
        top = area.bottom() + 1 - lines->height;
    } else if (!(align & Qt::AlignTop)) {
        top += (area.height() - lines->height) / 2;
    }
    QStyleOption option;
    option.initFrom(this);
    // No word-wrap flag, as the lines are already broken; top places each one, so they align to
    // the top.
    const int flags = int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextForceLeftToRight;
    for (qsizetype i = 0; i < lines->spans.size(); ++i) {
        const QRect line(area.left(), top, area.width(), lines->heights.at(i));
        style()->drawItemText(&painter, line, flags, option.palette, isEnabled(),
                              lineText(lines->spans.at(i)), foregroundRole());
        top += lines->heights.at(i) + lines->leading;
    }
}

}  // namespace veltora
