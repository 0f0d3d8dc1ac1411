/*
 * Tests the dev server's own control endpoints under `/__dev/`: injected faults, switches, the
 * movable clock and the reset. The usual pattern is to change a setting through `dev()` and then
 * send an ordinary request to see its effect. Such settings stay in the server until they are
 * cleared, used up or reset, so the order of calls within a test matters. The last test instead
 * runs a server of its own on a temporary folder, because it has to stop and restart it.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

using DevEndpoints = DevServerTest;

TEST_F(DevEndpoints, FaultsShapeTheAnswerOfOnePath) {
    struct Case {
        const char* name;
        QJsonObject fault;
        int status;
        const char* contentType;
        const char* body;
    };
    // A null body means the text is not compared, while "" demands an empty one. A fault that
    // names no status leaves it at 200. For the closed connection no response arrives at all,
    // which shows as status 0 with no headers.
    const Case cases[] = {
        {"status", {{"status", 503}}, 503, "application/json; charset=utf-8", nullptr},
        {"malformed", {{"body", "malformed"}}, 200, "application/json; charset=utf-8", "{\"ok\": tr"},
        {"not JSON", {{"status", 500}, {"body", "non_json"}}, 500, "text/html; charset=utf-8", nullptr},
        {"empty", {{"status", 204}, {"body", "empty"}}, 204, "", ""},
        {"list", {{"body", "list"}}, 200, "application/json; charset=utf-8", "[]"},
        {"closed", {{"close", true}}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's fault, which would otherwise still apply to the same path.
        dev().clearFaults();
        // The row is const, so the path shared by all rows is added to a copy.
        QJsonObject fault = c.fault;
        fault.insert("path", "/api/community/categories");
        dev().addFault(fault);
        const HttpReply reply = dev().send("GET", "/api/community/categories");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-type"), c.contentType);
        if (c.body) {
            EXPECT_EQ(reply.body, c.body);
        }
        // Other paths are untouched.
        EXPECT_EQ(dev().send("GET", "/api/community/topics").status, 200);
    }
    dev().clearFaults();
    EXPECT_EQ(dev().send("GET", "/api/community/categories").status, 200);
}

TEST_F(DevEndpoints, FaultCanBeLimitedByMethodAndCount) {
    // With `times` at 1 the fault is used up by the first login. The second, with the same body,
    // reaches the real handler and gets 200.
    dev().addFault({{"path", "/api/account/login"}, {"method", "POST"}, {"status", 502}, {"times", 1}});
    const QJsonObject body = loginBody("demo", "demo-pass-2024");
    EXPECT_EQ(dev().api("POST", "/api/account/login", body).status, 502);
    EXPECT_EQ(dev().api("POST", "/api/account/login", body).status, 200) << "the fault was for one request";
    dev().addFault({{"path", "/api/community/topics"}, {"method", "POST"}, {"status", 500}});
    EXPECT_EQ(dev().send("GET", "/api/community/topics").status, 200) << "a GET is not the faulted method";
}

TEST_F(DevEndpoints, DelayHoldsBackTheResponseHead) {
    dev().addFault({{"path", "/api/community/categories"}, {"delay_ms", 300}});
    QElapsedTimer timer;
    timer.start();
    const HttpReply reply = dev().send("GET", "/api/community/categories");
    EXPECT_EQ(reply.status, 200) << "a delay alone leaves the answer as it is";
    // Only a lower bound is checked, so a slow machine cannot fail the test. The timer starts
    // before the request and thus covers the whole exchange.
    EXPECT_GE(timer.elapsed(), 300);
}

TEST_F(DevEndpoints, FaultAndSwitchRequestsAreChecked) {
    struct Case {
        const char* path;
        QJsonObject body;
    };
    // The fault rows fail in turn for a missing path, a path among the dev endpoints themselves,
    // an unknown body kind and a status out of range. The switch rows fail for an unknown value, a
    // value of the wrong type and an unknown name.
    const Case cases[] = {
        {"/__dev/faults", {{"status", 503}}},
        {"/__dev/faults", {{"path", "/__dev/outbox"}, {"status", 503}}},
        {"/__dev/faults", {{"path", "/x"}, {"body", "teapot"}}},
        {"/__dev/faults", {{"path", "/x"}, {"status", 999}}},
        {"/__dev/switches", {{"binding_flow", "sideways"}}},
        {"/__dev/switches", {{"session_ttl_seconds", "soon"}}},
        {"/__dev/switches", {{"no_such_switch", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply reply = dev().send("POST", c.path, QJsonDocument(c.body).toJson().toStdString());
        EXPECT_EQ(reply.status, 400) << reply.body;
    }
    // A valid value for the switch refused above is accepted, and the reply shows it in force.
    EXPECT_EQ(dev().setSwitches({{"binding_flow", "device"}}).value("binding_flow"), "device");
    // There is no dev endpoint that hands out token codes or device secrets.
    EXPECT_EQ(dev().send("GET", "/__dev/totp?secret=ABC").status, 404);
}

// The clock moves forward by whole seconds and never further than a century in all: a huge
// advance is refused and leaves the clock where it was, instead of wrapping it into the past.
TEST_F(DevEndpoints, TheClockAdvanceIsBounded) {
    // Asks the server anew at each call, so later checks see the clock as it is then.
    const auto clock = [] { return dev().send("GET", "/__dev/clock").json(); };
    const qint64 before = clock().value("now").toInteger();
    // Written as raw text so that the numbers reach the server exactly as they stand. The first is
    // the largest signed 64-bit value and 1e300 is far beyond that range; 3200000000 seconds is
    // about 101 years, just over the bound. The others are negative, fractional, not a number, or
    // absent.
    const char* refused[] = {
        R"({"advance_seconds": 9223372036854775807})",
        R"({"advance_seconds": 1e300})",
        R"({"advance_seconds": 3200000000})",
        R"({"advance_seconds": -1})",
        R"({"advance_seconds": 1.5})",
        R"({"advance_seconds": "soon"})",
        R"({})",
    };
    for (const char* body : refused) {
        SCOPED_TRACE(body);
        const HttpReply reply = dev().send("POST", "/__dev/clock", body);
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_EQ(reply.json().value("error"), "invalid_request") << reply.body;
        // Checked after every row, so that a refused advance which still moved the clock is pinned
        // to its own input.
        EXPECT_EQ(clock().value("offset_seconds").toInteger(), 0);
    }

    // Comes to 2838240000 seconds, more than a 32-bit int can hold, so the multiplication has to
    // start from a `qint64`.
    constexpr qint64 kNinetyYears = qint64(90) * 365 * 24 * 60 * 60;
    const std::string ninetyYears = "{\"advance_seconds\": " + std::to_string(kNinetyYears) + "}";
    const HttpReply moved = dev().send("POST", "/__dev/clock", ninetyYears);
    ASSERT_EQ(moved.status, 200) << moved.body;
    // Not an exact comparison, because real time may pass between the two readings.
    EXPECT_GE(moved.json().value("now").toInteger(), before + kNinetyYears);
    // Ninety years is allowed once, but a second advance would bring the sum to 180. The bound
    // applies to the total offset, and the refusal leaves the first ninety years in place.
    const HttpReply beyond = dev().send("POST", "/__dev/clock", ninetyYears);
    EXPECT_EQ(beyond.status, 400) << "two advances together may not pass the bound either";
    EXPECT_EQ(clock().value("offset_seconds").toInteger(), kNinetyYears);
}

TEST_F(DevEndpoints, ResetRestoresTheSeed) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    dev().setSwitches({{"binding_flow", "device"}});
    dev().addFault({{"path", "/api/community/categories"}, {"status", 500}});
    // Signing in has sent a mail. Without this check, an empty outbox after the reset would prove
    // nothing.
    ASSERT_FALSE(dev().outbox().isEmpty());
    dev().reset();
    EXPECT_TRUE(dev().outbox().isEmpty());
    EXPECT_EQ(dev().send("GET", "/api/community/categories").status, 200);
    // The access token was issued before the reset, so 401 shows that its session is gone as well.
    EXPECT_EQ(dev().api("GET", "/api/account/management/profile", {}, tokens.access).status, 401);
    const HttpReply switches = dev().send("GET", "/__dev/switches");
    EXPECT_EQ(switches.json().value("switches").toObject().value("binding_flow"), "website");
}

TEST(DevServerProcess, StatePersistsAcrossRestartsOnlyWhenAsked) {
    if (DevServerFixture::binaryPath().isEmpty()) {
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    QTemporaryDir dir;
    // Signs in, restarts the server on the same folder and returns the status that the old access
    // token then gets. The caller compares that status, since it is the one result that depends on
    // `persist`.
    auto signInAndRestart = [&](bool persist) {
        DevServerFixture server({persist, dir.path(), false, {}});
        EXPECT_TRUE(server.start()) << server.error().toStdString();
        EXPECT_TRUE(QFile::exists(dir.path() + "/port"));
        const QJsonObject login =
            server.api("POST", "/api/account/login", DevServerTest::loginBody("demo", "demo-pass-2024"))
                .json();
        // The password step yields only a challenge. The session token comes once the mailed code
        // is sent back with the challenge's id.
        const QString code = server.latestCode("demo@mail.veltora.test");
        const QString access =
            server
                .api("POST", "/api/account/login/mfa",
                     {{"auth_challenge_id", login.value("challenge_id")}, {"otp_code", code}})
                .json()
                .value("session_token")
                .toString();
        // Read before the stop, so that it can be compared with the certificate found after the
        // restart. Clients that trust the first one can then go on trusting the server.
        const QByteArray caBefore = [&] {
            QFile f(server.caPath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        server.stop();
        EXPECT_TRUE(server.start()) << server.error().toStdString();
        QFile ca(server.caPath());
        ca.open(QIODevice::ReadOnly);
        EXPECT_EQ(ca.readAll(), caBefore) << "the authority is created once";
        return server.api("GET", "/api/account/management/profile", {}, access).status;
    };
    // Both runs use the same folder, and the run without persistence goes first, so no state saved
    // by the other run can be there for it to pick up.
    EXPECT_EQ(signInAndRestart(false), 401) << "without --persist a restart forgets sessions";
    EXPECT_EQ(signInAndRestart(true), 200) << "with --persist the session survives";
    // Neither the group nor other users may read the saved state; the mask leaves the remaining
    // permission bits unchecked.
    EXPECT_EQ(
        QFile(dir.path() + "/state.json").permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        0);
}

}  // namespace
}  // namespace veltora::test
