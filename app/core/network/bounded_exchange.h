#pragma once

#include "app/core/network/bounded_body.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <chrono>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace veltora {

// How long an exchange waits for the response head, and what it allows the body after that.
struct ExchangeLimits {
    std::chrono::milliseconds head{0};
    BodyLimits body;
};

// Why an exchange gave no usable answer.
enum class ExchangeFailure {
    // The transport made no reply.
    NotSent,
    HeadTimeout,
    BodyTimeout,
    BodyTooLarge,
    // The reply was destroyed under the exchange.
    CutOff,
    // No whole HTTP answer: no connection, TLS, a connection closed mid-body, an abort.
    Broken,
};

// A whole HTTP answer, whatever its status.
struct ExchangeAnswer {
    int status{0};
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;

    // The value under `name`, compared case-insensitively as the reply compares it; empty when
    // absent.
    QByteArray header(QByteArrayView name) const;
};

// Each caller words the failures in its own errors: the exception thrown for a failure.
using ExchangeFailureWording = std::function<std::exception_ptr(ExchangeFailure)>;
// Sees the reply once its head is in, before the body is read.
using HeadObserver = std::function<void(const QNetworkReply&)>;

// One request's answer, read within `limits`: the head within its time limit, then the body
// within a time and a size limit of its own (readBoundedBody). Takes `reply` as the transport
// gave it (null when it sent nothing) and hands it back to Qt when done. A failure is thrown as
// `wording` gives it.
QCoro::Task<ExchangeAnswer> boundedExchange(QNetworkReply* reply, ExchangeLimits limits,
                                            ExchangeFailureWording wording, HeadObserver onHead = {});

}  // namespace veltora
