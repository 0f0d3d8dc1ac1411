#include "app/design_system/cjk_line_breaks.h"

#include "app/core/logging/app_log.h"

#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace veltora {

namespace {

// A last line of this many characters or fewer, its closing punctuation not counted, is a widow.
constexpr qsizetype kWidowLength = 3;

enum class Segmentation { JapanesePhrases, ChineseLines, Words };

// A new iterator for each text: ICU 72's clone() of a phrase iterator loses the phrases, and a
// new one costs microseconds once the rules and the dictionary are loaded.
std::unique_ptr<icu::BreakIterator> newIterator(Segmentation which) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made;
    switch (which) {
        case Segmentation::JapanesePhrases:
            made.reset(icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
            break;
        case Segmentation::ChineseLines:
            made.reset(icu::BreakIterator::createLineInstance(icu::Locale("zh"), status));
            break;
        case Segmentation::Words:
            // Japanese and Chinese words come from the same dictionary.
            made.reset(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
            break;
    }
    if (U_FAILURE(status)) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            qCWarning(lcDesignSystem)
                << "ICU has no break iterator:" << u_errorName(status) << "- Qt's line breaking stands in";
        });
        return nullptr;
    }
    return made;
}

// The boundaries ICU finds in text[start, end), after `start`, or none without the iterator.
std::optional<QList<qsizetype>> icuBoundaries(Segmentation which, const QString& text, qsizetype start,
                                              qsizetype end) {
    const std::unique_ptr<icu::BreakIterator> iterator = newIterator(which);
    if (!iterator) {
        return std::nullopt;
    }
    // Both count UTF-16 units, so ICU's offsets are the string's indexes. The iterator reads this
    // alias of the text while it lives.
    const icu::UnicodeString piece(false, reinterpret_cast<const char16_t*>(text.utf16()) + start,
                                   int32_t(end - start));
    iterator->setText(piece);
    QList<qsizetype> found;
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        found.append(start + at);
    }
    return found;
}

// Qt's boundaries of one type in text[start, end), after `start`; `end` is always one.
QList<qsizetype> qtBoundaries(QTextBoundaryFinder::BoundaryType type, const QString& text, qsizetype start,
                              qsizetype end) {
    QList<qsizetype> found;
    QTextBoundaryFinder finder(type, text.constData() + start, end - start);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < end - start; at = finder.toNextBoundary()) {
        if (type != QTextBoundaryFinder::Line ||
            (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity)) {
            found.append(start + at);
        }
    }
    found.append(end);
    return found;
}

bool isHiragana(QChar c) {
    return c.script() == QChar::Script_Hiragana;
}

// text[from, to) is one or two hiragana, then nothing but punctuation and spaces.
bool isShortHiraganaPiece(const QString& text, qsizetype from, qsizetype to) {
    qsizetype kana = 0;
    while (from + kana < to && isHiragana(text.at(from + kana))) {
        ++kana;
    }
    if (kana == 0 || kana > 2) {
        return false;
    }
    return std::all_of(text.begin() + from + kana, text.begin() + to,
                       [](QChar c) { return c.isPunct() || c.isSpace(); });
}

// What stands before `at` (spaces passed over) ends a sentence or clause, or opens a bracket.
bool followsAClauseEnd(const QString& text, qsizetype start, qsizetype at) {
    while (at > start && text.at(at - 1).isSpace()) {
        --at;
    }
    if (at == start) {
        return true;
    }
    const QChar::Category category = text.at(at - 1).category();
    return category == QChar::Punctuation_Other || category == QChar::Punctuation_Open;
}

// ICU 72's dictionary splits common endings (確認してくだ|さい。) and leaves a particle after a
// Latin word or a closing bracket on its own (Token |で, 」|で), either of which can then start a
// line. A piece of one or two hiragana stays with the piece before it, unless that one ends a
// sentence or a clause: after 。 or 、 a short piece (この) begins the next phrase.
QList<qsizetype> keepShortHiraganaWithThePhraseBefore(const QString& text, qsizetype start,
                                                      const QList<qsizetype>& breaks) {
    QList<qsizetype> kept;
    qsizetype from = start;
    for (const qsizetype to : breaks) {
        if (from > start && isShortHiraganaPiece(text, from, to) && !followsAClauseEnd(text, start, from)) {
            kept.removeLast();
        }
        kept.append(to);
        from = to;
    }
    return kept;
}

