/*
 * Pins down how messages and replies travel between the app side and the host side of a
 * MessengerHub: delivery waits for the event loop, and a sender gets an answer even when nobody
 * handles the message. Tests about timing send with a callback and turn the loop by hand, so they
 * can look at the state in between. Tests about the answer alone await send() through runTask.
 */
#include "toolkit/binary_messenger.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace veltora::toolkit;
using veltora::test::runTask;
using veltora::test::spinEventLoop;

namespace {

TEST(BinaryMessenger, DeliversOnALaterTurnAndNeverInsideSend) {
    MessengerHub hub;
    bool handled = false;
    hub.hostSide()->setMessageHandler("c", [&](const QByteArray& message, BinaryReply reply) {
        handled = true;
        reply(message + "!");
    });
    bool replied = false;
    QByteArray answer;
    hub.appSide()->send("c", "hi", [&](const QByteArray& r) {
        replied = true;
        answer = r;
    });
    // Checked before the loop turns: a synchronous delivery would already have set these flags.
    EXPECT_FALSE(handled);
    EXPECT_FALSE(replied);
    spinEventLoop();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(replied);
    EXPECT_EQ(answer, "hi!");
}

TEST(BinaryMessenger, ReplyIsQueuedEvenWhenTheHandlerAnswersAtOnce) {
    MessengerHub hub;
    bool replied = false;
    bool handlerReturned = false;
    hub.hostSide()->setMessageHandler("c", [&](const QByteArray&, BinaryReply reply) {
        reply("x");
        // The reply has been given but its callback must not have run yet, even though the handler
        // is itself running inside the loop.
        EXPECT_FALSE(replied);
        handlerReturned = true;
    });
    hub.appSide()->send("c", "", [&](const QByteArray&) { replied = true; });
    spinEventLoop();
    // Shows that the handler really ran, so the check inside it was reached.
    EXPECT_TRUE(handlerReturned);
    EXPECT_TRUE(replied);
}

TEST(BinaryMessenger, ChannelWithoutHandlerAnswersEmpty) {
    MessengerHub hub;
    EXPECT_EQ(runTask(hub.appSide()->send("nobody", "x")), QByteArray());
}

TEST(BinaryMessenger, HandlerThatDropsItsReplyStillAnswersEmpty) {
    MessengerHub hub;
    // The reply object is destroyed uncalled when the handler returns; the sender must still be
    // answered rather than wait for ever.
    hub.hostSide()->setMessageHandler("c", [](const QByteArray&, BinaryReply) {});
    EXPECT_EQ(runTask(hub.appSide()->send("c", "x")), QByteArray());
}

TEST(BinaryMessenger, ChannelsAndSidesAreSeparate) {
    MessengerHub hub;
    QStringList heard;
    hub.hostSide()->setMessageHandler("a", [&](const QByteArray& m, BinaryReply r) {
        heard << "host-a:" + QString::fromUtf8(m);
        r("A");
    });
    hub.hostSide()->setMessageHandler("b", [&](const QByteArray& m, BinaryReply r) {
        heard << "host-b:" + QString::fromUtf8(m);
        r("B");
    });
    // Channel "a" now has a handler on each side. A message must reach only the side opposite its
    // sender, which the different answers "A" and "a" tell apart.
    hub.appSide()->setMessageHandler("a", [&](const QByteArray& m, BinaryReply r) {
        heard << "app-a:" + QString::fromUtf8(m);
        r("a");
    });
    EXPECT_EQ(runTask(hub.appSide()->send("a", "1")), "A");
    EXPECT_EQ(runTask(hub.appSide()->send("b", "2")), "B");
    EXPECT_EQ(runTask(hub.hostSide()->send("a", "3")), "a");
    EXPECT_EQ(heard, (QStringList{"host-a:1", "host-b:2", "app-a:3"}));
}

TEST(BinaryMessenger, RemovedHandlerNoLongerHears) {
    MessengerHub hub;
    hub.hostSide()->setMessageHandler("c", [](const QByteArray&, BinaryReply r) { r("x"); });
    // An empty function removes the handler, so the channel answers like one that never had any.
    hub.hostSide()->setMessageHandler("c", {});
    EXPECT_EQ(runTask(hub.appSide()->send("c", "x")), QByteArray());
}

}  // namespace
