/*
 * Finds the session cookie in joined header text with one regular expression and rebuilds it as
 * name=value, without attributes such as Path.
 */
#include "app/community/session_cookie.h"

#include "app/community/community_api.h"

#include <QRegularExpression>

namespace veltora {

std::optional<QString> sessionCookieIn(const QString& joinedSetCookies) {
    // The name must open the text or follow a comma, so a longer name merely ending in it does not
    // match.
    static const QRegularExpression sessionCookie(
        QStringLiteral("(?:^|,\\s*)%1=([^;,\\s]+)").arg(QLatin1String(community_api::kSessionCookieName)));
    const QRegularExpressionMatch match = sessionCookie.match(joinedSetCookies);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QLatin1String(community_api::kSessionCookieName) + QLatin1Char('=') + match.captured(1);
}

}  // namespace veltora
