/*
 * Checks how AppFrame turns the chosen appearance, the desktop's colour scheme and the locale into
 * what the application and its shell show. Changes go in through the frame's setters or the
 * engine's settings. They are read back from the application palette, the frame's theme, the
 * sidebar's native view and the shell's locale. The palette and Qt's translations belong to the
 * whole process, so a test sets the state it depends on before reading them. What reaches the
 * sidebar's native view is read only after the event loop has run.
 */
#include "app/app_frame.h"
#include "app/design_system/appearance_cross_fade.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/veltora_backdrop.h"
#include "tests/shell/shell_fixture.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>

using namespace veltora;
using test::ShellFixture;
using test::spinEventLoop;
using toolkit::ColorScheme;

namespace {

// Reads the palette of the whole application, not that of one widget. The expected values are in
// QRgb order, so 0xFFF4F6FA is opaque with red F4, green F6 and blue FA.
QRgb applicationWindowColour() {
    return QApplication::palette().color(QPalette::Window).rgba();
}

// Looks up the theme flag that the native glass view last received. A missing "dark" entry counts
// as not dark.
bool sidebarSaysDark(const AppShell& shell) {
    const auto& params = ShellFixture::sidebarNative(shell)->parameters();
    auto it = params.find(toolkit::EncodableValue("dark"));
    return it != params.end() && it->second == toolkit::EncodableValue(true);
}

struct FrameFixture : ShellFixture {
    explicit FrameFixture(PlatformFamily family = PlatformFamily::Apple) {
        // Fixing the scheme before the frame exists gives each test the same light start, whatever
        // desktop it runs on.
        engine.settings()->setColorScheme(ColorScheme::Light);
        frame = std::make_unique<AppFrame>(engine, nullptr, family);
        shell = new AppShell(engine, tabs, {"en", {}, {}});
        frame->setShell(shell);
        frame->resize(900, 640);
        frame->show();
        spinEventLoop(std::chrono::milliseconds(10));
    }
    // Being a member of the derived struct, the frame is destroyed before the engine and tabs in
    // the base, which it uses.
    std::unique_ptr<AppFrame> frame;
    AppShell* shell;
};

TEST(AppFrame, AppleAppearanceChoosesTheThemeAndSystemFollowsTheDesktop) {
    FrameFixture f;
    EXPECT_EQ(f.frame->windowTitle(), QStringLiteral("澄钥 · VELTORA"));
    EXPECT_EQ(applicationWindowColour(), 0xFFF4F6FAu);
    EXPECT_FALSE(sidebarSaysDark(*f.shell));

    f.engine.settings()->setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(applicationWindowColour(), 0xFF080A0Fu);
    // The palette changes within the call, but the sidebar's native view is told through the event
    // loop, so its flag is checked only after a short spin.
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_TRUE(sidebarSaysDark(*f.shell));  // the glass hears the new theme

    f.frame->setAppearance(AppearanceMode::Light);
    EXPECT_EQ(applicationWindowColour(), 0xFFF4F6FAu);
    // A chosen appearance ignores the desktop.
    f.engine.settings()->setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(applicationWindowColour(), 0xFFF4F6FAu);
    f.frame->setAppearance(AppearanceMode::Dark);
    EXPECT_EQ(f.frame->brightness(), Brightness::Dark);
    f.frame->setAppearance(AppearanceMode::System);
    // The desktop said Dark until now. Falling to Light shows that "no preference" has a fixed
    // meaning and does not keep the last scheme.
    f.engine.settings()->setColorScheme(ColorScheme::NoPreference);
    EXPECT_EQ(f.frame->brightness(), Brightness::Light);
}

TEST(AppFrame, AppearanceChangesCrossFadeUnlessMotionIsReduced) {
    FrameFixture f;
    f.frame->setAppearance(AppearanceMode::Dark);
    auto* fade = f.frame->findChild<AppearanceCrossFade*>("appearanceCrossFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->animation()->duration(), 200);
    // Jumps the 200 ms animation to its end instead of waiting. The finished fade is deleted
    // through a deferred event, which must be delivered by hand here, or the findChild below would
    // still see it.
    fade->animation()->setCurrentTime(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The same brightness again: nothing to fade.
    f.frame->setAppearance(AppearanceMode::Dark);
    EXPECT_EQ(f.frame->findChild<AppearanceCrossFade*>(), nullptr);

    // The change from Dark to Light would normally fade, so the missing fade can only come from
    // the reduced motion setting. The palette must still switch.
    f.engine.settings()->setReduceMotion(true);
    f.frame->setAppearance(AppearanceMode::Light);
    EXPECT_EQ(f.frame->findChild<AppearanceCrossFade*>(), nullptr);
    EXPECT_EQ(applicationWindowColour(), 0xFFF4F6FAu);
}

TEST(AppFrame, TheCarrierSitsAboveEveryScreen) {
    FrameFixture f;
    std::vector<AppearanceMode> asked;
    f.frame->appearanceCarrier()->setOnChanged([&](AppearanceMode m) { asked.push_back(m); });
    QWidget* home = f.shell->screen(0);
    ASSERT_NE(home, nullptr);
    // The lookup starts from a screen inside the shell and has to arrive at the frame's own
    // carrier.
    TokenAppleAppearance* carrier = TokenAppleAppearance::of(home);
    EXPECT_EQ(carrier, f.frame->appearanceCarrier());
    QSignalSpy changed(carrier, &TokenAppleAppearance::modeChanged);
    f.frame->setAppearance(AppearanceMode::Dark);
    // Setting the same mode again must not emit a second signal, hence the count of 1.
    f.frame->setAppearance(AppearanceMode::Dark);
    EXPECT_EQ(changed.count(), 1);
    // A request made through the carrier is passed to the callback set above, which here only
    // records it.
    carrier->requestChange(AppearanceMode::Light);
    EXPECT_EQ(asked, std::vector<AppearanceMode>{AppearanceMode::Light});

    f.frame->setLocale({"th", "", ""});
    EXPECT_EQ(tokenAppearanceText(home, AppearanceWord::Title), QStringLiteral("รูปลักษณ์"));
    EXPECT_EQ(f.shell->locale().languageCode, "th");
}

TEST(AppFrame, TheOtherFamilyIsAlwaysTheDarkNightSky) {
    FrameFixture f(PlatformFamily::Other);
    EXPECT_EQ(applicationWindowColour(), 0xFF0C224Cu);
    // A page background with alpha 0 lets the sky behind the shell show through.
    EXPECT_EQ(f.frame->theme().pageBackground.alpha(), 0);
    // The shell stands on the night sky, not on the flat surface colour.
    QImage sky(f.frame->size(), QImage::Format_ARGB32);
    QPainter painter(&sky);
    VeltoraBackdrop::paintNightSky(painter, QRectF(sky.rect()));
    painter.end();
    const QImage shown = f.frame->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The frame is 900 by 640, so (899, 639) is its bottom right pixel. The second check is needed
    // because a sky that matched the flat colour at that point would make the first one
    // meaningless.
    EXPECT_EQ(shown.pixel(899, 639), sky.pixel(899, 639));
    EXPECT_NE(shown.pixel(899, 639), 0xFF0C224Cu);
    f.frame->setAppearance(AppearanceMode::Light);
    f.engine.settings()->setColorScheme(ColorScheme::Light);
    EXPECT_EQ(f.frame->brightness(), Brightness::Dark);
    EXPECT_EQ(applicationWindowColour(), 0xFF0C224Cu);
}

TEST(AppFrame, AShellKeepsItsLocaleUntilTheFrameIsGivenOne) {
    ShellFixture f;
    AppFrame frame(f.engine, nullptr, PlatformFamily::Apple);
    auto* shell = new AppShell(f.engine, f.tabs, {"ko", {}, {}});
    // Handing over a shell does not touch its locale while the frame has none of its own. Once
    // setLocale has been called, a later shell is changed on arrival: the second one comes with
    // "ko" and ends with "fr".
    frame.setShell(shell);
    EXPECT_EQ(shell->locale().languageCode, "ko");
    frame.setLocale({"fr", {}, {}});
    EXPECT_EQ(shell->locale().languageCode, "fr");
    auto* second = new AppShell(f.engine, f.tabs, {"ko", {}, {}});
    frame.setShell(second);
    EXPECT_EQ(second->locale().languageCode, "fr");
}

// Qt's own words (a text field's context menu, standard buttons) follow the app's language as it
// changes; a language Qt has no translation for falls back to Qt's English, never to the last one.
TEST(AppFrame, QtsOwnTextsFollowTheLanguageLive) {
    ShellFixture f;
    AppFrame frame(f.engine, nullptr, PlatformFamily::Apple);
    struct Case {
        AppLocale locale;
        const char* copy;
    };
    const Case cases[] = {
        {{"de", {}, {}}, "&Kopieren"},      {{"fr", {}, {}}, "Cop&ier"},    {{"th", {}, {}}, "&Copy"},
        {{"zh", "Hans", "CN"}, "复制(&C)"}, {{"ja", {}, {}}, "コピー(&C)"}, {{"en", {}, {}}, "&Copy"},
    };
    // The order of the cases matters, because one frame goes through them all. Thai comes right
    // after French, so a translation left installed would show "Cop&ier" where "&Copy" is
    // expected.
    for (const Case& c : cases) {
        frame.setLocale(c.locale);
        EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QString::fromUtf8(c.copy))
            << c.locale.languageCode.toStdString();
    }
}

TEST(AppFrame, TitlesTheWindowItIsShownIn) {
    // The engine is declared before the window, so the window and the frame it owns as a child are
    // destroyed first. No shell is set, as the title does not depend on one.
    toolkit::Engine engine;
    QWidget window;
    auto* frame = new AppFrame(engine, &window);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("澄钥 · VELTORA"));
    EXPECT_EQ(frame->parentWidget(), &window);
}

}  // namespace
