/*
 * Packs the blocks of a page into a few shared buffers and answers questions about them by index.
 * Each append adds an entry of offsets and lengths into the text buffers, plus an index into the
 * links, images or tables where the kind needs one. Readers cut slices from those buffers and
 * decode them on demand, while the filter compares raw UTF-8 bytes without decoding. Indexes are
 * not range-checked, so callers must stay below size().
 */
#include "app/public_content/museum_content.h"

#include <QStringDecoder>

#include <algorithm>

namespace veltora {

QString museumText(QByteArrayView utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

namespace {

// Returns a view without copying; it is valid only while the buffer is neither changed nor moved.
QByteArrayView slice(const QByteArray& all, std::uint32_t at, std::uint32_t length) {
    return QByteArrayView(all.constData() + at, qsizetype(length));
}

}  // namespace

MuseumContent::MuseumContent(const QList<MuseumBlock>& blocks) {
    m_entries.reserve(size_t(blocks.size()));
    for (const MuseumBlock& block : blocks) {
        const QByteArray text = block.text.toUtf8();
        const std::string_view utf8(text.constData(), size_t(text.size()));
        // A block with several fields set gets one kind: a link wins over an image, and an image
        // over a heading.
        if (block.link) {
            append(utf8, Kind::Link, *block.link);
        } else if (block.imageUrl) {
            append(utf8, Kind::Image, {}, *block.imageUrl);
        } else {
            append(utf8, block.heading ? Kind::Heading : Kind::Text, {}, {}, block.heading ? 1 : 0);
        }
    }
    squeeze();
}

void MuseumContent::append(std::string_view utf8, Kind kind, const QUrl& link, const QString& imageUrl,
                           int headingLevel) {
    Entry entry;
    entry.kind = kind;
    // A heading's level is forced into 1 to 3, so 5 becomes 3 and 0 becomes 1; other kinds get 0.
    entry.level = std::uint8_t(kind == Kind::Heading ? std::clamp(headingLevel, 1, 3) : 0);
    // The offset must be taken before the bytes are appended, while the buffer's size is still the
    // start of this text.
    entry.text = std::uint32_t(m_texts.size());
    entry.textLength = std::uint32_t(utf8.size());
    m_texts.append(utf8.data(), qsizetype(utf8.size()));

    // Most guide text is ASCII: lowered byte by byte; anything else by Unicode's rules.
    bool ascii = true;
    bool upper = false;
    for (const char c : utf8) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    QByteArray lowered;
    if (ascii && upper) {
        lowered = QByteArray(utf8.data(), qsizetype(utf8.size())).toLower();
    } else if (!ascii) {
        // Lowering can change the byte length: "İ" takes two bytes, its lower-case form three.
        // That is why loweredLength is kept apart from textLength.
        lowered = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLower().toUtf8();
        // Text that lowering leaves alone, such as Chinese, needs no second copy; clearing the
        // result makes the entry share the original.
        if (QByteArrayView(lowered) == QByteArrayView(utf8.data(), qsizetype(utf8.size()))) {
            lowered.clear();
        }
    }
    if (lowered.isEmpty()) {
        entry.lowered = entry.text;
        entry.loweredLength = entry.textLength;
    } else {
        // The top bit tells contains() to read m_lowered: a copy at offset 100 is stored as
        // 0x80000064. Offsets in either buffer must therefore fit in 31 bits.
        entry.lowered = std::uint32_t(m_lowered.size()) | 0x80000000u;
        entry.loweredLength = std::uint32_t(lowered.size());
        m_lowered += lowered;
    }
    if (kind == Kind::Link) {
        entry.extra = std::int32_t(m_links.size());
        m_links.append(link);
    } else if (kind == Kind::Image) {
        entry.extra = std::int32_t(m_images.size());
        m_images.append(imageUrl);
    }
    m_entries.push_back(entry);
}

void MuseumContent::appendTable(std::string_view utf8,
                                std::vector<std::pair<std::uint32_t, std::uint32_t>> cells,
                                std::vector<std::uint32_t> rowEnds) {
    append(utf8, Kind::Text);
    // append() leaves extra at -1 for a text, and this index is what makes isTable() true.
    m_entries.back().extra = std::int32_t(m_tables.size());
    cells.shrink_to_fit();
    rowEnds.shrink_to_fit();
    m_tables.push_back(TableShape{std::move(cells), std::move(rowEnds)});
}

QList<QStringList> MuseumContent::tableRows(qsizetype index) const {
    QList<QStringList> rows;
    if (!isTable(index)) {
        return rows;
    }
    const Entry& entry = m_entries[size_t(index)];
    const TableShape& table = m_tables[size_t(entry.extra)];
    std::size_t cell = 0;
    // Row ends are running totals: {2, 5} puts cells 0 and 1 in the first row and cells 2 to 4 in
    // the second. Two equal ends in succession give an empty row.
    for (const std::uint32_t end : table.rowEnds) {
        QStringList row;
        for (; cell < end && cell < table.cells.size(); ++cell) {
            const auto [begin, finish] = table.cells[cell];
            // Cell ranges count from the start of the table's own text, so the entry's offset is
            // added.
            row.append(museumText(slice(m_texts, entry.text + begin, finish - begin)));
        }
        rows.append(row);
    }
    return rows;
}

void MuseumContent::squeeze() {
    m_texts.squeeze();
    m_lowered.squeeze();
    m_entries.shrink_to_fit();
    m_tables.shrink_to_fit();
}

QString MuseumContent::text(qsizetype index) const {
    const Entry& entry = m_entries[size_t(index)];
    return museumText(slice(m_texts, entry.text, entry.textLength));
}

QUrl MuseumContent::link(qsizetype index) const {
    const Entry& entry = m_entries[size_t(index)];
    return entry.kind == Kind::Link ? m_links[entry.extra] : QUrl();
}

QString MuseumContent::imageUrl(qsizetype index) const {
    const Entry& entry = m_entries[size_t(index)];
    return entry.kind == Kind::Image ? m_images[entry.extra] : QString();
}

// The conversion loses detail: a heading's level is dropped, and a table comes back as plain text.
MuseumBlock MuseumContent::block(qsizetype index) const {
    MuseumBlock block;
    block.text = text(index);
    switch (kind(index)) {
        case Kind::Heading:
            block.heading = true;
            break;
        case Kind::Link:
            block.link = link(index);
            break;
        case Kind::Image:
            block.imageUrl = imageUrl(index);
            break;
        case Kind::Text:
            break;
    }
    return block;
}

bool MuseumContent::contains(qsizetype index, QByteArrayView loweredQuery) const {
    const Entry& entry = m_entries[size_t(index)];
    // Texts already in lower case are kept once; the high bit marks a separate lower-case copy.
    const bool separate = (entry.lowered & 0x80000000u) != 0;
    const QByteArrayView haystack = separate
                                        ? slice(m_lowered, entry.lowered & 0x7fffffffu, entry.loweredLength)
                                        : slice(m_texts, entry.lowered, entry.loweredLength);
    return loweredQuery.isEmpty() || haystack.contains(loweredQuery);
}

QString MuseumContent::queryOf(const QString& fieldText) {
    // Lowering here has to match append(), because contains() compares bytes exactly.
    return fieldText.trimmed().toLower();
}

// An estimate: buffers count by capacity, strings at two bytes per UTF-16 unit, and each link gets
// a flat allowance.
std::size_t MuseumContent::bytesUsed() const {
    std::size_t links = 0;
    for (const QUrl& link : m_links) {
        links += sizeof(QUrl) + std::size_t(link.toString().size()) * 2 + 64;
    }
    std::size_t images = 0;
    for (const QString& image : m_images) {
        images += sizeof(QString) + std::size_t(image.size()) * 2;
    }
    std::size_t tables = 0;
    for (const TableShape& table : m_tables) {
        tables += sizeof(TableShape) + table.cells.capacity() * sizeof(table.cells[0]) +
                  table.rowEnds.capacity() * sizeof(std::uint32_t);
    }
    return m_entries.capacity() * sizeof(Entry) + std::size_t(m_texts.capacity() + m_lowered.capacity()) +
           links + images + tables;
}

}  // namespace veltora
