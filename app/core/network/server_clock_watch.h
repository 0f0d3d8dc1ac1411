#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>

namespace veltora {

// Compares the service's clock, as the Date header of its answers gives it, with this computer's.
// A computer clock far off is the first reason a code is refused; the token view warns while the
// latest answer says so. It only reports: the stored time offset is never changed from it.
class ServerClockWatch final : public QObject {
    Q_OBJECT
public:
    // More than this far apart, codes made here may fall outside the service's window.
    static constexpr qint64 kToleranceSeconds = 30;

    explicit ServerClockWatch(QObject* parent = nullptr) : QObject(parent) {}

    // An answer's Date header, and this computer's time when its head arrived. A header that is
    // absent or not an HTTP date changes nothing.
    void observe(const QByteArray& dateHeader, qint64 localNowMs);

    // The service's clock minus this computer's, in whole seconds, from the latest dated answer.
    std::optional<qint64> skewSeconds() const { return m_skewSeconds; }
    bool clockDiffers() const;

    // The HTTP date form "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since 1970; none otherwise.
    static std::optional<qint64> parseHttpDate(const QByteArray& text);

signals:
    void clockDiffersChanged(bool differs);

private:
    std::optional<qint64> m_skewSeconds;
};

}  // namespace veltora
