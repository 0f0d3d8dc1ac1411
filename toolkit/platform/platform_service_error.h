#pragma once

#include <QString>
#include <stdexcept>

namespace veltora::toolkit {

// A platform service on this side failed (keyring locked or missing, no TPM, no browser …). The
// code is the service's own short name for the failure; the message is for diagnostics, never
// for the user. Not to be confused with toolkit::PlatformException, the host's error answer on a
// method channel: an …Exception is a peer saying no, an …Error a fault found here.
class PlatformServiceError : public std::runtime_error {
public:
    PlatformServiceError(QString code, QString message)
        : std::runtime_error((code + ": " + message).toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message)) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

}  // namespace veltora::toolkit
