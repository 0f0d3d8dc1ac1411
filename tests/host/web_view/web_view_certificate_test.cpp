// The development build's web view trusts the development authority for the official hosts,
// and only for certificates that name the host asked for. Its own executable: the mapping is
// read once, when the first page starts Chromium.
#include "host/plugins/plugin_entries.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_pki.h"
#include "toolkit/platform/web_view.h"
#include "toolkit/plugin_registry.h"

#include "build_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QWidget>
#include <optional>

namespace veltora::host {
namespace {

TEST(DevelopmentWebView, ACertificateOfTheAuthorityForAnotherNameIsRefused) {
    if (!build::kIsDevelopment) {
        GTEST_SKIP() << "the development authority exists only in development builds";
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (qEnvironmentVariableIsSet("VELTORA_TEST_SERVICES")) {
            FAIL() << "scripts/test must provide an X server for QtWebEngine";
        }
        GTEST_SKIP() << "QtWebEngine needs an X server (run under xvfb-run)";
    }
    test::TestPki pki;
    const test::TestPki::Leaf elsewhere =
        pki.issue(QStringLiteral("elsewhere"), "DNS:elsewhere.example,IP:127.0.0.1");
    test::ScriptedHttpServer server(elsewhere.certificatePath, elsewhere.keyPath);
    server.respondAlways("GET", "/", test::ScriptedResponse::withContentType(200, "text/html", "<p>hi</p>"));
    qputenv("VELTORA_DEV_BACKEND", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    qputenv("VELTORA_DEV_CA", pki.caPath().toLocal8Bit());
    // Chromium refuses to start as root with its sandbox; the CI machine runs as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    }
    toolkit::PlatformServices services;
    toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
    registerWebViewPlugin(registrar);
    ASSERT_NE(services.webViewFactory, nullptr);
    QWidget window;
    window.resize(400, 300);
    window.show();
    std::unique_ptr<toolkit::WebView> view = services.webViewFactory->create(&window);
    std::optional<bool> loaded;
    QObject::connect(view.get(), &toolkit::WebView::loadFinished, [&](bool ok) { loaded = ok; });

    view->loadUrl(QUrl(QStringLiteral("https://veltora.net/")));
    for (int waited = 0; waited < 20000 && !loaded; waited += 20) {
        test::spinEventLoop(std::chrono::milliseconds(20));
    }

    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(*loaded);
    EXPECT_TRUE(server.requests().isEmpty()) << "a page reached a server that proved another name";
}

}  // namespace
}  // namespace veltora::host
