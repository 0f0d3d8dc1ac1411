#pragma once

#include <QString>
#include <stdexcept>

namespace veltora::toolkit {

// A platform service failed (keyring locked or missing, no TPM, no browser …). The code is the
// service's own short name for the failure; the message is for diagnostics, never for the user.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message)
        : std::runtime_error((code + ": " + message).toStdString()), m_code(std::move(code)),
          m_message(std::move(message)) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

}  // namespace veltora::toolkit