// ICU's phrases also part words that belong together: a Sino-Japanese noun and the katakana noun
// it forms a compound with (認証|コード), a noun and the できる that makes it a verb (連携|できます),
// a verb and the て-form ending after it (楽しみにし|ています). These breaks are dropped.
QList<qsizetype> keepCompoundsWhole(const QString& text, const QList<qsizetype>& breaks) {
    const auto script = [&text](qsizetype at) { return QChar::script(text.at(at).unicode()); };
    QList<qsizetype> kept;
    for (const qsizetype at : breaks) {
        if (at <= 0 || at >= text.size()) {
            kept.append(at);
            continue;
        }
        const QStringView next = QStringView(text).mid(at);
        const bool afterHan = script(at - 1) == QChar::Script_Han;
        const bool afterHiragana = script(at - 1) == QChar::Script_Hiragana;
        const bool compound = afterHan && script(at) == QChar::Script_Katakana;
        const bool madeAVerb = afterHan && next.startsWith(u"でき");
        const bool teForm = afterHiragana && (next.startsWith(u"てい") || next.startsWith(u"てお") ||
                                              next.startsWith(u"てく") || next.startsWith(u"てみ"));
        if (!compound && !madeAVerb && !teForm) {
            kept.append(at);
        }
    }
    return kept;
}

