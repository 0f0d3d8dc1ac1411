#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace veltora {

// The string tables by locale tag, and the lookup with its fallbacks. The app's own tables are
// compiled in and read once; other sets can be built from JSON documents.
class StringTables final {
public:
    using Table = QHash<QString, QString>;

    static constexpr auto kFallbackTag = "en";

    // The tables shipped with the app, read on first use.
    static const StringTables& bundled();

    // One JSON object (key to text) per tag. A document that is not such an object gives an empty
    // table, and members whose value is not a text are left out, so a damaged table falls back to
    // English rather than showing nothing.
    static StringTables fromJson(const QHash<QString, QByteArray>& documentsByTag);

    // The text of `key` for `tag`, else the English text, else `key` itself.
    QString text(const QString& tag, const QString& key) const;

    bool hasTable(const QString& tag) const { return m_tables.contains(tag); }
    Table table(const QString& tag) const { return m_tables.value(tag); }

private:
    const QString* find(const QString& tag, const QString& key) const;

    QHash<QString, Table> m_tables;
};

}  // namespace veltora
