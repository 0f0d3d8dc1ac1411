/*
 * Talks to the community board over one private transport and keeps the session that goes with it.
 * Both request methods end in send(), which checks the address, adds the session headers, bounds
 * the exchange and validates the answer. send() also stores the cookie and CSRF token it finds,
 * and authenticate() relies on that side effect when it trades the access token for a session.
 * Each coroutine that touches members after waiting first checks that the client still exists.
 */
#include "app/community/native_community_client.h"

#include "app/community/community_api.h"
#include "app/community/community_argument_error.h"
#include "app/community/community_exchange_error.h"
#include "app/community/session_cookie.h"
#include "app/core/network/bounded_exchange.h"
#include "app/core/network/response_fields.h"
#include "app/core/network/veltora_api_exception.h"
#include "toolkit/platform/http_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <exception>

namespace veltora {

namespace {

using community_api::field::kCsrf;
using community_api::field::kError;
using community_api::field::kOk;

// The board's own wording of an exchange that gave no usable answer.
std::exception_ptr communityExchangeFailure(ExchangeFailure failure) {
    using Kind = CommunityExchangeError::Kind;
    // Hands the error back as an exception_ptr and throws nothing here, because boundedExchange()
    // takes this function as its translator of failures.
    const auto error = [](Kind kind, const char* what) {
        return std::make_exception_ptr(CommunityExchangeError(kind, what));
    };
    switch (failure) {
        case ExchangeFailure::NotSent:
            return error(Kind::Transport, "the transport sent nothing");
        case ExchangeFailure::HeadTimeout:
            return error(Kind::Timeout, "no response head in time");
        case ExchangeFailure::BodyTimeout:
            return error(Kind::Timeout, "the response body took too long");
        case ExchangeFailure::BodyTooLarge:
            return error(Kind::BodyTooLarge, "the response body is too large");
        case ExchangeFailure::CutOff:
            return error(Kind::Transport, "the exchange was cut off");
        // Leaves the switch for the general error below, which also serves a value that has no
        // case here.
        case ExchangeFailure::Broken:
            break;
    }
    return error(Kind::Transport, "the exchange broke off");
}

// Any JSON value: QJsonDocument takes only an object or an array at the top, so the text is read
// as the single element of an array.
std::optional<QJsonValue> parseJsonValue(const QByteArray& utf8) {
    // The text {"ok":true} becomes [{"ok":true}] and yields one element. An empty body becomes []
    // and the text 1,2 becomes [1,2]; both are refused by the size check.
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().first();
}

// Every "set-cookie" value of the answer joined with commas, the form the session cookie is
// searched in. Qt hands several headers of that name over as one value split by newlines.
QString joinedSetCookies(const ExchangeAnswer& answer) {
    QStringList cookies;
    for (const auto& [name, value] : answer.headers) {
        if (name.compare(community_api::kSetCookieHeader, Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (const QByteArray& line : value.split('\n')) {
            if (!line.trimmed().isEmpty()) {
                cookies.append(QString::fromLatin1(line.trimmed()));
            }
        }
    }
    return cookies.join(QStringLiteral(", "));
}

// The exact origin rule: nothing but the official host over https on its default port.
bool isOfficialOrigin(const QUrl& origin, const QString& officialHost) {
    // The host is compared exactly. QUrl gives hosts in lower case, so the official host must be
    // passed in lower case as well. Port -1 means that none was written, so even an explicit :443
    // is refused.
    return origin.isValid() && origin.scheme() == QLatin1String("https") && !officialHost.isEmpty() &&
           origin.host() == officialHost && origin.userInfo().isEmpty() && origin.port() == -1;
}

// No "." or ".." segment, also not percent-encoded: the prefix check must hold for what the
// server will read too.
bool hasDotSegment(const QUrl& url) {
    // Full decoding turns %2e into a dot and %2F into a slash before the split, so "a/%2e%2e/b"
    // shows its ".." segment.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."));
}

}  // namespace

// Letters, digits, "-", ".", "_" and "~" stay; the rest is encoded as UTF-8 bytes, so "a/b"
// becomes "a%2Fb" and remains one segment.
QString encodeCommunityPathSegment(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

NativeCommunityClient::NativeCommunityClient(QUrl origin, QString officialHost,
                                             AccessTokenReader accessTokenReader,
                                             std::unique_ptr<toolkit::HttpTransport> transport, Limits limits,
                                             QObject* parent)
    : QObject(parent)
    , m_origin(std::move(origin))
    , m_accessTokenReader(std::move(accessTokenReader))
    , m_transport(std::move(transport))
    , m_limits(limits) {
    // Checks the member because the parameter has already been moved from. Throwing here means
    // that no client for another origin ever comes to exist.
    if (!isOfficialOrigin(m_origin, officialHost)) {
        throw CommunityArgumentError(CommunityArgumentError::kOriginMessage);
    }
}

// Defined here, where HttpTransport is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
NativeCommunityClient::~NativeCommunityClient() = default;

// The three values belong together: a cookie or CSRF token kept without its access token could be
// sent for another account.
void NativeCommunityClient::clearSession() {
    m_sessionAccessToken.reset();
    m_sessionCookie.clear();
    m_csrfToken.clear();
}

// Two absent tokens count as equal, so a signed-out client is left alone. Signing out or switching
// accounts makes them differ and clears the session.
void NativeCommunityClient::dropSessionUnlessFor(const std::optional<QString>& token) {
    if (token != m_sessionAccessToken) {
        clearSession();
    }
}

// Later requests that reach send() find no transport and fail with a Transport error.
void NativeCommunityClient::close() {
    clearSession();
    m_transport.reset();
}

// The token is read even for an anonymous request, because a session held for a previous account
// must be dropped before send() attaches its cookie.
QCoro::Task<QJsonObject> NativeCommunityClient::get(QString path, CommunityAuth auth) {
    QPointer<NativeCommunityClient> self(this);
    auto reading = m_accessTokenReader();
    const std::optional<QString> token = co_await std::move(reading);
    if (!self) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Transport,
                                     "the community client was closed");
    }
    dropSessionUnlessFor(token);
    if (auth == CommunityAuth::Authenticated) {
        auto authenticating = authenticate();
        co_await std::move(authenticating);
    }
    auto sending = send(QByteArrayLiteral("GET"), std::move(path), std::nullopt);
    co_return co_await std::move(sending);
}

// Authentication has to finish first: it leaves the cookie and the CSRF token that send() puts on
// the POST.
QCoro::Task<QJsonObject> NativeCommunityClient::post(QString path, JsonPayload body) {
    auto authenticating = authenticate();
    co_await std::move(authenticating);
    auto sending = send(QByteArrayLiteral("POST"), std::move(path), std::move(body));
    co_return co_await std::move(sending);
}

// Makes sure that a session for the current access token is held, and returns without an exchange
// if one is. Otherwise it posts the token to the exchange path and lets send() pick the session
// out of the answer.
QCoro::Task<void> NativeCommunityClient::authenticate() {
    QPointer<NativeCommunityClient> self(this);
    auto reading = m_accessTokenReader();
    const std::optional<QString> token = co_await std::move(reading);
    if (!self) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Transport,
                                     "the community client was closed");
    }
    dropSessionUnlessFor(token);
    // Comes after the drop above, so signing out also clears the old session before the refusal is
    // thrown.
    if (!token || token->isEmpty()) {
        throw VeltoraApiException(QString::fromLatin1(community_api::kReferenceSession),
                                  QString::fromLatin1(api_error_code::kAuthenticationRequired));
    }
    // A cookie still here belongs to this token, since a mismatch would have cleared it a few
    // steps earlier.
    if (!m_sessionCookie.isEmpty()) {
        co_return;
    }
    JsonPayload exchange{{QString::fromLatin1(community_api::field::kGameSessionToken), *token}};
    // Calls send() directly, because post() would start by authenticating again.
    auto sending = send(QByteArrayLiteral("POST"), QString::fromLatin1(community_api::kExchangePath),
                        std::move(exchange));
    co_await std::move(sending);
    if (!self) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Transport,
                                     "the community client was closed");
    }
    // A 2xx answer with "ok" true can still lack the cookie or the CSRF token, and without both no
    // session counts as made.
    if (m_sessionCookie.isEmpty() || m_csrfToken.isEmpty()) {
        throw VeltoraApiException(QString::fromLatin1(community_api::kReferenceExchange),
                                  QString::fromLatin1(api_error_code::kInvalidResponse));
    }
    // Recorded last, as the mark of a complete session. After a failed exchange it is still unset,
    // so the next call that has a token finds a mismatch, clears whatever was stored and exchanges
    // again.
    m_sessionAccessToken = token;
}

