#pragma once

#include <QLoggingCategory>

// One logging category per subsystem of the App library, so a line says where it comes from and
// QT_LOGGING_RULES can pick one area ("veltora.totp.debug=true"). Lines never carry a secret:
// no token, shared secret, password or code, not even shortened.
namespace veltora {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcNavigation)
Q_DECLARE_LOGGING_CATEGORY(lcLocalization)
Q_DECLARE_LOGGING_CATEGORY(lcDesignSystem)
Q_DECLARE_LOGGING_CATEGORY(lcSecurity)
Q_DECLARE_LOGGING_CATEGORY(lcTotp)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcPlayerCenter)
Q_DECLARE_LOGGING_CATEGORY(lcHome)
Q_DECLARE_LOGGING_CATEGORY(lcCommunity)
Q_DECLARE_LOGGING_CATEGORY(lcPublicContent)

}  // namespace veltora
