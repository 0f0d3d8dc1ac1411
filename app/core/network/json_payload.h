#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

namespace veltora {

// A JSON request body that keeps its fields in the order given (QJsonObject sorts them).
class JsonPayload final {
public:
    JsonPayload() = default;
    JsonPayload(std::initializer_list<std::pair<QString, QJsonValue>> fields) : m_fields(fields) {}
    // NOLINTNEXTLINE(google-explicit-constructor): any object is a body as it stands.
    JsonPayload(const QJsonObject& object);

    void append(QString key, QJsonValue value) { m_fields.append({std::move(key), std::move(value)}); }
    const QList<std::pair<QString, QJsonValue>>& fields() const { return m_fields; }

    // Compact JSON text in UTF-8.
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QJsonValue>> m_fields;
};

}  // namespace veltora