// Carries out one request and returns the board's JSON object, or throws. The address is checked
// before anything is sent, and session values are stored only after the answer has passed every
// check.
QCoro::Task<QJsonObject> NativeCommunityClient::send(QByteArray method, QString path,
                                                     std::optional<JsonPayload> body) {
    QPointer<NativeCommunityClient> self(this);
    // Resolving lets a full address or one such as "//other/x" replace the host, so the result is
    // compared with the origin part by part.
    const QUrl target = m_origin.resolved(QUrl(path));
    const bool sameOrigin = target.scheme() == m_origin.scheme() && target.host() == m_origin.host() &&
                            target.port() == m_origin.port() && target.userInfo().isEmpty();
    if (!sameOrigin || !target.path().startsWith(QLatin1String(community_api::kPathPrefix)) ||
        hasDotSegment(target)) {
        throw CommunityArgumentError(CommunityArgumentError::kRouteMessage);
    }
    if (!m_transport) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Transport,
                                     "the community client was closed");
    }

    QNetworkRequest request(target);
    // A redirect is handed back as it is and then fails the status check below, so the session
    // headers do not follow it to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The session cookie travels only as this client sets it: the transport's jar neither adds
    // an old one to a request without a session nor keeps what the board sets.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader(community_api::kAcceptHeader, community_api::kJsonMediaType);
    request.setRawHeader(community_api::kContentTypeHeader, community_api::kJsonBodyType);
    if (!m_sessionCookie.isEmpty()) {
        request.setRawHeader(community_api::kCookieHeader, m_sessionCookie.toUtf8());
    }
    // Sent with POST requests only; a GET carries just the cookie.
    if (method == "POST" && !m_csrfToken.isEmpty()) {
        request.setRawHeader(community_api::kCsrfHeader, m_csrfToken.toUtf8());
    }

    const ExchangeLimits limits{m_limits.head, BodyLimits{m_limits.maxBodyBytes, m_limits.body}};
    auto exchange = boundedExchange(m_transport->send(request, method, body ? body->toJson() : QByteArray()),
                                    limits, communityExchangeFailure);
    const ExchangeAnswer received = co_await std::move(exchange);
    // The client may have been destroyed during the wait, and the code below writes to its
    // members.
    if (!self) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Transport,
                                     "the community client was closed");
    }

    // Stateless makes a character cut off at the end of the body count as an error; otherwise the
    // decoder would hold it back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Only the check is wanted here: the JSON reader takes the bytes themselves.
    (void)utf8.decode(received.body);
    if (utf8.hasError()) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Format, "the response body is not UTF-8");
    }
    const std::optional<QJsonValue> value = parseJsonValue(received.body);
    if (!value) {
        throw CommunityExchangeError(CommunityExchangeError::Kind::Format, "the response body is not JSON");
    }
    if (!value->isObject()) {
        throw VeltoraApiException(QString::fromLatin1(community_api::kReferenceResponse),
                                  QString::fromLatin1(api_error_code::kInvalidResponse));
    }
    QJsonObject answer = value->toObject();
    const bool ok = answer.value(QLatin1String(kOk)) == QJsonValue(true);
    // Both signs of success are required: status 200 with "ok" false is a refusal, and so is
    // status 500 with "ok" true.
    if (received.status < 200 || received.status > 299 || !ok) {
        const QJsonValue error = answer.value(QLatin1String(kError));
        // A missing or null "error" gets the general request-failed code; another value is passed
        // on in its text form.
        const bool hasCode = !error.isUndefined() && !error.isNull();
        throw VeltoraApiException(
            QString::fromLatin1(community_api::kReferenceRequest),
            hasCode ? response_fields::textForm(error) : QString::fromLatin1(api_error_code::kRequestFailed),
            received.status);
    }

    // Reached only by accepted answers, so a refusal cannot replace the session. An answer without
    // a cookie keeps the one held, and one without a string CSRF value keeps that token.
    if (std::optional<QString> cookie = sessionCookieIn(joinedSetCookies(received))) {
        m_sessionCookie = std::move(*cookie);
    }
    const QJsonValue csrf = answer.value(QLatin1String(kCsrf));
    if (csrf.isString()) {
        m_csrfToken = csrf.toString();
    }
    co_return answer;
}

}  // namespace veltora
