#pragma once

#include <QString>
#include <stdexcept>

namespace veltora {

// The service answered successfully but without a field the app needs, or with it of the wrong
// type. Not a service error: callers show their general failure message, and nothing is stored.
class MalformedResponseError : public std::runtime_error {
public:
    explicit MalformedResponseError(QString field)
        : std::runtime_error("malformed answer: field \"" + field.toStdString() +
                             "\" missing or of the wrong type")
        , m_field(std::move(field)) {}
    const QString& field() const { return m_field; }

private:
    QString m_field;
};

}  // namespace veltora
