#pragma once

#include <QJsonObject>
#include <QString>

namespace veltora::response_fields {

// Read a field a successful answer must carry; a missing field or one of the wrong type throws
// MalformedResponseError naming it.
QString requireText(const QJsonObject& answer, const QString& field);
// A whole number (JSON integer, or a float with no fraction) within [minimum, maximum].
qint64 requireInteger(const QJsonObject& answer, const QString& field, qint64 minimum, qint64 maximum);

}  // namespace veltora::response_fields
