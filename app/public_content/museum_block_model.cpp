/*
 * Presents a page's blocks as list rows through m_rows, which maps each visible row to a block
 * index. New content or a changed query rebuilds that mapping inside a model reset. Data and flags
 * then look the block up through it and read straight from the shared content. An active query
 * also alters how pictures are reported, so row kind and editable flag both depend on it.
 */
#include "app/public_content/museum_block_model.h"

namespace veltora {

MuseumBlockModel::MuseumBlockModel(QObject* parent) : QAbstractListModel(parent) {}

void MuseumBlockModel::setContent(std::shared_ptr<const MuseumContent> content) {
    m_content = std::move(content);
    refilter();
}

void MuseumBlockModel::setQuery(const QString& query) {
    // An unchanged query leaves without a model reset, which would make the view drop its current
    // row.
    if (query == m_query) {
        return;
    }
    m_query = query;
    m_queryBytes = query.toUtf8();
    refilter();
}

// Rebuilds the mapping in page order. If only blocks 1 and 4 of five contain the query, m_rows
// becomes {1, 4} and row 1 shows block 4. Null content counts as zero blocks and gives an empty
// list.
void MuseumBlockModel::refilter() {
    beginResetModel();
    m_rows.clear();
    const qsizetype count = m_content ? m_content->size() : 0;
    if (m_queryBytes.isEmpty()) {
        m_rows.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            m_rows[size_t(i)] = int(i);
        }
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            if (m_content->contains(i, m_queryBytes)) {
                m_rows.push_back(int(i));
            }
        }
    }
    endResetModel();
}

int MuseumBlockModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MuseumBlockModel::data(const QModelIndex& index, int role) const {
    // Past this check m_content cannot be null, since m_rows gets entries only from existing
    // content.
    if (!index.isValid() || index.row() >= int(m_rows.size())) {
        return {};
    }
    const int block = m_rows[size_t(index.row())];
    const MuseumContent::Kind kind = m_content->kind(block);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_content->text(block);
        case KindRole:
            switch (kind) {
                case MuseumContent::Kind::Heading:
                    return QVariant::fromValue(RowKind::Heading);
                case MuseumContent::Kind::Link:
                    return QVariant::fromValue(RowKind::Link);
                case MuseumContent::Kind::Image:
                    return QVariant::fromValue(m_query.isEmpty() ? RowKind::Image : RowKind::ImageAlt);
                case MuseumContent::Kind::Text:
                    return QVariant::fromValue(m_content->isTable(block) ? RowKind::Table : RowKind::Text);
            }
            return {};
        case LinkRole:
            return kind == MuseumContent::Kind::Link ? QVariant(m_content->link(block)) : QVariant();
        case ImageUrlRole:
            return kind == MuseumContent::Kind::Image ? QVariant(m_content->imageUrl(block)) : QVariant();
        case BlockIndexRole:
            return block;
        case HeadingLevelRole:
            return m_content->headingLevel(block);
        default:
            return {};
    }
}

Qt::ItemFlags MuseumBlockModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid() && index.row() < int(m_rows.size())) {
        const MuseumContent::Kind kind = m_content->kind(m_rows[size_t(index.row())]);
        const bool table = m_content->isTable(m_rows[size_t(index.row())]);
        // The image case mirrors ImageAlt in data(): only then is a picture a row of text. Tables
        // and links stay uneditable, so a click opens no text copy over them.
        if ((kind == MuseumContent::Kind::Text && !table) || kind == MuseumContent::Kind::Heading ||
            (kind == MuseumContent::Kind::Image && !m_query.isEmpty())) {
            flags |= Qt::ItemIsEditable;
        }
    }
    return flags;
}

QHash<int, QByteArray> MuseumBlockModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(LinkRole, "link");
    names.insert(ImageUrlRole, "imageUrl");
    names.insert(BlockIndexRole, "blockIndex");
    names.insert(HeadingLevelRole, "headingLevel");
    return names;
}

}  // namespace veltora
