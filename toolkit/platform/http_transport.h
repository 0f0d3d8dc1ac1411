#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <memory>

class QNetworkReply;
class QNetworkCookieJar;

namespace veltora::toolkit {

// The platform's default HTTP client. Replies are owned by the caller (deleteLater when done).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                                const QByteArray& body = {}) = 0;
};

// Builds independent transports, each with its own cookie jar (the community client keeps its
// session cookie apart from everything else).
class HttpTransportFactory {
public:
    virtual ~HttpTransportFactory() = default;
    virtual HttpTransport& defaultTransport() = 0;
    virtual std::unique_ptr<HttpTransport> createTransport() = 0;
};

}  // namespace veltora::toolkit
