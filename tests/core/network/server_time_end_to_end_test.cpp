#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/needs_service.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_for.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "build_settings.h"

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

// The reference backend, reached as the development build reaches the official hosts.
class Backend final : public ::testing::Environment {
public:
    void SetUp() override {
        if (server.start()) {
            server.exportEnvironment();
        }
    }
    void TearDown() override { server.stop(); }
    DevServerFixture server;
};

Backend* backend = nullptr;

QByteArray httpDate(qint64 seconds) {
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

class ServerTimeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!backend->server.isRunning()) {
            VELTORA_NEEDS_SERVICE(
                "the reference backend is not running: " << backend->server.error().toStdString());
        }
        backend->server.reset();
    }

    std::unique_ptr<VeltoraApiClient> client(SecureVault& vault) {
        return std::make_unique<VeltoraApiClient>(
            platformHttpTransports().defaultTransport(), vault, [] { return QStringLiteral("en"); },
            [] { return QStringLiteral("OTHER_OVERSEAS"); }, 5s, 10ms);
    }

    // Asks `times` times, whatever the answers are, and lets the vault's writes land.
    static void ask(VeltoraApiClient& api, const QUrl& url, int times) {
        for (int i = 0; i < times; ++i) {
            try {
                runTask(api.get(url));
            } catch (const VeltoraApiException&) {
                // Refused or unanswered: what counts is whether its clock was followed.
            }
            ASSERT_TRUE(waitFor([&] { return api.serverTime().isSettled(); }));
        }
    }

    static QUrl official(const char* host = build::kOfficialHost) {
        return QUrl(QStringLiteral("https://%1/__dev/clock").arg(QLatin1String(host)));
    }
};

// Only the official host over https with its certificate checked may move the codes: not another
// of the service's domains, not plain HTTP, not an answer whose TLS failed.
TEST_F(ServerTimeEndToEndTest, FollowsTheClockOfTheOfficialHostOverVerifiedTlsOnly) {
    backend->server.advanceClock(120);
    ScriptedHttpServer plain;
    const QUrl plainUrl = plain.url("/clock");
    const QUrl unverified(QStringLiteral("https://127.0.0.1:%1/__dev/clock").arg(backend->server.port()));
    const struct {
        const char* name;
        QUrl url;
        QString officialHost;
        bool followed;
    } sources[]{
        {"the official host", official(), QString::fromLatin1(build::kOfficialHost), true},
        {"another domain of the service", official(build::kAlternativeDomain1),
         QString::fromLatin1(build::kOfficialHost), false},
        {"plain HTTP", plainUrl, QStringLiteral("127.0.0.1"), false},
        {"a certificate that is not trusted", unverified, QStringLiteral("127.0.0.1"), false},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        InMemorySecureStorage storage;
        SecureVault vault(storage);
        auto api = client(vault);
        api->setOfficialHost(source.officialHost);
        ScriptedResponse answer = ScriptedResponse::json(200, R"({"ok":true})");
        answer.headers.append({"Date", httpDate(QDateTime::currentSecsSinceEpoch() + 120)});
        for (int i = 0; i < 3; ++i) {
            plain.enqueue("GET", "/clock", answer);
        }
        ask(*api, source.url, 3);
        const std::optional<QString> stored = storage.value(vault_keys::kServerTimeOffsetSeconds);
        EXPECT_EQ(stored.has_value(), source.followed);
        if (stored) {
            EXPECT_NEAR(stored->toLongLong(), 120, 1);
        }
    }
}

// This computer's clock (the one the app is handed) two minutes behind the service's: the offset
// makes up for it, and once the clock is right again one answer removes it.
TEST_F(ServerTimeEndToEndTest, AClockSetBehindIsMadeUpForUntilItIsRightAgain) {
    InMemorySecureStorage storage;
    SecureVault vault(storage);
    auto api = client(vault);
    qint64 behindMs = 120'000;
    api->setClock([&behindMs] { return QDateTime::currentMSecsSinceEpoch() - behindMs; });
    ask(*api, official(), 2);
    EXPECT_FALSE(storage.contains(vault_keys::kServerTimeOffsetSeconds)) << "two answers are not yet enough";
    ask(*api, official(), 1);
    EXPECT_NEAR(runTask(vault.readTimeOffsetSeconds()), 120, 1);
    EXPECT_TRUE(api->serverClock().clockDiffers());

    behindMs = 0;
    ask(*api, official(), 1);
    EXPECT_FALSE(storage.contains(vault_keys::kServerTimeOffsetSeconds));
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), 0);
}

}  // namespace
}  // namespace veltora::test

// The backend starts once for the suite, before the first HTTP transport exists.
static const bool kBackendRegistered = [] {
    veltora::test::backend = new veltora::test::Backend;
    ::testing::AddGlobalTestEnvironment(veltora::test::backend);
    return true;
}();
