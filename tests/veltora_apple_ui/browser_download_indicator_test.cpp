/*
 * Tests the download indicator on its own, without an engine or a channel. Each showDownload call
 * takes a state, a count and an optional progress, and from these the widget derives its glyph,
 * ring and colours and starts animations that are looked up by name. A null lookup means that no
 * such animation is running. The tests move an animation's clock by hand, so timing never depends
 * on the event loop, and a settings object passed to the constructor switches reduced motion.
 */
#include "veltora_apple_ui/plugin/browser_download_indicator.h"
#include "tests/support/run_task.h"
#include "toolkit/platform/platform_settings.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using veltora::host::BrowserDownloadIndicator;
using veltora::toolkit::PlatformSettings;

namespace {

// One showDownload call and the look it must produce; an empty progress means that the amount is
// unknown.
struct StateCase {
    int state;
    int count;
    std::optional<double> progress;
    QString glyph;
    bool ringShown;
    double strokeEnd;
    bool failureColour;
};

TEST(DownloadIndicator, StateTable) {
    // In state 1 the count replaces the arrow only above one: 1 keeps the arrow, 3 shows "3".
    // Unknown progress there draws a fixed 0.27 of the ring. State 2 is full at 1.0 without any
    // progress given, and state 3 ignores the 0.6 it is passed and ends at 0.
    const StateCase cases[] = {
        {0, 0, std::nullopt, QString(QChar(0x2630)), false, 0.0, false},
        {1, 0, 0.4, QString(QChar(0x2193)), true, 0.4, false},
        {1, 1, std::nullopt, QString(QChar(0x2193)), true, 0.27, false},
        {1, 3, 0.5, "3", true, 0.5, false},
        {2, 0, std::nullopt, QString(QChar(0x2713)), true, 1.0, false},
        {3, 0, 0.6, "!", false, 0.0, true},
    };
    for (const StateCase& c : cases) {
        BrowserDownloadIndicator indicator(nullptr);
        indicator.resize(44, 44);
        indicator.showDownload(c.state, c.count, c.progress);
        SCOPED_TRACE(c.state);
        EXPECT_EQ(indicator.glyphText(), c.glyph);
        EXPECT_EQ(indicator.ringVisible(), c.ringShown);
        EXPECT_DOUBLE_EQ(indicator.strokeEnd(), c.strokeEnd);
        const QColor expected =
            c.failureColour ? QColor(197, 117, 78) : BrowserDownloadIndicator::successColor(false);
        EXPECT_EQ(indicator.ringColor(), expected);
        // rgb() leaves the alpha out, so the track must have the ring's colour and differ only in
        // opacity, which the next check covers with room for rounding.
        EXPECT_EQ(indicator.trackColor().rgb(), expected.rgb());
        EXPECT_NEAR(indicator.trackColor().alphaF(), 0.17, 0.01);
        if (c.state != 0) {
            EXPECT_EQ(indicator.glyphColor(), expected);
        }
    }
}

TEST(DownloadIndicator, FirstUpdateFadesAndLaterOnlyChangesDo) {
    BrowserDownloadIndicator indicator(nullptr);
    indicator.showDownload(1, 0, 0.2);
    QVariantAnimation* fade = indicator.animation("state");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 180);
    // Reaching the full duration ends the animation at once without an event loop. Treat `fade` as
    // gone from here on.
    fade->setCurrentTime(180);  // let it finish
    EXPECT_EQ(indicator.animation("state"), nullptr);

    indicator.showDownload(1, 0, 0.5);
    EXPECT_EQ(indicator.animation("state"), nullptr);  // same state: no fade
    QVariantAnimation* grow = indicator.animation("progress");
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->duration(), 180);
    EXPECT_DOUBLE_EQ(grow->startValue().toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(grow->endValue().toDouble(), 0.5);
    grow->setCurrentTime(90);
    // A linear run from 0.2 to 0.5 would stand at 0.35 after 90 of 180 ms, so a value above that
    // can only come from the easing curve.
    const double halfway = indicator.displayedStrokeEnd();
    EXPECT_GT(halfway, 0.35);  // ease-out: past the middle at half time
    EXPECT_LT(halfway, 0.5);

    // A new target starts from what is on screen, not from the old target.
    indicator.showDownload(1, 0, 0.9);
    // Looked up again by name, because the new target may have replaced the animation behind
    // `grow`.
    EXPECT_DOUBLE_EQ(indicator.animation("progress")->startValue().toDouble(), halfway);
}

TEST(DownloadIndicator, UnknownProgressSpinsUntilReduceMotionTurnsOn) {
    PlatformSettings settings;
    BrowserDownloadIndicator indicator(&settings);
    indicator.showDownload(1, 0, std::nullopt);
    QVariantAnimation* spin = indicator.animation("indeterminate");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->duration(), 1100);
    // A loop count of -1 makes Qt repeat the animation until it is stopped.
    EXPECT_EQ(spin->loopCount(), -1);
    // Half of the 1100 ms turn, hence 180 degrees.
    spin->setCurrentTime(550);
    EXPECT_NEAR(indicator.rotationDegrees(), 180, 1);

    // A second update keeps the one spin running.
    indicator.showDownload(1, 2, std::nullopt);
    // The same pointer proves that the spin was not restarted, which would make the ring jump back
    // to its starting angle.
    EXPECT_EQ(indicator.animation("indeterminate"), spin);

    // The change takes effect without another showDownload call. It also ends the fade still
    // running from the first update and returns the rotation to 0, so the ring does not stay
    // stopped at an angle.
    settings.setReduceMotion(true);
    EXPECT_EQ(indicator.animation("indeterminate"), nullptr);
    EXPECT_EQ(indicator.animation("state"), nullptr);
    EXPECT_EQ(indicator.rotationDegrees(), 0);

    settings.setReduceMotion(false);
    // The indicator still holds unknown progress, so the spin comes back by itself.
    EXPECT_NE(indicator.animation("indeterminate"), nullptr);

    // Known progress stops the spin.
    indicator.showDownload(1, 0, 0.3);
    EXPECT_EQ(indicator.animation("indeterminate"), nullptr);
}

TEST(DownloadIndicator, ReducedMotionJumps) {
    PlatformSettings settings;
    settings.setReduceMotion(true);
    BrowserDownloadIndicator indicator(&settings);
    indicator.showDownload(1, 0, 0.2);
    indicator.showDownload(1, 0, 0.5);
    indicator.showDownload(1, 0, std::nullopt);
    EXPECT_EQ(indicator.animation("state"), nullptr);
    EXPECT_EQ(indicator.animation("progress"), nullptr);
    EXPECT_EQ(indicator.animation("indeterminate"), nullptr);
    // The ring shows the value of the last call at once: 0.27 for unknown progress, with no trace
    // of the earlier 0.5.
    EXPECT_DOUBLE_EQ(indicator.displayedStrokeEnd(), 0.27);
}

TEST(DownloadIndicator, ClicksReachTheButtonBeneath) {
    QPushButton button;
    button.resize(44, 44);
    auto* indicator = new BrowserDownloadIndicator(nullptr, &button);
    indicator->setGeometry(button.rect());
    indicator->showDownload(1, 0, 0.5);
    button.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // childAt passes over widgets that are transparent for mouse events. If the indicator were
    // not, it would be found here, receive the click itself and both checks below would fail.
    QTest::mouseClick(button.childAt(22, 22) ? button.childAt(22, 22) : &button, Qt::LeftButton);
    EXPECT_EQ(button.childAt(22, 22), nullptr);
    EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
