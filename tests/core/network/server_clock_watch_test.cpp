#include "app/core/network/server_clock_watch.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace veltora {
namespace {

// 6 November 1994, 08:49:37 UTC, the example date of the HTTP standard.
constexpr qint64 kExample = 784111777;

TEST(ServerClockWatch, ReadsOnlyTheHttpDateForm) {
    const struct {
        const char* text;
        std::optional<qint64> seconds;
    } cases[]{
        {"Sun, 06 Nov 1994 08:49:37 GMT", kExample},     {"  Sun, 06 Nov 1994 08:49:37 GMT ", kExample},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt}, {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 1994", std::nullopt},      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerClockWatch::parseHttpDate(c.text), c.seconds) << c.text;
    }
}

// Beyond half a code step the warning shows, and a later answer that agrees takes it away; an
// answer without a usable date changes nothing.
TEST(ServerClockWatch, WarnsWhileTheLatestAnswerIsMoreThanThirtySecondsOff) {
    ServerClockWatch watch;
    QSignalSpy changes(&watch, &ServerClockWatch::clockDiffersChanged);
    const QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";
    const struct {
        qint64 localMs;
        bool differs;
    } steps[]{
        {kExample * 1000 + 999, false},        // the same second
        {(kExample - 30) * 1000, false},       // this computer 30 s behind
        {(kExample - 31) * 1000, true},        // 31 s behind
        {(kExample + 31) * 1000 + 500, true},  // 31 s ahead
        {(kExample + 5) * 1000, false},
    };
    for (const auto& step : steps) {
        watch.observe(date, step.localMs);
        EXPECT_EQ(watch.clockDiffers(), step.differs) << step.localMs;
    }
    EXPECT_EQ(changes.size(), 2) << "on and off once each";
    watch.observe("not a date", 0);
    watch.observe({}, 0);
    EXPECT_FALSE(watch.clockDiffers());
    EXPECT_EQ(watch.skewSeconds(), -5);
}

}  // namespace
}  // namespace veltora
