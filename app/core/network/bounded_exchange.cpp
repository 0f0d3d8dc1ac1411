#include "app/core/network/bounded_exchange.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace veltora {

namespace {

// Replies belong to the caller of the transport; this hands them back to Qt once the exchange is
// over, also after an abort, and tolerates a reply that its manager already took down.
class ReplyHandle final {
public:
    explicit ReplyHandle(QNetworkReply* reply) : m_reply(reply) {}
    ~ReplyHandle() {
        if (m_reply) {
            m_reply->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
};

// Settles once the response head is in, the reply ended without one, or the limit passed.
class ResponseHeadWatch final : public QObject {
    Q_OBJECT
public:
    ResponseHeadWatch(QNetworkReply* reply, std::chrono::milliseconds limit) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ResponseHeadWatch::settled);
        connect(reply, &QNetworkReply::readyRead, this, &ResponseHeadWatch::settled);
        connect(reply, &QNetworkReply::finished, this, &ResponseHeadWatch::settled);
        connect(reply, &QObject::destroyed, this, &ResponseHeadWatch::settled);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            emit settled();
        });
        m_timer.start(limit);
    }
    bool timedOut() const { return m_timedOut; }

signals:
    void settled();

private:
    QTimer m_timer;
    bool m_timedOut{false};
};

bool headArrived(const QNetworkReply& reply) {
    return reply.isFinished() || reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// True when the head came within `limit`.
QCoro::Task<bool> waitForHead(QNetworkReply* reply, std::chrono::milliseconds limit) {
    if (headArrived(*reply)) {
        co_return true;
    }
    ResponseHeadWatch watch(reply, limit);
    auto settled = qCoro(&watch, &ResponseHeadWatch::settled);
    co_await std::move(settled);
    co_return !watch.timedOut();
}

// The status of a complete HTTP answer, whatever the status; none when the exchange broke.
std::optional<int> completeAnswerStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    // Qt reports a 4xx or 5xx status as a content, protocol-operation or server error; those
    // answers are whole. Any other error means the exchange itself failed.
    const int error = reply.error();
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        error == QNetworkReply::ProtocolInvalidOperationError ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (error != QNetworkReply::NoError && !statusError) {
        return std::nullopt;
    }
    return status.toInt();
}

ExchangeFailure failureOf(BodyRefusal refusal) {
    switch (refusal) {
        case BodyRefusal::TooLarge:
            return ExchangeFailure::BodyTooLarge;
        case BodyRefusal::TooSlow:
            return ExchangeFailure::BodyTimeout;
        case BodyRefusal::Gone:
            break;
    }
    return ExchangeFailure::CutOff;
}

[[noreturn]] void raise(const ExchangeFailureWording& wording, ExchangeFailure failure) {
    if (std::exception_ptr error = wording(failure)) {
        std::rethrow_exception(error);
    }
    throw std::logic_error("an exchange failure was worded as no error");
}

}  // namespace

QByteArray ExchangeAnswer::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QCoro::Task<ExchangeAnswer> boundedExchange(QNetworkReply* sent, ExchangeLimits limits,
                                            ExchangeFailureWording wording, HeadObserver onHead) {
    ReplyHandle reply(sent);
    if (!reply) {
        raise(wording, ExchangeFailure::NotSent);
    }

    auto headArrival = waitForHead(reply.get(), limits.head);
    const bool inTime = co_await std::move(headArrival);
    if (!reply) {
        raise(wording, ExchangeFailure::CutOff);
    }
    if (!inTime) {
        reply->abort();
        raise(wording, ExchangeFailure::HeadTimeout);
    }
    if (onHead) {
        onHead(*reply.get());
    }

    // The body has a time limit and a size limit of its own, counted from the head.
    auto reading = readBoundedBody(reply.get(), limits.body);
    BodyReading body = co_await std::move(reading);
    if (const BodyRefusal* refusal = std::get_if<BodyRefusal>(&body)) {
        raise(wording, failureOf(*refusal));
    }
    if (!reply) {
        raise(wording, ExchangeFailure::CutOff);
    }
    const std::optional<int> status = completeAnswerStatus(*reply.get());
    if (!status) {
        raise(wording, ExchangeFailure::Broken);
    }
    co_return ExchangeAnswer{*status, reply->rawHeaderPairs(), std::move(std::get<QByteArray>(body))};
}

}  // namespace veltora

#include "bounded_exchange.moc"
