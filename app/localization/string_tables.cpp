/*
 * Reads one JSON table per supported locale from the compiled-in resources and answers lookups
 * from them. loadBundled() collects the raw documents, fromJson() parses each into a table, and
 * text() searches these through find(). A fault in one table is logged and does not stop the
 * others.
 */
#include "app/localization/string_tables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtDebug>

#include "app/localization/app_strings.h"

namespace veltora {

using namespace Qt::StringLiterals;

namespace {

const QString kResourceFolder = u":/veltora/localization/strings/"_s;

StringTables::Table parseTable(const QString& tag, const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        qWarning("String table %s is not a JSON object: %s", qPrintable(tag),
                 qPrintable(error.errorString()));
        return {};
    }
    StringTables::Table table;
    const QJsonObject object = json.object();
    // Nested objects, numbers and nulls are skipped, so such a key is looked up in English like an
    // absent one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

StringTables loadBundled() {
    QHash<QString, QByteArray> documents;
    for (const AppLocale& locale : AppStrings::supportedLocales()) {
        const QString tag = AppStrings::localeTag(locale);
        QFile file(kResourceFolder + tag + u".json"_s);
        // A missing file leaves its tag without a table, and text() then goes on to the English
        // one.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("String table %s is missing from the build", qPrintable(tag));
            continue;
        }
        documents.insert(tag, file.readAll());
    }
    return StringTables::fromJson(documents);
}

}  // namespace

const StringTables& StringTables::bundled() {
    // The static is initialised once, even when several threads ask first at the same time.
    static const StringTables tables = loadBundled();
    return tables;
}

StringTables StringTables::fromJson(const QHash<QString, QByteArray>& documentsByTag) {
    StringTables tables;
    for (auto it = documentsByTag.begin(); it != documentsByTag.end(); ++it) {
        tables.m_tables.insert(it.key(), parseTable(it.key(), it.value()));
    }
    return tables;
}

QString StringTables::text(const QString& tag, const QString& key) const {
    if (const QString* found = find(tag, key)) {
        return *found;
    }
    if (const QString* found = find(QString::fromLatin1(kFallbackTag), key)) {
        return *found;
    }
    return key;
}

// The pointer tells an absent key (null) from a key whose text is empty, which is returned as it
// is. It points into m_tables and holds only while that is unchanged.
const QString* StringTables::find(const QString& tag, const QString& key) const {
    const auto table = m_tables.constFind(tag);
    if (table == m_tables.constEnd()) {
        return nullptr;
    }
    const auto found = table->constFind(key);
    return found == table->constEnd() ? nullptr : &*found;
}

}  // namespace veltora
