/*
 * Sends one HTTPS GET through the registered transport to a local scripted server, then lets the
 * application object go and fails if Qt logged a warning or critical message meanwhile. The
 * message handler and the test share one static list, so the handler is installed before the
 * application exists and taken out only after it is destroyed.
 */
#include "host/plugins/plugin_entries.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_pki.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/platform/platform_services.h"
#include "toolkit/plugin_registry.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include <qcoro/qcorosignal.h>

namespace veltora::host {
namespace {

// A message handler is a plain function pointer and cannot capture, so the list it fills is
// reached through this static.
QStringList& warnings() {
    static QStringList seen;
    return seen;
}

// Other message types are dropped, not passed on, while this handler is installed.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        warnings() << message;
    }
}

QCoro::Task<int> statusOf(QNetworkReply* reply) {
    // A finished reply does not emit the signal again, so waiting on it here would never resume.
    // Without an HTTP status, as after a failed connection, the result is 0.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The program's end: a TLS connection the transport keeps alive closes while the application
// object goes, and Qt has nothing to warn about.
TEST(HttpTransportShutdown, AKeptAliveTlsConnectionEndsBeforeTheApplication) {
    test::TestPki pki;
    const test::TestPki::Leaf leaf = pki.issue("server", "IP:127.0.0.1");
    test::ScriptedHttpServer server(leaf.certificatePath, leaf.keyPath);
    server.respondAlways("GET", "/page", test::ScriptedResponse::json(200, "{}"));
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    {
        // Locals of this block die in reverse order, the application last, with the handler still
        // listening.
        int argc = 1;
        char name[] = "host_http_transport_shutdown_test";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        toolkit::PlatformServices services;
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        registerHttpTransportPlugin(registrar);

        QNetworkRequest request(server.url("/page"));
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(pki.caPath()));
        request.setSslConfiguration(tls);
        QNetworkReply* reply = services.httpTransport->defaultTransport().send(request, "GET");
        EXPECT_EQ(test::runTask(statusOf(reply)), 200);
    }
    qInstallMessageHandler(previous);

    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace veltora::host

// The case makes and ends the application object itself, so the suite has no application of its
// own around it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
