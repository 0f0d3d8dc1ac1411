#include "app/core/network/json_payload.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veltora {

namespace {
// Qt writes JSON only for whole documents: write the value as a one-element array and drop the
// brackets, so every escape stays Qt's.
QByteArray compactValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
}  // namespace

JsonPayload::JsonPayload(const QJsonObject& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        m_fields.append({it.key(), it.value()});
    }
}

QByteArray JsonPayload::toJson() const {
    QByteArray text = "{";
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += compactValue(QJsonValue(m_fields[i].first));
        text += ':';
        text += compactValue(m_fields[i].second);
    }
    text += '}';
    return text;
}

}  // namespace veltora
