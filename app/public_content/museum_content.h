#pragma once

#include "app/public_content/museum_block.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veltora {

// A block's UTF-8 text as a QString, a leading U+FEFF kept: an image's alt text is shown
// unchanged, and QString::fromUtf8 would drop one as a byte-order mark.
QString museumText(QByteArrayView utf8);

// The blocks of one loaded page in the form the list reads: texts kept once as UTF-8 beside their
// lower-case form, so a filter keystroke scans bytes and a 50,000-block page stays near the size
// of its HTML. Built off the event loop, then read-only.
class MuseumContent final {
public:
    enum class Kind : std::uint8_t { Text, Heading, Link, Image };

    MuseumContent() = default;
    // Blocks that know no heading level: a heading is taken as level 1.
    explicit MuseumContent(const QList<MuseumBlock>& blocks);

    // Adds a block whose text (an image's alt text) is `utf8`; a heading's level is 1 to 3.
    void append(std::string_view utf8, Kind kind, const QUrl& link = {}, const QString& imageUrl = {},
                int headingLevel = 0);
    // Gives back what the appends reserved beyond their need.
    void squeeze();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    Kind kind(qsizetype index) const { return m_entries[size_t(index)].kind; }
    QString text(qsizetype index) const;
    QUrl link(qsizetype index) const;
    QString imageUrl(qsizetype index) const;
    // 1 to 3 for a heading ("h1" to "h3"), 0 for every other block.
    int headingLevel(qsizetype index) const { return m_entries[size_t(index)].level; }
    MuseumBlock block(qsizetype index) const;

    // Whether the block's text in lower case contains `loweredQuery` (UTF-8, already lower case).
    bool contains(qsizetype index, QByteArrayView loweredQuery) const;

    // The query form of a search field's text: trimmed, lower case.
    static QString queryOf(const QString& fieldText);

    std::size_t bytesUsed() const;

private:
    struct Entry {
        std::uint32_t text{0};
        std::uint32_t textLength{0};
        std::uint32_t lowered{0};
        std::uint32_t loweredLength{0};
        // Into m_links or m_images.
        std::int32_t extra{-1};
        Kind kind{Kind::Text};
        std::uint8_t level{0};
    };

    std::vector<Entry> m_entries;
    QByteArray m_texts;
    QByteArray m_lowered;
    QList<QUrl> m_links;
    QStringList m_images;
};

}  // namespace veltora
