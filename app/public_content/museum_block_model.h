#pragma once

#include "app/public_content/museum_content.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace veltora {

// The blocks of a page that pass the filter, as rows of a list: every block while the query is
// empty, else the blocks whose lower-case text contains it. While a query is set, an image is a
// row of its alt text.
class MuseumBlockModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { Text, Heading, Link, Image, ImageAlt, Table };
    Q_ENUM(RowKind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        LinkRole,
        ImageUrlRole,
        // The block's place on the page, whatever the filter.
        BlockIndexRole,
        // 1 to 3 for a heading, else 0.
        HeadingLevelRole,
    };

    explicit MuseumBlockModel(QObject* parent = nullptr);

    void setContent(std::shared_ptr<const MuseumContent> content);
    const std::shared_ptr<const MuseumContent>& content() const { return m_content; }
    // `query` is the filter as the page holds it: trimmed and in lower case.
    void setQuery(const QString& query);
    const QString& query() const { return m_query; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Texts are "editable" only so the view can open its read-only, selectable copy of one.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refilter();

    std::shared_ptr<const MuseumContent> m_content;
    QString m_query;
    QByteArray m_queryBytes;
    std::vector<int> m_rows;
};

}  // namespace veltora
