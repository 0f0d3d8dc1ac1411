#include "host/plugins/development_backend.h"
#include "host/plugins/plugin_entries.h"
#include "host/plugins/single_send_body.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/plugin_registry.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace veltora::host {

namespace {

constexpr char kHostHeader[] = "Host";

// One QNetworkAccessManager, hence one cookie jar, per transport.
class NetworkAccessTransport final : public toolkit::HttpTransport {
public:
    explicit NetworkAccessTransport(std::optional<DevelopmentBackend> backend)
        : m_backend(std::move(backend)) {}

    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                        const QByteArray& body) override {
        if constexpr (build::kIsDevelopment) {
            if (m_backend && m_backend->covers(request.url())) {
                return sendToBackend(*m_backend, request, verb, body);
            }
        }
        return sendWrittenOnce(m_manager, request, verb, body);
    }

private:
    // The request goes to the backend's socket but keeps its https identity: the original Host
    // header, the certificate checked for the original name (also sent as the TLS server name),
    // and cookies kept under the original address.
    QNetworkReply* sendToBackend(const DevelopmentBackend& backend, const QNetworkRequest& request,
                                 const QByteArray& verb, const QByteArray& body) {
        const QUrl original = request.url();
        QUrl target = original;
        target.setHost(backend.host);
        target.setPort(backend.port);

        QNetworkRequest mapped(request);
        mapped.setUrl(target);
        mapped.setRawHeader(kHostHeader,
                            original.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1());
        mapped.setPeerVerifyName(original.host());
        QSslConfiguration tls = mapped.sslConfiguration();
        tls.setCaCertificates({backend.authority});
        mapped.setSslConfiguration(tls);
        // HTTP/2 would name the backend's address as the authority and drop the Host header.
        mapped.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        mapped.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        mapped.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // A caller that follows no redirect or keeps its cookies itself is obeyed here too.
        const QVariant redirectPolicy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
        const bool followsRedirects =
            !redirectPolicy.isValid() || redirectPolicy.toInt() != QNetworkRequest::ManualRedirectPolicy;
        const bool jarLoads =
            request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic)
                .toInt() == QNetworkRequest::Automatic;
        const bool jarSaves =
            request.attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic)
                .toInt() == QNetworkRequest::Automatic;
        mapped.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            followsRedirects ? QNetworkRequest::UserVerifiedRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);

        QNetworkCookieJar* jar = m_manager.cookieJar();
        if (jarLoads && !request.hasRawHeader("Cookie")) {
            const QList<QNetworkCookie> cookies = jar->cookiesForUrl(original);
            if (!cookies.isEmpty()) {
                mapped.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
            }
        }

        QNetworkReply* reply = sendWrittenOnce(m_manager, mapped, verb, body);
        if (jarSaves) {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, jar, original] {
                const QVariant cookies = reply->header(QNetworkRequest::SetCookieHeader);
                if (cookies.isValid()) {
                    jar->setCookiesFromUrl(cookies.value<QList<QNetworkCookie>>(), original);
                }
            });
        }
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, backend](const QUrl& next) {
            // A redirect that stays on the backend keeps the mapping (Qt copies the request).
            // One to an official host by its name cannot be mapped again, and must not reach the
            // real host with development trust: stop there. Others follow Qt's usual rule.
            const bool staysOnBackend = backend.isBackend(next);
            const bool leavesMapping = !staysOnBackend && backend.covers(next);
            const bool downgrades = next.scheme() != QLatin1String("https");
            if (leavesMapping || downgrades) {
                qWarning("HTTP transport: a redirect from the development backend to %s is not followed",
                         qPrintable(next.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
                reply->abort();
                return;
            }
            emit reply->redirectAllowed();
        });
        return reply;
    }

    QNetworkAccessManager m_manager;
    std::optional<DevelopmentBackend> m_backend;
};

class NetworkAccessTransportFactory final : public QObject, public toolkit::HttpTransportFactory {
public:
    NetworkAccessTransportFactory(std::optional<DevelopmentBackend> backend, QObject* parent)
        : QObject(parent), m_backend(std::move(backend)), m_default(m_backend) {}

    toolkit::HttpTransport& defaultTransport() override { return m_default; }
    std::unique_ptr<toolkit::HttpTransport> createTransport() override {
        return std::make_unique<NetworkAccessTransport>(m_backend);
    }

private:
    std::optional<DevelopmentBackend> m_backend;
    NetworkAccessTransport m_default;
};

// Qt takes its TLS back ends down as the application object is destroyed, before the objects the
// application owns. A manager that closes a kept-alive TLS connection after that makes a back end
// anew, which can tie itself to no application (Qt warns "invalid nullptr parameter") and is never
// freed. So the factories end first, among the application's clean-up routines, while TLS works.
QList<QPointer<QObject>>& factoriesToEnd() {
    static QList<QPointer<QObject>> factories;
    return factories;
}

void endFactories() {
    const QList<QPointer<QObject>> factories = std::exchange(factoriesToEnd(), {});
    for (const QPointer<QObject>& factory : factories) {
        // The application's own deletion of its children, only earlier.
        delete factory.data();
    }
}

}  // namespace

void registerHttpTransportPlugin(toolkit::PluginRegistrar& registrar) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        throw std::runtime_error("the HTTP transport needs the application object");
    }
    std::optional<DevelopmentBackend> backend;
    if constexpr (build::kIsDevelopment) {
        backend = developmentBackendFromEnvironment("HTTP transport");
    }
    // Lives with the application: replies and transports handed out must outlast every caller.
    auto* factory = new NetworkAccessTransportFactory(std::move(backend), application);
    if (factoriesToEnd().isEmpty()) {
        qAddPostRoutine(endFactories);
    }
    factoriesToEnd().append(factory);
    registrar.services().httpTransport = factory;
}

}  // namespace veltora::host
