// The reference backend under clients that misbehave: kept-alive connections after an injected
// fault, connections that never speak, and a state file it cannot write.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/devserver/devserver_test_base.h"
#include "tests/support/wait_for.h"

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<httplib::SSLClient> keptAliveClient(const DevServerFixture& server) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
    client->set_ca_cert_path(QFile::encodeName(server.caPath()).constData());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_connection_timeout(2, 0);
    client->set_read_timeout(3, 0);
    return client;
}

httplib::Headers officialHost() {
    return {{"Host", DevServerFixture::kOfficialHost}};
}

QString readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

bool skipWithoutServer() {
    return DevServerFixture::binaryPath().isEmpty();
}

// A fault answers before the body is read; the connection must still be ready for the next
// request, and the body (a password here) must never reach the log.
TEST(DevServerConnections, AFaultAnsweredBeforeTheBodyKeepsTheConnectionInStep) {
    if (skipWithoutServer()) {
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath("stderr.log");
    DevServerFixture server({false, {}, true, logPath});
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    server.addFault({{"path", "/api/account/login"}, {"method", "POST"}, {"status", 503}});
    auto client = keptAliveClient(server);
    const std::string body = QJsonDocument(DevServerTest::loginBody("demo", "secret-in-the-body-77"))
                                 .toJson(QJsonDocument::Compact)
                                 .toStdString();

    const httplib::Result faulted =
        client->Post("/api/account/login", officialHost(), body, "application/json");
    const httplib::Result next = client->Get("/api/community/categories", officialHost());
    const httplib::Result again =
        client->Post("/api/account/login", officialHost(), body, "application/json");

    ASSERT_TRUE(faulted);
    EXPECT_EQ(faulted->status, 503);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 503);
    // Closes the kept-alive connection, which the server would otherwise wait out when stopping.
    client.reset();
    server.stop();
    const QString log = readAll(logPath);
    EXPECT_FALSE(log.contains("secret-in-the-body-77")) << log.toStdString();
    EXPECT_TRUE(log.contains("GET /api/community/categories -> 200")) << log.toStdString();
}

// Sockets that connect and then say nothing, more of them than any fixed set of workers.
TEST(DevServerConnections, SilentConnectionsDoNotHoldUpOthers) {
    if (skipWithoutServer()) {
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    DevServerFixture server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    std::vector<int> silent;
    for (int i = 0; i < 48; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    const auto client = keptAliveClient(server);

    const httplib::Result answer = client->Get("/api/community/categories", officialHost());

    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    // The answer came while the server still held every silent connection open, not after it
    // gave up on them.
    int stillOpen = 0;
    for (const int fd : silent) {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        stillOpen += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(stillOpen, int(silent.size()));
}

// More clients at once than the server has threads, each keeping its connection open after one
// answer and then saying nothing: the server lets idle connections go soon enough that a client
// behind them is still answered within its read time-out.
TEST(DevServerConnections, IdleKeptAliveConnectionsDoNotStarveTheServer) {
    if (skipWithoutServer()) {
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    DevServerFixture server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    constexpr int kIdle = 600;
    std::vector<std::unique_ptr<httplib::SSLClient>> idle(kIdle);
    std::atomic<int> answered{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < kIdle; ++i) {
        idle[i] = keptAliveClient(server);
        openers.emplace_back([&, i] {
            const httplib::Result answer = idle[i]->Get("/api/community/categories", officialHost());
            answered += answer && answer->status == 200 ? 1 : 0;
        });
    }
    // Nearly all of the server's 512 threads now hold an idle connection, the rest wait for one.
    ASSERT_TRUE(waitFor([&] { return answered >= 500; }));
    const auto client = keptAliveClient(server);
    const httplib::Result answer = client->Get("/api/community/categories", officialHost());
    for (std::thread& opener : openers) {
        opener.join();
    }

    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
}

// A state folder the server cannot save into is reported at start, and a save that fails later
// is reported on the console and to the client of the change that was not kept.
TEST(DevServerConnections, AStateFileThatCannotBeWrittenIsAClearError) {
    if (skipWithoutServer()) {
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    QTemporaryDir dir;
    const QString logPath = dir.filePath("stderr.log");
    const QString stateFile = dir.filePath("state/state.json");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("state")));

    // A folder where the file belongs cannot be replaced by it, also not by root.
    ASSERT_TRUE(QDir().mkpath(stateFile));
    DevServerFixture blocked({true, dir.filePath("state"), false, logPath});
    EXPECT_FALSE(blocked.start());
    EXPECT_TRUE(readAll(logPath).contains("state.json")) << readAll(logPath).toStdString();
    ASSERT_TRUE(QDir(stateFile).removeRecursively());

    DevServerFixture server({true, dir.filePath("state"), false, logPath});
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(QFile::remove(stateFile));
    ASSERT_TRUE(QDir().mkpath(stateFile));
    const HttpReply change =
        server.api("POST", "/api/account/login", DevServerTest::loginBody("demo", "demo-pass-2024"));

    EXPECT_EQ(change.status, 500) << change.body;
    EXPECT_EQ(change.json().value("error"), "state_not_saved") << change.body;
    const QString log = readAll(logPath);
    EXPECT_GE(log.count("state.json"), 2) << log.toStdString();
}

}  // namespace
}  // namespace veltora::test
