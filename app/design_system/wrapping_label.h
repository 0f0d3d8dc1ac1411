#pragma once

#include "app/design_system/cjk_line_breaks.h"

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltora {

// A word-wrapped label whose Japanese and Chinese text breaks where those languages break
// (CjkLineBreaks). The lines exist only in the painting and in the height for a width: text()
// and the accessible name stay the text as set, so a screen reader hears no inserted character,
// and a resize re-texts nothing. Text in other scripts, rich text, selectable text and a
// mnemonic for a buddy keep QLabel's own layout.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The lines as painted at the label's width, trailing spaces cut; empty where QLabel paints.
    QStringList paintedLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Lines {
        QList<TextLineSpan> spans;
        QList<int> heights;
        int leading{0};
        int height{0};
    };

    // The lines at a width of the text's own, or none where QLabel lays the text out.
    const Lines* linesFor(int textWidth) const;
    QRect textRect() const;
    int horizontalExtra() const;
    int verticalExtra() const;
    int indentation() const;
    QString lineText(const TextLineSpan& span) const;

    // What the layout is made of: the text and the font it was made for, the breaks of that
    // text, and the lines by width (a resize asks for many widths, a window keeps one).
    mutable QString m_text;
    mutable QFont m_font;
    mutable std::optional<CjkLineBreaks> m_breaks;
    mutable QHash<int, Lines> m_lines;
};

}  // namespace veltora
