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
    // Adds a table: its text (caption and cells, one space between them) and, for the grid it is
    // drawn as, each cell as a range of that text (empty for an empty cell) and where each row ends
    // (a count of cells).
    void appendTable(std::string_view utf8, std::vector<std::pair<std::uint32_t, std::uint32_t>> cells,
                     std::vector<std::uint32_t> rowEnds);
    // Gives back what the appends reserved beyond their need.
    void squeeze();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    Kind kind(qsizetype index) const { return m_entries[size_t(index)].kind; }
    QString text(qsizetype index) const;
    QUrl link(qsizetype index) const;
    QString imageUrl(qsizetype index) const;
    bool isTable(qsizetype index) const {
        return m_entries[size_t(index)].kind == Kind::Text && m_entries[size_t(index)].extra >= 0;
    }
    // The table's rows of cell texts; empty for any other block.
    QList<QStringList> tableRows(qsizetype index) const;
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
        // Into m_links, m_images or (a text block that is a table) m_tables.
        std::int32_t extra{-1};
        Kind kind{Kind::Text};
        std::uint8_t level{0};
    };

    std::vector<Entry> m_entries;
    QByteArray m_texts;
    QByteArray m_lowered;
    struct TableShape {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
        std::vector<std::uint32_t> rowEnds;
    };

    QList<QUrl> m_links;
    QStringList m_images;
    std::vector<TableShape> m_tables;
};

}  // namespace veltora
