/*
 * Puts a clock offset into words: its sign picks the sentence, its size becomes a duration in at
 * most two units.
 */
#include "app/totp/server_time_note.h"

#include "app/localization/app_strings.h"

#include <cstdlib>

namespace veltora {

namespace {

QString duration(const AppLocale& locale, qint64 seconds) {
    if (seconds < 60) {
        return AppStrings::text(locale, QStringLiteral("duration_seconds")).arg(seconds);
    }
    if (seconds < 3600) {
        return AppStrings::text(locale, QStringLiteral("duration_minutes_seconds"))
            .arg(seconds / 60)
            .arg(seconds % 60);
    }
    // Seconds are dropped from an hour on: 3725 gives 1 hour and 125 / 60 = 2 minutes.
    return AppStrings::text(locale, QStringLiteral("duration_hours_minutes"))
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60);
}

}  // namespace

QString serverTimeNote(const AppLocale& locale, qint64 offsetSeconds) {
    if (offsetSeconds == 0) {
        return {};
    }
    const QString key = offsetSeconds > 0 ? QStringLiteral("time_follows_service_ahead")
                                          : QStringLiteral("time_follows_service_behind");
    // The key already tells the direction. A negative value would also land in duration's first
    // branch, whatever its size.
    return AppStrings::text(locale, key).arg(duration(locale, std::llabs(offsetSeconds)));
}

}  // namespace veltora
