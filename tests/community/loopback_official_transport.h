#pragma once

#include "tests/support/platform_http_transport.h"
#include "tests/support/scripted_http_server.h"
#include "toolkit/platform/http_transport.h"

#include <QList>
#include <QNetworkRequest>
#include <memory>

namespace veltora::test {

// Sends what the community client addresses to the official https origin to a scripted server
// on loopback over plain HTTP, through one of the host's real transports, and keeps every
// request as the client built it.
class LoopbackOfficialTransport final : public toolkit::HttpTransport {
public:
    struct Log {
        QList<QNetworkRequest> sent;
    };

    LoopbackOfficialTransport(const ScriptedHttpServer& server, std::shared_ptr<Log> log)
        : m_server(server), m_log(std::move(log)), m_inner(platformHttpTransports().createTransport()) {}

    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                        const QByteArray& body) override {
        m_log->sent.append(request);
        QNetworkRequest mapped(request);
        QUrl target = m_server.url(request.url().path(QUrl::FullyEncoded));
        target.setQuery(request.url().query(QUrl::FullyEncoded), QUrl::StrictMode);
        mapped.setUrl(target);
        return m_inner->send(mapped, verb, body);
    }

private:
    const ScriptedHttpServer& m_server;
    std::shared_ptr<Log> m_log;
    std::unique_ptr<toolkit::HttpTransport> m_inner;
};

}  // namespace veltora::test
