#include "app/core/network/bounded_exchange.h"

#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>
#include <QNetworkRequest>
#include <optional>

// The limits, the refusals and the wording reach the exchange through the API and community
// clients' suites; these are the ends no client of the service brings about on purpose.
namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

struct Failed {
    ExchangeFailure failure;
};

std::exception_ptr asFailed(ExchangeFailure failure) {
    return std::make_exception_ptr(Failed{failure});
}

// Far beyond what a case waits: the exchange must end for its own reason.
constexpr ExchangeLimits kLimits{20s, BodyLimits{1024 * 1024, 20s}};

std::optional<ExchangeFailure> failureOf(QCoro::Task<ExchangeAnswer> exchange) {
    try {
        test::runTask(std::move(exchange));
    } catch (const Failed& failed) {
        return failed.failure;
    }
    return std::nullopt;
}

TEST(BoundedExchange, ATransportThatSentNothingIsNotSent) {
    EXPECT_EQ(failureOf(boundedExchange(nullptr, kLimits, asFailed)), ExchangeFailure::NotSent);
}

// A client closed mid-request takes its transport, and with it the reply, down: the exchange ends
// then, not when its limits pass.
TEST(BoundedExchange, AReplyTakenDownUnderTheExchangeIsCutOff) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        bool afterTheHead;
    };
    ScriptedResponse slowBody = ScriptedResponse::json(200, R"({"ok":true})");
    slowBody.delayBeforeBody = 20s;
    const Case cases[] = {
        {"waiting for the head", ScriptedResponse::silence(), false},
        {"reading the body", slowBody, true},
    };
    for (const Case& c : cases) {
        ScriptedHttpServer server;
        server.enqueue("GET", "/page", c.response);
        std::unique_ptr<toolkit::HttpTransport> transport = test::platformHttpTransports().createTransport();
        bool headIn = false;
        auto exchange = boundedExchange(transport->send(QNetworkRequest(server.url("/page")), "GET"), kLimits,
                                        asFailed, [&headIn](const QNetworkReply&) { headIn = true; });
        ASSERT_TRUE(test::waitFor([&] { return c.afterTheHead ? headIn : !server.requests().isEmpty(); }))
            << c.name;

        transport.reset();

        EXPECT_EQ(failureOf(std::move(exchange)), ExchangeFailure::CutOff) << c.name;
    }
}

}  // namespace
}  // namespace veltora
