#pragma once

#include "app/community/screens/community_screen_services.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/veltora_theme.h"
#include "tests/community/loopback_official_transport.h"
#include "tests/support/in_memory_preference_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_for.h"
#include "toolkit/platform/http_transport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

namespace veltora::test {

// Transports that send the official https origin to the scripted server.
class LoopbackTransportFactory final : public toolkit::HttpTransportFactory {
public:
    LoopbackTransportFactory(const ScriptedHttpServer& server,
                             std::shared_ptr<LoopbackOfficialTransport::Log> log)
        : m_server(server), m_log(log), m_default(server, log) {}
    toolkit::HttpTransport& defaultTransport() override { return m_default; }
    std::unique_ptr<toolkit::HttpTransport> createTransport() override {
        ++created;
        return std::make_unique<LoopbackOfficialTransport>(m_server, m_log);
    }
    int created{0};

private:
    const ScriptedHttpServer& m_server;
    std::shared_ptr<LoopbackOfficialTransport::Log> m_log;
    LoopbackOfficialTransport m_default;
};

// The board's services over the in-memory keyring and preference store and a scripted board on a
// real socket, in a page host with the frame's locale carrier. The sign-in opener gives a plain
// page that the test closes, standing for the real sign-in screen of another library.
class CommunityFixture : public ::testing::Test {
protected:
    CommunityFixture() {
        applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
        m_carrier.setLocale(AppLocale{QStringLiteral("en"), {}, {}});
        m_host.resize(1000, 760);
        m_host.show();
    }

    void TearDown() override {
        while (QWidget* page = m_pages.topPage()) {
            PageNavigator::close(page);
            QCoreApplication::processEvents();
        }
        spinEventLoop(std::chrono::milliseconds(50));
    }

    CommunityScreenServices services() {
        CommunityScreenServices s;
        s.api = &m_api;
        s.origin = QUrl(QStringLiteral("https://veltora.net"));
        s.officialHost = QStringLiteral("veltora.net");
        SecureVault* vault = &m_vault;
        s.hasSession = [vault]() -> QCoro::Task<bool> {
            auto reading = vault->readAccessToken();
            const std::optional<QString> token = co_await std::move(reading);
            co_return token && !token->isEmpty();
        };
        s.accessTokenReader = [vault] { return vault->readAccessToken(); };
        s.transports = &m_transports;
        s.preferences = &m_preferences;
        s.pages = &m_pages;
        s.loginPage = [this](QWidget*) -> QWidget* {
            ++m_loginPagesOpened;
            auto* page = new QWidget;
            page->setObjectName("standInLoginPage");
            return page;
        };
        s.locale = [] { return AppLocale{QStringLiteral("en"), {}, {}}; };
        return s;
    }

    // Through the vault, which remembers what it read.
    void signIn(const QString& token = QStringLiteral("access-1")) {
        runTask(m_vault.saveSession(token, QStringLiteral("refresh-1")));
    }

    static ScriptedResponse exchangeAnswer(const QByteArray& cookie = "c1", const QByteArray& csrf = "t1") {
        ScriptedResponse answer = ScriptedResponse::json(200, R"({"ok":true,"csrf":")" + csrf + R"("})");
        answer.headers = {
            {"Set-Cookie", "pmq_community_session=" + cookie + "; Path=/api/community/; HttpOnly"}};
        return answer;
    }

    static QJsonObject bodyOf(const RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    ScriptedHttpServer m_server;
    std::shared_ptr<LoopbackOfficialTransport::Log> m_log =
        std::make_shared<LoopbackOfficialTransport::Log>();
    LoopbackTransportFactory m_transports{m_server, m_log};
    InMemorySecureStorage m_storage;
    SecureVault m_vault{m_storage};
    VeltoraApiClient m_api{m_transports.defaultTransport(), m_vault, [] { return QStringLiteral("en"); },
                           [] { return QStringLiteral("OTHER_OVERSEAS"); },
                           // The service's own limit: no case here is about time, and a loaded
                           // machine takes a while over a list of ten thousand topics.
                           std::chrono::seconds(12), std::chrono::milliseconds(10)};
    InMemoryPreferenceStore m_preferences;
    QWidget m_host;
    TokenAppleAppearance m_carrier{&m_host};
    PageNavigator m_pages{&m_host};
    int m_loginPagesOpened{0};
};

}  // namespace veltora::test
