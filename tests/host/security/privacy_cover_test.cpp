/*
 * Checks that a cover widget over the main window hides its content while sensitive mode is on and
 * the application is not active. Each test drives the service through a method channel on the app
 * side of a shared messenger hub, and changes the application state through Qt's window-system
 * interface. Results are read from the window: which cover children it has, whether they show, and
 * what a grab of it contains. Sensitive mode decides whether a cover exists at all; the
 * application state decides only whether it is visible.
 */
#include "host/security/privacy_cover.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/run_task.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"

#include <qpa/qwindowsysteminterface.h>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace veltora;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// What the desktop tells the application when the user switches away from it and back.
void switchTo(Qt::ApplicationState state) {
    // Synchronous delivery applies the state before this call returns, so callers can check the
    // cover straight afterwards without spinning the event loop.
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state);
    ASSERT_EQ(QGuiApplication::applicationState(), state);
}

EncodableValue enabled(EncodableValue value) {
    return EncodableValue(EncodableMap{{EncodableValue("enabled"), std::move(value)}});
}

class PrivacyCoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(640, 480);
        auto* content = new QLabel("424242", &window);
        content->setObjectName("code");
        // Large black digits on white give the pixel count in the hiding test plenty of dark
        // samples to find.
        content->setStyleSheet("background: white; color: black; font-size: 120px; font-weight: bold;");
        window.setCentralWidget(content);
        window.show();
        // Let the window's own activation arrive first: it would otherwise undo a later switch.
        test::spinEventLoop();
        switchTo(Qt::ApplicationActive);
    }

    void setSensitive(EncodableValue argument) {
        EXPECT_TRUE(
            test::runTask(channel.invokeMethod(security_protocol::kSetSensitiveScreen, std::move(argument)))
                .isNull());
    }
    QList<host::PrivacyCover*> covers() const { return window.findChildren<host::PrivacyCover*>(); }
    // Two covers count as a failure here, even if both are visible. isVisibleTo leaves the
    // window's own visibility out of the answer.
    bool coverShown() const {
        const auto all = covers();
        return all.size() == 1 && all.first()->isVisibleTo(&window);
    }

    // Members are destroyed in reverse order, so the channel and the service go before the window
    // and the hub they were given.
    toolkit::MessengerHub hub;
    QMainWindow window;
    std::unique_ptr<host::TokenMacPlatformSecurity> service{
        std::make_unique<host::TokenMacPlatformSecurity>(hub.hostSide(), &window)};
    toolkit::MethodChannel channel{hub.appSide(), security_protocol::kChannel};
};

TEST_F(PrivacyCoverTest, EnablingTwiceKeepsOneCover) {
    setSensitive(enabled(true));
    setSensitive(enabled(true));
    EXPECT_EQ(covers().size(), 1);
    EXPECT_FALSE(coverShown()) << "the app is active";
}

TEST_F(PrivacyCoverTest, AnythingButTrueTurnsSensitiveModeOff) {
    // Only a boolean true under the key "enabled" turns the mode on. The cases are no argument,
    // false, a bare true outside a map, a different key, the text "true" and the integer 1.
    const EncodableValue offs[] = {
        EncodableValue(),     enabled(false),
        EncodableValue(true), EncodableValue(EncodableMap{{EncodableValue("enable"), EncodableValue(true)}}),
        enabled("true"),      enabled(int32_t(1)),
    };
    for (const auto& off : offs) {
        // The mode is switched on again for each value, so every one of them has an existing cover
        // to remove.
        setSensitive(enabled(true));
        ASSERT_EQ(covers().size(), 1);
        setSensitive(off);
        EXPECT_TRUE(covers().isEmpty());
    }
}

TEST_F(PrivacyCoverTest, TheCoverShowsExactlyWhileTheAppIsNotActive) {
    setSensitive(enabled(true));
    // Hidden to Suspended is a step between two inactive states, where the cover has to stay up.
    const struct {
        Qt::ApplicationState state;
        bool shown;
    } steps[] = {
        {Qt::ApplicationInactive, true},  {Qt::ApplicationActive, false}, {Qt::ApplicationHidden, true},
        {Qt::ApplicationSuspended, true}, {Qt::ApplicationActive, false},
    };
    for (const auto& step : steps) {
        switchTo(step.state);
        EXPECT_EQ(coverShown(), step.shown) << step.state;
    }
}

TEST_F(PrivacyCoverTest, TurnedOnWhileInTheBackgroundItCoversAtOnce) {
    // The state changes before the cover exists, so no later change will announce it: a new cover
    // has to take the current state into account.
    switchTo(Qt::ApplicationInactive);
    setSensitive(enabled(true));
    EXPECT_TRUE(coverShown());
    setSensitive(enabled(false));
    EXPECT_TRUE(covers().isEmpty());
}

TEST_F(PrivacyCoverTest, WithSensitiveModeOffSwitchingAppsChangesNothing) {
    setSensitive(enabled(true));
    setSensitive(enabled(false));
    switchTo(Qt::ApplicationInactive);
    EXPECT_TRUE(covers().isEmpty());
    switchTo(Qt::ApplicationActive);
    EXPECT_TRUE(covers().isEmpty());
}

TEST_F(PrivacyCoverTest, TheCoverHidesTheContentAndStaysOnTop) {
    setSensitive(enabled(true));
    // Samples every second pixel in both directions, a quarter of the image, and counts those with
    // a lightness below 80 of 255.
    const auto darkPixels = [this] {
        const QImage shot = window.grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                dark += QColor(shot.pixel(x, y)).lightness() < 80;
            }
        }
        return dark;
    };
    ASSERT_GT(darkPixels(), 200) << "the digits themselves must show while the app is active";
    switchTo(Qt::ApplicationInactive);
    EXPECT_EQ(darkPixels(), 0);

    // A resize and a sibling added later would normally leave the cover too small and underneath,
    // since Qt stacks new children on top.
    window.resize(900, 700);
    auto* later = new QLabel("999999", &window);
    later->setGeometry(0, 0, 300, 200);
    later->show();
    host::PrivacyCover* cover = covers().value(0);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->geometry(), window.rect());
    // The point (150, 100) is the middle of the later label, and childAt returns the topmost
    // visible child there.
    EXPECT_EQ(window.childAt(150, 100), cover);
}

TEST_F(PrivacyCoverTest, TheServiceTakesItsCoverWithIt) {
    switchTo(Qt::ApplicationInactive);
    setSensitive(enabled(true));
    service.reset();
    EXPECT_TRUE(covers().isEmpty());
    // The switch after the service is gone checks that nothing it left behind still reacts to
    // state changes.
    switchTo(Qt::ApplicationActive);
}

}  // namespace
