#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <variant>

#include <qcoro/qcorotask.h>

class QNetworkReply;

namespace veltora {

// How much of an answer's body a caller takes, and for how long it waits for the rest once the
// head is in. A service that sends more, or never ends, costs a bounded amount of memory and time.
struct BodyLimits {
    qint64 maxBytes{0};
    std::chrono::milliseconds timeout{0};
};

// Why a body was not taken.
enum class BodyRefusal {
    TooLarge,
    TooSlow,
    // The reply was destroyed while it was read.
    Gone,
};

using BodyReading = std::variant<QByteArray, BodyRefusal>;

// Reads the rest of `reply`'s body while it arrives. A refusal, and the reply aborted, when the
// body grows past the limit (also when its declared length already does) or takes longer than
// the limit; a refusal too when the reply is destroyed meanwhile. The reply's own errors are left
// to the caller to read from the reply.
QCoro::Task<BodyReading> readBoundedBody(QNetworkReply* reply, BodyLimits limits);

}  // namespace veltora
