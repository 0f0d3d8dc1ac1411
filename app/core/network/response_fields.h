#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace veltora::response_fields {

// Read a field a successful answer must carry; a missing field or one of the wrong type throws
// MalformedResponseError naming it.
QString requireText(const QJsonObject& answer, const QString& field);
// A whole number (JSON integer, or a float with no fraction) within [minimum, maximum].
qint64 requireInteger(const QJsonObject& answer, const QString& field, qint64 minimum, qint64 maximum);
// Any value written as text: a text as it is, a number in decimal (integers exact, others in their
// shortest form), true or false, a list or an object as compact JSON; null or nothing is empty.
QString textForm(const QJsonValue& value);

}  // namespace veltora::response_fields