bool isLineFeed(QChar c) {
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

std::optional<CjkLineBreaks> CjkLineBreaks::of(const QString& text) {
    bool ideographs = false;
    for (const uint codePoint : text.toUcs4()) {
        switch (QChar::script(codePoint)) {
            case QChar::Script_Hiragana:
            case QChar::Script_Katakana:
                return CjkLineBreaks(text, Language::Japanese);
            case QChar::Script_Hangul:
                return std::nullopt;
            case QChar::Script_Han:
            case QChar::Script_Bopomofo:
                ideographs = true;
                break;
            default:
                break;
        }
    }
    if (!ideographs) {
        return std::nullopt;
    }
    return CjkLineBreaks(text, Language::Chinese);
}

CjkLineBreaks::CjkLineBreaks(QString text, Language language)
    : m_text(std::move(text)), m_language(language) {
    qsizetype start = 0;
    for (qsizetype at = 0; at <= m_text.size(); ++at) {
        if (at == m_text.size() || isLineFeed(m_text.at(at))) {
            m_paragraphs.append(paragraph(start, at));
            start = at + 1;
        }
    }
}

CjkLineBreaks::Paragraph CjkLineBreaks::paragraph(qsizetype start, qsizetype end) const {
    Paragraph made;
    made.start = start;
    made.end = end;
    if (start == end) {
        return made;
    }
    made.fallback = qtBoundaries(QTextBoundaryFinder::Line, m_text, start, end);
    made.graphemes = qtBoundaries(QTextBoundaryFinder::Grapheme, m_text, start, end);
    if (const auto words = icuBoundaries(Segmentation::Words, m_text, start, end)) {
        made.words = *words;
    }
    if (m_language == Language::Japanese) {
        const auto phrases = icuBoundaries(Segmentation::JapanesePhrases, m_text, start, end);
        made.preferred = phrases ? keepCompoundsWhole(
                                       m_text, keepShortHiraganaWithThePhraseBefore(m_text, start, *phrases))
                                 : made.fallback;
        return made;
    }
    const auto lines = icuBoundaries(Segmentation::ChineseLines, m_text, start, end);
    made.preferred = lines ? *lines : made.fallback;
    return made;
}

QList<TextLineSpan> CjkLineBreaks::lines(qreal width, const Advance& advance) const {
    QList<TextLineSpan> out;
    for (const Paragraph& paragraph : m_paragraphs) {
        fill(paragraph, width, advance, out);
    }
    return out;
}

void CjkLineBreaks::fill(const Paragraph& paragraph, qreal width, const Advance& advance,
                         QList<TextLineSpan>& out) const {
    if (paragraph.start == paragraph.end) {
        out.append({paragraph.start, 0});
        return;
    }
    const auto trimmedEnd = [&](qsizetype from, qsizetype to) {
        while (to > from && m_text.at(to - 1).isSpace()) {
            --to;
        }
        return to;
    };
    const auto fits = [&](qsizetype from, qsizetype to) {
        return advance(QStringView(m_text).sliced(from, trimmedEnd(from, to) - from)) <= width;
    };
    // The furthest break after `from` whose line fits; a line only grows with its end.
    const auto furthest = [&](const QList<qsizetype>& breaks, qsizetype from) -> std::optional<qsizetype> {
        std::optional<qsizetype> found;
        for (auto it = std::upper_bound(breaks.begin(), breaks.end(), from); it != breaks.end(); ++it) {
            if (!fits(from, *it)) {
                break;
            }
            found = *it;
        }
        return found;
    };
    // Characters of a line that carry words: the punctuation and spaces it ends with do not.
    const auto wordLength = [&](qsizetype from, qsizetype to) {
        while (to > from && (m_text.at(to - 1).isSpace() || m_text.at(to - 1).isPunct())) {
            --to;
        }
        const QList<qsizetype>& marks = paragraph.graphemes;
        return std::upper_bound(marks.begin(), marks.end(), to) -
               std::upper_bound(marks.begin(), marks.end(), from);
    };

    const qsizetype firstLine = out.size();
    qsizetype from = paragraph.start;
    while (from < paragraph.end) {
        std::optional<qsizetype> to;
        if (fits(from, paragraph.end)) {
            to = paragraph.end;
        }
        for (const QList<qsizetype>* breaks :
             {&paragraph.preferred, &paragraph.fallback, &paragraph.graphemes}) {
            if (!to) {
                to = furthest(*breaks, from);
            }
        }
        if (!to) {
            // Not even one character fits: it stands alone and overflows.
            to = *std::upper_bound(paragraph.graphemes.begin(), paragraph.graphemes.end(), from);
        }
        out.append({from, *to - from});
        from = *to;
    }

    if (out.size() - firstLine < 2 || wordLength(out.last().start, paragraph.end) > kWidowLength) {
        return;
    }
    TextLineSpan& before = out[out.size() - 2];
    TextLineSpan& last = out.last();
    // The nearest earlier break (a word's end first) that lengthens the last line enough while it
    // still fits: in Chinese 广告画像。 rather than 告画像。, in a phrase wider than the line
    // 読み / ください。 rather than 読みく / ださい。.
    const auto lengthen = [&](const QList<qsizetype>& breaks, bool wordEndsOnly) {
        auto it = std::lower_bound(breaks.begin(), breaks.end(), last.start);
        while (it != breaks.begin()) {
            const qsizetype at = *--it;
            if (at <= before.start || !fits(at, paragraph.end)) {
                return false;
            }
            if (wordEndsOnly && !std::binary_search(paragraph.words.begin(), paragraph.words.end(), at)) {
                continue;
            }
            if (wordLength(at, paragraph.end) > kWidowLength) {
                before.length = at - before.start;
                last = {at, paragraph.end - at};
                return true;
            }
        }
        return false;
    };
    if (lengthen(paragraph.preferred, true) || lengthen(paragraph.preferred, false)) {
        return;
    }
    // A widow cut from a phrase wider than the line may take more of that phrase along.
    if (!std::binary_search(paragraph.preferred.begin(), paragraph.preferred.end(), last.start)) {
        if (!lengthen(paragraph.fallback, true)) {
            lengthen(paragraph.fallback, false);
        }
    }
}

QString withCjkLineBreaks(const QString& text, const QFontMetricsF& metrics, qreal width) {
    const std::optional<CjkLineBreaks> breaks = CjkLineBreaks::of(text);
    if (!breaks || width <= 0) {
        return text;
    }
    const auto advance = [&metrics](QStringView piece) {
        return metrics.horizontalAdvance(piece.toString());
    };
    QString out;
    out.reserve(text.size() + 16);
    for (const TextLineSpan& line : breaks->lines(width, advance)) {
        if (!out.isEmpty()) {
            out += QLatin1Char('\n');
        }
        QStringView piece = QStringView(text).mid(line.start, line.length);
        while (!piece.isEmpty() && piece.back().isSpace()) {
            piece.chop(1);
        }
        out += piece;
    }
    return out;
}

}  // namespace veltora
