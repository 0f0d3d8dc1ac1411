/*
 * Reads values out of a service's JSON answer. The two require functions are strict and throw
 * MalformedResponseError with the field's name, so a caller gets a value of the right type or
 * none; textForm() is lenient and gives a text for any value.
 */
#include "app/core/network/response_fields.h"

#include "app/core/network/malformed_response_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace veltora::response_fields {

QString requireText(const QJsonObject& answer, const QString& field) {
    const QJsonValue value = answer.value(field);
    // A missing field reads as undefined and fails here as well; an empty string passes.
    if (!value.isString()) {
        throw MalformedResponseError(field);
    }
    return value.toString();
}

// Both bounds are inclusive. With 1 to 10, the values 10 and 3.0 pass, while 11, 3.5 and the
// string "3" throw.
qint64 requireInteger(const QJsonObject& answer, const QString& field, qint64 minimum, qint64 maximum) {
    const QJsonValue value = answer.value(field);
    if (!value.isDouble()) {
        throw MalformedResponseError(field);
    }
    // Qt keeps JSON integers exactly; a float only counts when it is a whole number.
    const QVariant exact = value.toVariant();
    qint64 number = 0;
    if (exact.typeId() == QMetaType::LongLong) {
        number = exact.toLongLong();
    } else {
        const double real = value.toDouble();
        if (!std::isfinite(real) || std::trunc(real) != real || real < double(minimum) ||
            real > double(maximum)) {
            throw MalformedResponseError(field);
        }
        number = static_cast<qint64>(real);
    }
    // The first range check for numbers that arrived as exact integers, which skip the tests in
    // the float branch.
    if (number < minimum || number > maximum) {
        throw MalformedResponseError(field);
    }
    return number;
}

// Strings come back without quotes, arrays and objects as compact JSON. Null and undefined both
// give an empty string, so a caller that must tell them from empty text checks beforehand, as
// serviceError() does.
QString textForm(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            // Qt keeps JSON integers exact; other numbers print as their shortest round trip.
            return value.toVariant().toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

}  // namespace veltora::response_fields
