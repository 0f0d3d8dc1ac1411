/*
 * Runs method calls from the app end of a MessengerHub to the host end and checks each way they
 * can be answered. The app channel encodes a call and sends it through the hub, the host channel's
 * handler answers through a MethodResult, and the awaiting coroutine gets a value or an exception.
 * Replies travel by way of the event loop, so the tests either use runTask or spin the loop
 * themselves.
 */
#include "toolkit/method_channel.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace veltora::toolkit;
using veltora::test::runTask;

namespace {

class MethodChannelTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: both channels are built on messengers taken
    // from it.
    MessengerHub hub;
    MethodChannel host{hub.hostSide(), "test/channel"};
    // The same name on both sides is what joins the two channels.
    MethodChannel app{hub.appSide(), "test/channel"};
};

TEST_F(MethodChannelTest, AnswersSuccessErrorAndNotImplemented) {
    host.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "fail") {
            result->error("platform_security_failed", "TokenSecurityError");
        } else if (call.method == "failBare") {
            // Without a message argument the caller sees an empty optional, not an empty string.
            result->error("unavailable");
        } else {
            result->notImplemented();
        }
    });

    EXPECT_EQ(runTask(app.invokeMethod("echo", EncodableValue(42))), EncodableValue(42));

    try {
        runTask(app.invokeMethod("fail"));
        FAIL() << "expected an error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "platform_security_failed");
        EXPECT_EQ(e.message(), QString("TokenSecurityError"));
        EXPECT_TRUE(e.details().isNull());
    }
    try {
        runTask(app.invokeMethod("failBare"));
        FAIL() << "expected an error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "unavailable");
        EXPECT_FALSE(e.message().has_value());
    }
    EXPECT_THROW(runTask(app.invokeMethod("other")), MissingPluginException);
}

TEST_F(MethodChannelTest, AnswerMayComeLater) {
    std::shared_ptr<MethodResult> pending;
    host.setMethodCallHandler(
        [&](const MethodCall&, std::shared_ptr<MethodResult> result) { pending = result; });
    auto call = app.invokeMethod("slow");
    bool done = false;
    EncodableValue value;
    // The lambda must outlive its coroutine: it holds the captures.
    auto wait = [&]() -> QCoro::Task<void> {
        value = co_await std::move(call);
        done = true;
    };
    auto waiter = wait();
    // The first spin carries the call to the host, which stores the result without answering, so
    // the waiter must still be suspended.
    veltora::test::spinEventLoop();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(done);
    pending->success("late");
    pending->success("twice");  // a second answer is ignored
    veltora::test::spinEventLoop();
    EXPECT_TRUE(done);
    EXPECT_EQ(value, EncodableValue("late"));
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerIsNotImplemented) {
    EXPECT_THROW(runTask(app.invokeMethod("anything")), MissingPluginException);
}

TEST_F(MethodChannelTest, UndecodableCallIsNotImplemented) {
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> r) {
        called = true;
        r->success();
    });
    // Raw bytes go past the app channel's encoder. 0x05 is no type the codec knows, so the host
    // replies with empty bytes, and its handler must not run.
    EXPECT_EQ(runTask(hub.appSide()->send("test/channel", QByteArray("\x05", 1))), QByteArray());
    EXPECT_FALSE(called);
}

TEST_F(MethodChannelTest, DestroyedChannelStopsListening) {
    {
        MethodChannel temporary(hub.hostSide(), "test/temporary");
        temporary.setMethodCallHandler(
            [](const MethodCall&, std::shared_ptr<MethodResult> r) { r->success(); });
        // Checked inside the scope as well, so that the later absence is due to the destructor and
        // not to a handler that was never set.
        EXPECT_TRUE(hub.hostSide()->hasMessageHandler("test/temporary"));
    }
    EXPECT_FALSE(hub.hostSide()->hasMessageHandler("test/temporary"));
}

}  // namespace
