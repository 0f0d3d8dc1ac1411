/*
 * Wires the account pages' real client, vault and session repository to a scripted HTTP server, so
 * that a test scripts answers, drives a page and then inspects what was sent. services() hands the
 * pages pointers to the fixture's own members, and serve() and requests() work on the server
 * behind the environment's URLs. The locale and the clock are plain members that a test can change
 * while a page is running.
 */
#pragma once

#include "app/auth/account_screen_services.h"
#include "app/auth/auth_repository.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/core/navigation/website_navigator.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_web_view.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace veltora::test {

using namespace std::chrono_literals;

// The account pages over the real API client and session repository, talking HTTP to a scripted
// account service on this machine; the shell is a plain widget with the page navigator.
class AccountScreensFixture : public ::testing::Test {
protected:
    AccountScreensFixture() {
        host.resize(900, 700);
        host.show();
    }

    // The result holds pointers to members and lambdas that capture this, so it must not outlive
    // the fixture. The two lambdas read locale and now at each call, so a later change to either
    // member reaches services already handed out.
    AccountScreenServices services() {
        AccountScreenServices s;
        s.auth = &auth;
        s.vault = &vault;
        s.api = &api;
        s.environment = &environment;
        s.pages = &pages;
        s.website = &website;
        s.biometricPrompt = nullptr;
        s.webViews = &webViews;
        s.locale = [this] { return locale; };
        s.clock = [this] { return now; };
        s.humanCheckTimeout = 200ms;
        return s;
    }

    void serve(const char* method, const char* path, int status, const QByteArray& body) {
        server.enqueue(method, path, ScriptedResponse::json(status, body));
    }
    void serveAlways(const char* method, const char* path, int status, const QByteArray& body) {
        server.respondAlways(method, path, ScriptedResponse::json(status, body));
    }
    QList<RecordedRequest> requests(const char* method, const char* path) const {
        return server.requests(method, path);
    }
    static QJsonObject bodyOf(const RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }
    // The keys of a recorded JSON body in the order they were sent.
    static QStringList keysInOrder(const RecordedRequest& request);

    // Several dialogs under host can share an object name, so hidden ones are passed over; null
    // means that none with this name is showing.
    QDialog* visibleDialog(const char* name) {
        for (auto* dialog : host.findChildren<QDialog*>(QLatin1String(name))) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // The order of these members matters: each is built from ones above it, such as environment
    // from the server's URLs and auth from api, environment and vault. Destruction runs the other
    // way, so pages is gone before host.
    ScriptedHttpServer server;
    InMemorySecureStorage storage;
    SecureVault vault{storage};
    AppLocale locale{AppStrings::fromTag(QStringLiteral("en"))};
    qint64 now{1'700'000'000'000};
    VeltoraApiClient api{platformHttpTransports().defaultTransport(),
                         vault,
                         [this] { return AppStrings::localeTag(locale); },
                         [] { return QStringLiteral("OTHER_OVERSEAS"); },
                         3s,
                         10ms};
    VeltoraEnvironmentConfig environment{AppEnvironment::development, server.url(QStringLiteral("/")),
                                         server.url(QStringLiteral("/")), server.url(QStringLiteral("/"))};
    AuthRepository auth{api, environment, vault};
    QWidget host;
    PageNavigator pages{&host};
    ScriptedWebViewFactory webViews;
    RecordingUrlLauncher launcher;
    WebsiteNavigator website{pages, &launcher, &webViews, [this] { return locale; }};
};

inline QStringList AccountScreensFixture::keysInOrder(const RecordedRequest& request) {
    // QJsonObject sorts its keys; the order on the wire is read from the text itself.
    QStringList keys;
    const QString text = QString::fromUtf8(request.body);
    const QJsonObject object = QJsonDocument::fromJson(request.body).object();
    QList<std::pair<qsizetype, QString>> positions;
    for (const QString& key : object.keys()) {
        // Searching for the key with its quotes and colon keeps a value with the same text from
        // matching, but needs a body with no space before the colon. For {"b":1,"a":2}, keys()
        // gives a, b at positions 7 and 1, and sorting the pairs yields b, a.
        positions.append({text.indexOf(QLatin1Char('"') + key + QStringLiteral("\":")), key});
    }
    std::sort(positions.begin(), positions.end());
    for (const auto& [position, key] : positions) {
        keys << key;
    }
    return keys;
}

}  // namespace veltora::test
