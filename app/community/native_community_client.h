#pragma once

#include "app/core/network/json_payload.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class HttpTransport;
}

namespace veltora {

enum class CommunityAuth { Anonymous, Authenticated };

// How long and how much one exchange with the board may take. The body limits keep a board that
// sends its head and then trickles or floods from holding a screen.
struct CommunityExchangeLimits {
    std::chrono::milliseconds head{std::chrono::seconds(15)};
    std::chrono::milliseconds body{std::chrono::seconds(30)};
    qint64 maxBodyBytes{16 * 1024 * 1024};
};

// The signed-in side of the community board: a session cookie the board issues in exchange for
// the account's access token, and the CSRF token every POST carries. It has its own transport,
// so the cookie never mixes with other requests, and it follows no redirect. The session belongs
// to one access token and is dropped as soon as the vault holds another (or none).
//
// Failures: VeltoraApiException for the board's refusals and the client's own checks;
// CommunityExchangeError when no usable answer came; CommunityArgumentError for a path outside
// the board. The client never retries.
class NativeCommunityClient final : public QObject {
    Q_OBJECT
public:
    using AccessTokenReader = std::function<QCoro::Task<std::optional<QString>>()>;

    using Limits = CommunityExchangeLimits;

    // `origin` must be https on `officialHost`, with no user info and no port; otherwise this
    // throws CommunityArgumentError.
    NativeCommunityClient(QUrl origin, QString officialHost, AccessTokenReader accessTokenReader,
                          std::unique_ptr<toolkit::HttpTransport> transport, Limits limits = {},
                          QObject* parent = nullptr);
    ~NativeCommunityClient() override;

    // `path` is resolved against the origin. Anonymous GETs still carry a session held already.
    QCoro::Task<QJsonObject> get(QString path, CommunityAuth auth = CommunityAuth::Anonymous);
    // Always authenticated: exchanges the access token first when no session is held.
    QCoro::Task<QJsonObject> post(QString path, JsonPayload body);
    // Drops the session and the transport; the client is not used afterwards.
    void close();

    const QUrl& origin() const { return m_origin; }
    bool hasSession() const { return !m_sessionCookie.isEmpty(); }
    bool isClosed() const { return !m_transport; }

private:
    QCoro::Task<void> authenticate();
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, std::optional<JsonPayload> body);
    // Clears the session when `token` is not the one it was made for.
    void dropSessionUnlessFor(const std::optional<QString>& token);
    void clearSession();

    QUrl m_origin;
    AccessTokenReader m_accessTokenReader;
    std::unique_ptr<toolkit::HttpTransport> m_transport;
    Limits m_limits;
    std::optional<QString> m_sessionAccessToken;
    QString m_sessionCookie;
    QString m_csrfToken;
};

// A topic id as one path segment: every character outside the unreserved set percent-encoded.
QString encodeCommunityPathSegment(const QString& segment);

}  // namespace veltora
