#pragma once

#include "tests/support/platform_http_transport.h"
#include "toolkit/platform/http_transport.h"

#include <QList>
#include <QNetworkRequest>
#include <QUrl>
#include <functional>
#include <memory>

namespace veltora::test {

// Sends through one of the host's real transports and keeps every request as the client built
// it. The log is shared, so that a test still reads it once the client owning the transport is
// gone.
class RecordingTransport : public toolkit::HttpTransport {
public:
    struct Log {
        QList<QNetworkRequest> sent;
    };
    // Where a request is really sent; the log keeps the address the client gave.
    using Route = std::function<QUrl(const QUrl&)>;

    // Through the host's default transport, to the address the client gave.
    RecordingTransport() : m_inner(&platformHttpTransports().defaultTransport()) {}
    // Through a transport of its own (so a cookie jar of its own), to where `route` says.
    RecordingTransport(std::unique_ptr<toolkit::HttpTransport> own, std::shared_ptr<Log> log, Route route)
        : m_own(std::move(own)), m_inner(m_own.get()), m_log(std::move(log)), m_route(std::move(route)) {}

    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                        const QByteArray& body) override {
        m_log->sent.append(request);
        QNetworkRequest routed(request);
        if (m_route) {
            routed.setUrl(m_route(request.url()));
        }
        return m_inner->send(routed, verb, body);
    }

    const QList<QNetworkRequest>& sent() const { return m_log->sent; }

private:
    std::unique_ptr<toolkit::HttpTransport> m_own;
    toolkit::HttpTransport* m_inner;
    std::shared_ptr<Log> m_log{std::make_shared<Log>()};
    Route m_route;
};

}  // namespace veltora::test
