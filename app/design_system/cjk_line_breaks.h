#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace veltora {

// One line of a wrapped text: `length` characters from `start`, the spaces it ends with included,
// the line break that ends a paragraph not.
struct TextLineSpan {
    qsizetype start{0};
    qsizetype length{0};
    bool operator==(const TextLineSpan&) const = default;
};

// Where Japanese and Chinese text ends its lines. Qt's breaking (UAX #14) allows a break between
// any two kana or ideographs, so a wrapped sentence splits words and may end on a lone 「す。」.
// Japanese breaks between phrases (ICU's phrase breaking), Chinese wherever ICU's line breaking
// allows; and neither leaves a last line of three characters or fewer (its closing punctuation
// not counted) when an earlier break can take a word along to it. A phrase wider than the line breaks inside,
// where Qt would.
class CjkLineBreaks final {
public:
    // The text's breaks, or none for text without kana or ideographs (and for Korean): Qt's own
    // breaking serves those, Thai's dictionary breaking among them.
    static std::optional<CjkLineBreaks> of(const QString& text);

    // The width of a piece of the text set on one line, its trailing spaces left out.
    using Advance = std::function<qreal(QStringView)>;

    // The lines at `width`. Every paragraph (ended by a line feed) starts a line of its own.
    QList<TextLineSpan> lines(qreal width, const Advance& advance) const;

    const QString& text() const { return m_text; }

private:
    // Break positions of one paragraph, ascending, absolute in the text, each ending a piece.
    struct Paragraph {
        qsizetype start{0};
        qsizetype end{0};
        QList<qsizetype> preferred;  // where lines end: phrases, or ICU's line breaks
        QList<qsizetype> words;      // word ends: where a short last line takes a word along
        QList<qsizetype> fallback;   // Qt's breaks, inside a piece wider than the line
        QList<qsizetype> graphemes;  // the last resort, and what a line's length is counted in
    };
    enum class Language { Japanese, Chinese };

    CjkLineBreaks(QString text, Language language);
    Paragraph paragraph(qsizetype start, qsizetype end) const;
    void fill(const Paragraph& paragraph, qreal width, const Advance& advance,
              QList<TextLineSpan>& out) const;

    QString m_text;
    Language m_language;
    QList<Paragraph> m_paragraphs;
};

// `text` with a line feed wherever it ends a line at `width` in `metrics`' font, for code that
// draws text itself with Qt's word wrap (which then finds every line fitting): Japanese and
// Chinese break as above; any other text comes back as it was.
QString withCjkLineBreaks(const QString& text, const QFontMetricsF& metrics, qreal width);

}  // namespace veltora
