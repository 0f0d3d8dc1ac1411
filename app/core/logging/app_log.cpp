/*
 * Defines the logging categories that the header declares, with names under one common prefix so
 * that a single filter rule can cover them together.
 */
#include "app/core/logging/app_log.h"

namespace veltora {

// Each category declared in the header needs its definition here, or code that logs to it fails to
// link.
Q_LOGGING_CATEGORY(lcApp, "veltora.app")
Q_LOGGING_CATEGORY(lcConfig, "veltora.config")
Q_LOGGING_CATEGORY(lcNetwork, "veltora.network")
Q_LOGGING_CATEGORY(lcStorage, "veltora.storage")
Q_LOGGING_CATEGORY(lcNavigation, "veltora.navigation")
Q_LOGGING_CATEGORY(lcLocalization, "veltora.localization")
Q_LOGGING_CATEGORY(lcDesignSystem, "veltora.design")
Q_LOGGING_CATEGORY(lcSecurity, "veltora.security")
Q_LOGGING_CATEGORY(lcTotp, "veltora.totp")
Q_LOGGING_CATEGORY(lcAuth, "veltora.auth")
Q_LOGGING_CATEGORY(lcPlayerCenter, "veltora.player_center")
Q_LOGGING_CATEGORY(lcHome, "veltora.home")
Q_LOGGING_CATEGORY(lcCommunity, "veltora.community")
Q_LOGGING_CATEGORY(lcPublicContent, "veltora.public_content")

}  // namespace veltora
