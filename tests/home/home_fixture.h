#pragma once

#include "app/app_page_openers.h"
#include "app/auth/account_screen_services.h"
#include "app/auth/auth_repository.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/core/navigation/website_navigator.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/veltora_theme.h"
#include "tests/support/scripted_web_view.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace veltora::test {

// Runs the event loop until `done` holds or a generous limit passes.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The services the two tabs are built with, over the in-memory keyring, a scripted account
// service on a real socket, and a page host that the tab sits in.
class HomeFixture : public ::testing::Test {
protected:
    HomeFixture() {
        applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
        m_host.resize(1000, 760);
        services.auth = &m_auth;
        services.vault = &m_vault;
        services.api = &m_api;
        services.environment = &m_environment;
        services.pages = &m_pages;
        services.website = &m_website;
        services.webViews = &m_webViews;
        services.locale = [] { return AppLocale{QStringLiteral("en"), {}, {}}; };
        services.openers = appPageOpeners();
        // The registration page asks for its regions as soon as it shows.
        m_server.respondAlways("GET", "/api/account/region-city-registry",
                               ScriptedResponse::json(200, R"({"countries":[]})"));
    }

    // A request still under way would come back to a client that is gone: close every page and
    // let the answers land first.
    void TearDown() override {
        while (QWidget* page = m_pages.topPage()) {
            PageNavigator::close(page);
            QCoreApplication::processEvents();
        }
        spinEventLoop(std::chrono::milliseconds(50));
    }

    // Through the vault, as the login page saves a session.
    void signIn(const QString& accessToken = QStringLiteral("s1"), const QString& account = QStringLiteral("demo")) {
        runTask(m_vault.saveSession(accessToken, QStringLiteral("r1")));
        runTask(m_vault.saveSessionAccount(account));
    }
    // A token issued to `owner` on this computer.
    void storeSecret(const QString& secret, const QString& owner = QStringLiteral("demo")) {
        m_storage.set(vault_keys::kTotpSecret, secret);
        m_storage.set(vault_keys::kBoundAccount, owner);
    }

    // Keyring reads of `key` so far.
    int readsOf(const char* key) const {
        int count = 0;
        for (const StorageCall& call : m_storage.calls()) {
            count += call.operation == StorageOperation::Read && call.key == QLatin1String(key) ? 1 : 0;
        }
        return count;
    }

    template <typename Page>
    Page* topPage() const {
        return qobject_cast<Page*>(m_pages.topPage());
    }

    ScriptedHttpServer m_server;
    InMemorySecureStorage m_storage;
    SecureVault m_vault{m_storage};
    VeltoraApiClient m_api{platformHttpTransports().defaultTransport(),
                           m_vault,
                           [] { return QStringLiteral("en"); },
                           [] { return QStringLiteral("OTHER_OVERSEAS"); },
                           std::chrono::seconds(2),
                           std::chrono::milliseconds(10)};
    VeltoraEnvironmentConfig m_environment{AppEnvironment::development, m_server.url(""), m_server.url(""),
                                           m_server.url("")};
    AuthRepository m_auth{m_api, m_environment, m_vault, QStringLiteral("veltora.net")};
    QWidget m_host;
    PageNavigator m_pages{&m_host};
    ScriptedWebViewFactory m_webViews;
    RecordingUrlLauncher m_launcher;
    WebsiteNavigator m_website{m_pages, &m_launcher, &m_webViews, [] {
                                   return AppLocale{QStringLiteral("en"), {}, {}};
                               }};
    AccountScreenServices services;
};

}  // namespace veltora::test
