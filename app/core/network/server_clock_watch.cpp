#include "app/core/network/server_clock_watch.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdlib>

namespace veltora {

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT": the one form a service must send (RFC 9110, IMF-fixdate).
constexpr qsizetype kHttpDateLength = 29;

}  // namespace

std::optional<qint64> ServerClockWatch::parseHttpDate(const QByteArray& text) {
    const QString date = QString::fromLatin1(text.trimmed());
    if (date.size() != kHttpDateLength || date.at(3) != QLatin1Char(',') ||
        !date.endsWith(QLatin1String(" GMT"))) {
        return std::nullopt;
    }
    // Day and time are read apart, so no local-time rule (a summer-time gap) can touch them.
    const QLocale c = QLocale::c();
    const QDate day = c.toDate(date.mid(5, 11), QStringLiteral("dd MMM yyyy"));
    const QTime time = c.toTime(date.mid(17, 8), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
}

bool ServerClockWatch::clockDiffers() const {
    return m_skewSeconds && std::llabs(*m_skewSeconds) > kToleranceSeconds;
}

void ServerClockWatch::observe(const QByteArray& dateHeader, qint64 localNowMs) {
    const std::optional<qint64> serverSeconds = parseHttpDate(dateHeader);
    if (!serverSeconds) {
        return;
    }
    const bool before = clockDiffers();
    // The header has whole seconds: the local time is rounded down alike.
    m_skewSeconds = *serverSeconds - localNowMs / 1000;
    const bool after = clockDiffers();
    if (after != before) {
        emit clockDiffersChanged(after);
    }
}

}  // namespace veltora
