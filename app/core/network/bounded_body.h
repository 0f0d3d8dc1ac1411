#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkReply;

namespace veltora {

// How much of an answer's body a caller takes, and for how long it waits for the rest once the
// head is in. A service that sends more, or never ends, costs a bounded amount of memory and time.
struct BodyLimits {
    qint64 maxBytes{0};
    std::chrono::milliseconds timeout{0};
};

// Reads the rest of `reply`'s body while it arrives. None, and the reply aborted, when the body
// grows past the limit (also when its declared length already does), when it takes longer than
// the limit, or when the reply is destroyed meanwhile. The reply's own errors are left to the
// caller to read from the reply.
QCoro::Task<std::optional<QByteArray>> readBoundedBody(QNetworkReply* reply, BodyLimits limits);

}  // namespace veltora
