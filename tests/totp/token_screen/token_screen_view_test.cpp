/*
 * Checks the token tab's widgets at two levels. The first tests render single cards, dialogs and
 * controls from hand-made state and compare text, visibility and pixels. The fixture tests run a
 * whole TokenScreen over the harness: they store a session or binding, script the server, call
 * makeScreen(), which waits for the first load, then act on widgets found by object name and
 * settle again. The theme and the clipboard are shared by the whole process, so tests set what
 * they depend on.
 */
#include "app/design_system/page_navigator.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/design_system/token_brand_header.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "app/totp/binding_input_dialog.h"
#include "app/totp/clipboard_copy.h"
#include "app/totp/token_binding_card.h"
#include "app/totp/token_biometric_card.h"
#include "app/totp/token_code_ring.h"
#include "app/totp/token_screen.h"
#include "app/totp/token_setup_card.h"
#include "tests/support/run_task.h"
#include "tests/totp/token_screen/token_screen_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::kSecret;
using test::TokenScreenHarness;

const AppLocale kEnglish{"en", {}, {}};

// Reads the colour on the middle of the ring's stroke. Zero degrees is straight up and 90 is to
// the right, since y grows downwards and the cosine is negated. A ring 200 wide and high gives a
// radius of (200 - 24) / 2 = 88. Widget coordinates are used as image pixels, so both must have
// the same scale.
QColor pixelAtAngle(const QImage& image, const QWidget& ring, qreal degreesClockwiseFromTop) {
    const qreal radians = qDegreesToRadians(degreesClockwiseFromTop);
    const QPointF centre(ring.width() / 2.0, ring.height() / 2.0);
    // The ring's stroke and the room kept for the focus ring outside it.
    const qreal radius = (std::min(ring.width(), ring.height()) - 12 - 12) / 2.0;
    const QPointF at = centre + QPointF(std::sin(radians) * radius, -std::cos(radians) * radius);
    return image.pixelColor(at.toPoint());
}

TEST(TokenCodeRingTest, FillsTheShareOfTheStepThatIsLeft) {
    // Applied before the accent is read and before a ring is made, because both take their colours
    // from the current theme.
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    const QColor accent = currentVeltoraTheme().primary;
    struct Case {
        int seconds;
        qreal fraction;
        qreal filledAt;  // degrees clockwise from the top that must be filled
        qreal emptyAt;   // and that must not
    };
    // One second of 60 covers 6 degrees, so 3 is filled and 12 is not. Thirty seconds end at 180,
    // hence 170 and 190 on either side. A full ring has no empty point, which -1 marks.
    for (const Case& c : {Case{60, 1.0, 359, -1}, Case{1, 1.0 / 60, 3, 12}, Case{30, 0.5, 170, 190}}) {
        TokenCodeRing ring;
        ring.setCode("123456", c.seconds, 60);
        EXPECT_DOUBLE_EQ(ring.filledFraction(), c.fraction) << c.seconds;
        const QImage image = ring.grab().toImage();
        EXPECT_EQ(pixelAtAngle(image, ring, c.filledAt), accent) << c.seconds << "s at " << c.filledAt;
        if (c.emptyAt >= 0) {
            EXPECT_NE(pixelAtAngle(image, ring, c.emptyAt), accent) << c.seconds << "s at " << c.emptyAt;
        }
    }
    TokenCodeRing ring;
    ring.setCode("012345", 40, 60);
    // The leading zero must survive: the code is text in two groups of three, not a number.
    EXPECT_EQ(ring.codeText(), "012 345");
    EXPECT_EQ(ring.secondsText(), "40s");
    // A screen reader reads the code as text, digit by digit, with the time it has left, and a
    // keyboard can reach it.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&ring);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::StaticText);
    EXPECT_EQ(spoken->text(QAccessible::Name), "0 1 2 3 4 5");
    EXPECT_EQ(spoken->text(QAccessible::Description), "40s");
    EXPECT_TRUE(ring.focusPolicy() & Qt::TabFocus);
    // The interface obtained earlier is asked again without a new query, so the description has to
    // follow the widget's current state.
    ring.setCode("012345", 39, 60);
    EXPECT_EQ(spoken->text(QAccessible::Description), "39s");
}

// Focus shows as its own ring with card colour between it and a full ring, in both appearances,
// instead of a line that merges with the accent.
TEST(TokenCodeRingTest, FocusIsARingApartFromTheFullRing) {
    for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, brightness));
        const VeltoraTheme& theme = currentVeltoraTheme();
        QWidget window;
        // The ring needs a shown, active window around it, or it could not take the keyboard focus
        // that this test draws.
        auto* ring = new TokenCodeRing(&window);
        ring->setCode("123456", 60, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        // The focus comes with the Tab reason, as it would from a keyboard user.
        ring->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(ring->hasFocus());
        const QImage image = ring->grab().toImage();
        // Down the middle from the top edge: focus ring, a gap of card colour, then the accent.
        QList<QRgb> column;
        // Sixteen pixels from the top edge are enough to cross the focus ring, the gap and the
        // start of the accent stroke.
        for (int y = 0; y < 16; ++y) {
            column << image.pixel(ring->width() / 2, y);
        }
        // Gives the row where a colour first appears, or the column's size when it does not, which
        // is why both results are checked against that size before they are used as range ends.
        const auto first = [&](const QColor& colour) {
            return std::find(column.begin(), column.end(), colour.rgb()) - column.begin();
        };
        const qsizetype focusAt = first(theme.focusRing);
        const qsizetype accentAt = first(theme.primary);
        ASSERT_LT(focusAt, column.size()) << "no focus ring drawn";
        ASSERT_LT(accentAt, column.size());
        // Counts card-coloured pixels from the first focus pixel down to the first accent pixel.
        // Fewer than two would let the two rings look like one thick line.
        EXPECT_GE(std::count(column.begin() + focusAt, column.begin() + accentAt, theme.cardFill.rgb()), 2)
            << "no gap between focus and ring";
    }
    // The loop leaves the dark theme applied to the whole process, so the light one is put back
    // for whatever runs next.
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

TEST(TokenBindingCardTest, TheBindControlOnlyWhilePendingAndOnlyWithASecret) {
    struct Case {
        const char* status;
        bool secret;
        bool busy;
        bool bindShown;
        bool bindEnabled;
        const char* chip;
    };
    // A pending binding shows the button in all three rows, but it can be pressed only with a
    // secret and no work in progress. SUSPENDED shares the waiting chip yet gets no button. Where
    // the button is hidden, the bindEnabled column is not looked at.
    const Case cases[] = {
        {"PENDING_BIND", true, false, true, true, "Waiting for website binding"},
        {"PENDING_BIND", false, false, true, false, "Waiting for website binding"},
        {"PENDING_BIND", true, true, true, false, "Waiting for website binding"},
        {"ACTIVE", true, false, false, true, "Bound"},
        {"SUSPENDED", true, false, false, true, "Waiting for website binding"},
    };
    for (const Case& c : cases) {
        TokenBindingCard card;
        TokenScreenState state;
        state.bindingStatus = c.status;
        state.bindingCode = "BIND-7788";
        state.busy = c.busy;
        if (c.secret) {
            state.secret = kSecret;
        }
        card.render(state, kEnglish);
        // The card is never shown, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the button would appear if the card did.
        EXPECT_EQ(card.bindButton()->isVisibleTo(&card), c.bindShown) << c.status << c.secret << c.busy;
        if (c.bindShown) {
            EXPECT_EQ(card.bindButton()->isEnabled(), c.bindEnabled) << c.status << c.secret << c.busy;
        }
        EXPECT_EQ(card.statusChip()->text(), c.chip) << c.status;
        EXPECT_EQ(card.codeLabel()->text(), "BIND-7788");
        // Copying the binding code stays possible in every row, also while busy and without a
        // secret.
        EXPECT_TRUE(card.copyButton()->isEnabled());
    }
}

TEST(TokenBiometricCardTest, TheSwitchShowsThePreferenceAndWorksOnlyWithBiometrics) {
    struct Case {
        bool available;
        bool enabled;
        const char* subtitle;
    };
    // The subtitle depends on availability alone: the first two rows differ in the preference and
    // share their text.
    const Case cases[] = {
        {true, false,
         "Optional. It only unlocks this signed-in app locally and never replaces your password or email "
         "code."},
        {true, true,
         "Optional. It only unlocks this signed-in app locally and never replaces your password or email "
         "code."},
        {false, false,
         "No usable biometrics are set up on this device. VELTORA Token will continue to work normally."},
    };
    for (const Case& c : cases) {
        TokenBiometricCard card;
        QList<bool> changes;
        // Connected before the first render, so a change signal caused by drawing the state would
        // be recorded.
        QObject::connect(&card, &TokenBiometricCard::toggled, [&](bool enabled) { changes << enabled; });
        TokenScreenState state;
        state.biometricAvailable = c.available;
        state.biometricEnabled = c.enabled;
        // Rendered twice: the first call may move the switch from its initial position, the second
        // repeats a state already shown. Neither may emit toggled, or a redraw would be taken for
        // a user's wish and stored.
        card.render(state, kEnglish);
        card.render(state, kEnglish);
        EXPECT_EQ(card.subtitle()->text(), c.subtitle) << c.available << c.enabled;
        EXPECT_EQ(card.toggle()->isChecked(), c.enabled) << c.available << c.enabled;
        EXPECT_EQ(card.toggle()->isEnabled(), c.available) << c.available << c.enabled;
        EXPECT_EQ(card.toggle()->accessibleName(), "Biometric unlock");
        EXPECT_TRUE(changes.isEmpty()) << "a redraw is not the user's change";
        // A click on a disabled switch does nothing, so the expected list is empty without
        // biometrics. Otherwise it holds the opposite of the rendered preference, exactly once.
        card.toggle()->click();
        EXPECT_EQ(changes, c.available ? QList<bool>{!c.enabled} : QList<bool>{}) << c.available << c.enabled;
    }
}

TEST(TokenSetupCardTest, MessageReferenceMainControlAndLinks) {
    struct Case {
        std::optional<QString> key;
        std::optional<QString> reference;
        const char* message;
        const char* referenceLine;  // null: no line
        const char* button;
        bool links;
    };
    // The message key chooses the text and the main button, while the reference is shown as given.
    // The third row keeps them different to prove that: account_session_expired asks for a new
    // sign-in under the reference refresh_token_invalid. Of these rows, only the revoked key
    // brings the two links.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Restoring this VELTORA Token security device…", nullptr,
         "Retry security device setup", false},
        {"device_key_revoked", "device_key_revoked",
         "This device key is no longer valid. Bind it again from Security Devices.",
         "Reference: device_key_revoked", "Retry security device setup", true},
        {"account_session_expired", "refresh_token_invalid",
         "This sign-in session has expired. Please sign in again.", "Reference: refresh_token_invalid",
         "Sign in again", false},
        {"device_setup_rejected", "device_invalid", nullptr, "Reference: device_invalid",
         "Retry security device setup", false},
    };
    for (const Case& c : cases) {
        TokenSetupCard card;
        TokenScreenState state;
        state.signedIn = true;
        state.setupMessageKey = c.key;
        state.setupErrorReference = c.reference;
        card.render(state, kEnglish);
        const QString label = c.key.value_or("none");
        // A null message means that the row makes no claim about the text; its reference, button
        // and links are still checked.
        if (c.message) {
            EXPECT_EQ(card.messageLabel()->text(), c.message) << label.toStdString();
        }
        // Without a reference the line must be hidden, not left behind with an empty value.
        EXPECT_EQ(card.referenceLabel()->isVisibleTo(&card), c.referenceLine != nullptr)
            << label.toStdString();
        if (c.referenceLine) {
            EXPECT_EQ(card.referenceLabel()->text(), c.referenceLine);
        }
        EXPECT_EQ(card.mainButton()->text(), c.button) << label.toStdString();
        EXPECT_EQ(card.manageDevicesLink()->isVisibleTo(&card), c.links) << label.toStdString();
        EXPECT_EQ(card.emergencyUnbindLink()->isVisibleTo(&card), c.links) << label.toStdString();
    }
}

TEST(TokenBrandHeaderTest, EightLanguagesInTheirOwnWordsInAFixedOrder) {
    QList<AppLocale> chosen;
    TokenBrandHeader header([&](AppLocale locale) { chosen << locale; });
    // The header is put into Thai first, so the expected list also shows that language names are
    // not translated into the current language.
    header.retext(AppStrings::fromTag("th"));
    const QList<QAction*> actions = header.languageMenu()->actions();
    QStringList labels;
    for (QAction* action : actions) {
        labels << action->text();
    }
    EXPECT_EQ(labels, (QStringList{"简体中文", "繁體中文", "English", "日本語", "한국어", "Français",
                                   "ภาษาไทย", "Deutsch"}));
    // Triggering the entries from top to bottom must report locales in the same order. A label
    // paired with the wrong locale would show up as a swapped tag.
    for (QAction* action : actions) {
        action->trigger();
    }
    QStringList tags;
    for (const AppLocale& locale : chosen) {
        tags << AppStrings::localeTag(locale);
    }
    EXPECT_EQ(tags, (QStringList{"zh-CN", "zh-Hant", "en", "ja", "ko", "fr", "th", "de"}));
    EXPECT_FALSE(header.languageButton()->toolTip().isEmpty());
}

TEST(TokenBrandHeaderTest, TheLogoFollowsTheWindowsShortestSide) {
    struct Case {
        QSize window;
        int logoHeight;
        int maxWidth;
    };
    // The limit lies at a shortest side of 600: 600x900 still gets the large logo, while 1000x599
    // gets the small one in spite of its width. A rule based on width alone would fail the second
    // case.
    for (const Case& c :
         {Case{{1000, 700}, 150, 620}, Case{{1000, 599}, 112, 420}, Case{{600, 900}, 150, 620}}) {
        QWidget window;
        window.resize(c.window);
        auto* header = new TokenBrandHeader({}, &window);
        header->retext(kEnglish);
        window.show();
        // Lets the event loop deliver the show and resize events before sizes are read.
        QTest::qWait(10);
        EXPECT_EQ(header->logo()->height(), c.logoHeight) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(header->height(), c.logoHeight + 12);
        // The pixmap may hold more pixels than it covers on a dense display, so its width is
        // compared in device-independent units.
        EXPECT_LE(header->logo()->pixmap().deviceIndependentSize().width(), c.maxWidth);
        EXPECT_FALSE(header->logo()->pixmap().isNull()) << "the logo resource is compiled in";
        EXPECT_EQ(header->logo()->accessibleName(), "Token");
    }
}

TEST(ClipboardCopyTest, ClearsOnlyTheTextItPut) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyWithClearing("123456", 40ms);
    EXPECT_EQ(clipboard->text(), "123456");
    // Three times the clearing delay, which leaves room for a slow timer.
    QTest::qWait(120);
    EXPECT_EQ(clipboard->text(), "");

    copyWithClearing("654321", 40ms);
    // Replaces the copied code before its timer fires. The clearing has to compare the clipboard
    // with what it put there, or it would wipe out something the user copied since.
    clipboard->setText("the user's own text");
    QTest::qWait(120);
    EXPECT_EQ(clipboard->text(), "the user's own text");
}

TEST(BindingInputDialogTest, PasswordHiddenCodeDigitsOnlyWithCounter) {
    BindingInputDialog password("Enter your VELTORA password", InputObscured::Yes, InputNumeric::No, "Cancel",
                                "Continue");
    EXPECT_EQ(password.field()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password.field()->inputMethodHints() & Qt::ImhNoPredictiveText);
    // The hints ask an on-screen keyboard not to suggest or remember the password; hiding the
    // characters on screen does not do that.
    EXPECT_TRUE(password.field()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_EQ(password.counter(), nullptr);

    BindingInputDialog code("Enter the 6-digit email verification code", InputObscured::No, InputNumeric::Yes,
                            "Cancel", "Continue");
    EXPECT_EQ(code.field()->echoMode(), QLineEdit::Normal);
    // The letter is dropped and the digits after the sixth are refused: 12a3456789 becomes 123456.
    // The counter then shows the accepted length, not the number of keys pressed.
    QTest::keyClicks(code.field(), "12a3456789");
    EXPECT_EQ(code.field()->text(), "123456");
    EXPECT_EQ(code.counter()->text(), "6/6");
}

TEST(BindingInputDialogTest, ContinueGivesTheTextAndEveryOtherWayOutGivesNone) {
    QWidget parent;
    parent.show();
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(BindingInputDialog*)> leave;
        std::optional<QString> expected;
    };
    // Continue with an empty field gives an empty string, which is a value, while Cancel and
    // Escape give no value. Callers can therefore tell an empty answer from a withdrawn one.
    const Case cases[] = {
        {"continue", "secret pw", [](BindingInputDialog* d) { d->continueButton()->click(); },
         QStringLiteral("secret pw")},
        {"continue empty", "", [](BindingInputDialog* d) { d->continueButton()->click(); }, QString()},
        {"cancel", "secret pw", [](BindingInputDialog* d) { d->cancelButton()->click(); }, std::nullopt},
        {"escape", "secret pw", [](BindingInputDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The task is kept and finished later with runTask(), because the dialog has to be found,
        // filled in and left while the question is still open.
        auto asking = bindingInput(&parent, "Enter your VELTORA password", InputObscured::Yes,
                                   InputNumeric::No, "Cancel", "Continue");
        BindingInputDialog* dialog = nullptr;
        // Waits for the dialog to turn up among the parent's children and stores it from inside
        // the condition, so the pointer is set when the wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (dialog = parent.findChild<BindingInputDialog*>()) != nullptr; }, 2000));
        // The user can type at once, without a click into the field.
        EXPECT_EQ(dialog->focusWidget(), dialog->field()) << c.name;
        QTest::keyClicks(dialog->field(), c.typed);
        c.leave(dialog);
        const std::optional<QString> result = test::runTask(std::move(asking));
        EXPECT_EQ(result, c.expected) << c.name;
        // Control goes back to the event loop, so that a dialog deleted later is gone before the
        // next round searches the parent's children.
        QTest::qWait(10);
    }
}

TEST(PullToRefreshAreaTest, OverscrollAtTheTopRefreshesOnceScrollingElsewhereDoesNot) {
    auto* content = new QWidget;
    // Much taller than the 300 pixel area, so there is a range to scroll and the top is a real
    // edge.
    content->setMinimumHeight(2000);
    PullToRefreshArea area(content);
    area.resize(400, 300);
    area.show();
    int refreshes = 0;
    QObject::connect(&area, &PullToRefreshArea::refreshRequested, [&] { ++refreshes; });
    // Sends a touchpad-like event to the viewport, with a pixel delta, an angle delta and a phase.
    // Positive values move towards the top, which at the top edge means pulling.
    const auto wheel = [&](int pixels, Qt::ScrollPhase phase) {
        QWheelEvent event(QPointF(200, 150), area.mapToGlobal(QPointF(200, 150)), QPoint(0, pixels),
                          QPoint(0, pixels * 3), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(area.viewport(), &event);
    };

    // The first 40 pixels already show the indicator. The three updates bring the pull to 160,
    // which must pass the trigger distance without firing again for the movement beyond it.
    wheel(40, Qt::ScrollBegin);
    EXPECT_GT(area.pullProgress(), 0.0);
    EXPECT_TRUE(area.indicator()->isVisible());
    wheel(40, Qt::ScrollUpdate);
    wheel(40, Qt::ScrollUpdate);
    wheel(40, Qt::ScrollUpdate);
    EXPECT_EQ(refreshes, 1) << "one pull, one refresh";
    // The end of the gesture carries no movement, so the reset of the progress comes from the
    // phase alone.
    wheel(0, Qt::ScrollEnd);
    EXPECT_EQ(area.pullProgress(), 0.0);

    // From the middle of the content the same upward movement has somewhere to go. The last check
    // makes sure that it did scroll, so the missing refresh is not due to ignored events.
    area.verticalScrollBar()->setValue(500);
    for (int i = 0; i < 6; ++i) {
        wheel(40, Qt::ScrollUpdate);
    }
    EXPECT_EQ(refreshes, 1) << "scrolling up inside the list is not a pull";
    EXPECT_LT(area.verticalScrollBar()->value(), 500);
}

// Holds one harness and at most one screen for each test. Members are destroyed in reverse order,
// so the screen goes before the harness whose services it points to. A test that replaces the
// harness itself has to reset the screen first.
class TokenScreenWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light)); }

    // Builds and shows the screen and returns once its first load has settled. Stored items and
    // scripted answers must therefore be in place before the call.
    TokenScreen& makeScreen(AppLocale locale = kEnglish,
                            std::optional<TokenScreenTiming> timing = std::nullopt,
                            QWidget* frame = nullptr) {
        AccountScreenServices account;
        account.auth = &h().auth;
        account.vault = &h().vault;
        account.api = &h().api;
        account.environment = &h().config;
        TokenScreenOptions options;
        options.timing = timing.value_or(h().timing());
        // Short enough for a test to wait out, and different for the two kinds of copy, so waits
        // of 120 and 150 milliseconds cover them.
        options.codeClipboardClear = 50ms;
        options.bindingCodeClipboardClear = 80ms;
        m_screen = std::make_unique<TokenScreen>(
            h().services(), account, locale, true, [this](AppLocale chosen) { m_chosen << chosen; }, options);
        // Set before settle(), which would otherwise see no controller to wait for and go by the
        // request and storage counts alone.
        h().observed = &m_screen->controller();
        // The frame must already have a layout, since the screen is added to it.
        if (frame) {
            frame->layout()->addWidget(m_screen.get());
            frame->resize(900, 760);
            frame->show();
        } else {
            m_screen->resize(900, 760);
            m_screen->show();
        }
        h().settle();
        return *m_screen;
    }
    // Searches inside one view because the same object name can occur in several:
    // bindOnDeviceButton is looked up in both the code and the waiting view. A name that is absent
    // there gives a null pointer.
    template <typename T>
    T* inView(TokenView view, const char* name) {
        return m_screen->viewWidget(view)->findChild<T*>(QString::fromLatin1(name));
    }
    // The page that the stack really has on top, for comparison with the view that the
    // controller's state calls for.
    QWidget* shown() const { return m_screen->findChild<QStackedWidget*>("tokenViews")->currentWidget(); }

    TokenScreenHarness& h() { return *m_harness; }

    std::unique_ptr<TokenScreenHarness> m_harness{std::make_unique<TokenScreenHarness>()};
    // The frame pages are pushed over, for the tests that need one; it outlives the screen.
    std::unique_ptr<QWidget> m_frame;
    std::unique_ptr<TokenScreen> m_screen;
    QList<AppLocale> m_chosen;
};

TEST_F(TokenScreenWidgetTest, ActiveBindingShowsBoundOfflineReadyAndNoBindButton) {
    // Nobody is signed in here: a stored active binding with its secret is enough to show a code.
    h().storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreen& screen = makeScreen();
    ASSERT_EQ(shown(), screen.viewWidget(TokenView::Code));
    EXPECT_EQ(inView<QLabel>(TokenView::Code, "bindingStatusChip")->text(), "Bound");
    EXPECT_TRUE(inView<QLabel>(TokenView::Code, "offlineReadyLabel")->isVisible());
    EXPECT_FALSE(inView<QPushButton>(TokenView::Code, "bindOnDeviceButton")->isVisible());
    auto* ring = inView<TokenCodeRing>(TokenView::Code, "codeRing");
    // Computed for the same instant with an offset of zero, so the test compares the screen with
    // the TOTP service and needs no fixed code.
    const TotpSnapshot expected =
        kTotpService.generate(QDateTime::fromMSecsSinceEpoch(test::kNowMs), kSecret, 0);
    EXPECT_EQ(ring->codeText(), TokenCodeRing::groupedCode(expected.code()));
    // 1,700,000,000 seconds divided by 60 leaves 20, so 40 of the 60 seconds remain.
    EXPECT_EQ(ring->secondsText(), "40s");
    EXPECT_FALSE(inView<QCheckBox>(TokenView::Code, "biometricSwitch")->isChecked());
}

TEST_F(TokenScreenWidgetTest, NobodySeesTheCodeSoNothingTicksThenOneCatchUp) {
    h().storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenTiming timing = h().timing();
    // With the harness's default of one hour no tick would come during the test, and the silence
    // while hidden would prove nothing.
    timing.tickInterval = 20ms;
    TokenScreen& screen = makeScreen(kEnglish, timing);
    auto* ring = inView<TokenCodeRing>(TokenView::Code, "codeRing");
    ASSERT_EQ(ring->secondsText(), "40s");

    struct Case {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"another tab", [&] { screen.hide(); }, [&] { screen.show(); }},
        {"minimised", [&] { screen.showMinimized(); }, [&] { screen.showNormal(); }},
    };
    int step = 0;
    // The step count runs on across the cases: the first moves the clock to 5 seconds after the
    // start and expects 35s, the second to 10 and expects 30s. Both stay within the same 60-second
    // step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        QTest::qWait(20);
        h().nowMs = test::kNowMs + (++step) * 5'000;
        // Made after the screen is hidden, so updates from before do not count.
        QSignalSpy codeChanged(&screen.controller(), &TokenScreenController::codeChanged);
        // Room for about six ticks at 20 milliseconds, none of which may reach a hidden screen.
        QTest::qWait(120);
        EXPECT_EQ(codeChanged.size(), 0);
        c.show();
        // Showing the screen has to bring the label up to date from the clock as it is now, with
        // one change rather than one for every tick missed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return codeChanged.size() == 1; }, 1000));
        EXPECT_EQ(ring->secondsText(), QString::number(40 - step * 5) + u's');
    }
}

// Whatever page covered the tab (the in-app browser, where a binding may end), closing it asks the
// service once; hiding and showing the tab otherwise does not.
TEST_F(TokenScreenWidgetTest, ClosingAPageOverTheTabRefreshesTheBindingOnce) {
    h().signIn();
    h().storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    // A standing answer, since the number of requests is what the test measures and none of them
    // should fail for want of a script.
    h().server.respondAlways("GET", test::kDeviceStatePath,
                             test::deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    m_frame = std::make_unique<QWidget>();
    new QVBoxLayout(m_frame.get());
    auto* pages = new PageNavigator(m_frame.get());
    TokenScreen& screen = makeScreen(kEnglish, std::nullopt, m_frame.get());
    ASSERT_EQ(screen.currentView(), TokenView::Code);
    // The first load may already have asked, so later counts are compared with this number and not
    // with zero.
    const qsizetype asked = h().requestsTo(test::kDeviceStatePath);
    screen.hide();
    screen.show();
    h().settle();
    EXPECT_EQ(h().requestsTo(test::kDeviceStatePath), asked) << "hidden without a page over it";

    auto* page = new QWidget;
    // The returned task finishes when the page closes. It is kept and run to its end after
    // close(), so that the navigator has completed its work before the requests are counted.
    auto closing = pages->push(page);
    h().settle();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(h().requestsTo(test::kDeviceStatePath), asked) << "a covered tab asks nothing";
    PageNavigator::close(page);
    test::runTask(std::move(closing));
    h().settle();
    EXPECT_TRUE(screen.isVisible());
    // Exactly one more than before: the hide and show above added none, and neither did the time
    // under the page.
    EXPECT_EQ(h().requestsTo(test::kDeviceStatePath), asked + 1);
    EXPECT_EQ(screen.currentView(), TokenView::Code);
}

// From its first frame on the tab shows a neutral frame or the view it settles in, never another
// view on the way: a bound token does not flash the signed-out view before its code.
TEST_F(TokenScreenWidgetTest, TheFirstFramesAreNeutralOrTheViewTheTabSettlesIn) {
    const struct {
        const char* name;
        std::function<void(TokenScreenHarness&)> store;
        TokenView settled;
    } cases[] = {
        {"a bound token",
         [](TokenScreenHarness& harness) {
             harness.signIn();
             harness.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
             harness.server.respondAlways("GET", test::kDeviceStatePath,
                                          test::deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
         },
         TokenView::Code},
        {"a pending binding", [](TokenScreenHarness& harness) { harness.storeBinding("PENDING_BIND"); },
         TokenView::Waiting},
        {"nothing stored", [](TokenScreenHarness&) {}, TokenView::SignedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old screen points into the old harness, so it must go first.
        m_screen.reset();
        m_harness = std::make_unique<TokenScreenHarness>();
        c.store(h());
        // Builds the screen by hand because makeScreen() returns after the first load, when the
        // early frames are already past.
        AccountScreenServices account;
        account.auth = &h().auth;
        account.vault = &h().vault;
        account.api = &h().api;
        account.environment = &h().config;
        TokenScreenOptions options;
        options.timing = h().timing();
        m_screen = std::make_unique<TokenScreen>(
            h().services(), account, kEnglish, true, [](AppLocale) {}, options);
        h().observed = &m_screen->controller();
        auto* stack = m_screen->findChild<QStackedWidget*>("tokenViews");
        // Takes the page that is current right after construction, before any event has run. Later
        // changes are added by the connection below.
        QStringList frames{stack->currentWidget()->objectName()};
        QObject::connect(stack, &QStackedWidget::currentChanged, stack,
                         [&frames, stack] { frames << stack->currentWidget()->objectName(); });
        m_screen->resize(900, 760);
        m_screen->show();
        h().settle();
        // Whatever a refresh of the tab shown again does meanwhile, too.
        m_screen->controller().setInputs(kEnglish, false);
        m_screen->controller().setInputs(kEnglish, true);
        h().settle();
        ASSERT_EQ(m_screen->currentView(), c.settled);
        const QString settled = m_screen->viewWidget(c.settled)->objectName();
        // Keeps the first appearance of every name in order, so returning to the settled view adds
        // nothing. A list such as signed-out followed by code, or code followed by neutral, still
        // fails.
        frames.removeDuplicates();
        EXPECT_TRUE(frames == QStringList({"neutralView", settled}) || frames == QStringList({settled}))
            << frames.join(", ").toStdString();
    }
}

TEST_F(TokenScreenWidgetTest, SignedOutAPullAtTheTopAsksNothingAndSaysNothing) {
    TokenScreen& screen = makeScreen();
    ASSERT_EQ(screen.currentView(), TokenView::SignedOut);
    // The view itself is the pull area, so the cast needs no search for a child.
    auto* area = qobject_cast<PullToRefreshArea*>(screen.viewWidget(TokenView::SignedOut));
    ASSERT_NE(area, nullptr);
    // Emits the signal directly; the gesture that leads to it has a test of its own.
    emit area->refreshRequested();
    h().settle();
    // Searched from the window down, since a notice might be placed outside the view.
    EXPECT_EQ(screen.window()->findChild<QLabel*>(QStringLiteral("notice")), nullptr);
    EXPECT_EQ(screen.currentView(), TokenView::SignedOut);
}

TEST_F(TokenScreenWidgetTest, PendingBindingOffersTheBindButtonAndCopiesTheCodeShown) {
    // A secret is stored although the binding is still pending, so the code view is shown instead
    // of the waiting view.
    h().storeBinding("PENDING_BIND", QString::fromLatin1(kSecret));
    makeScreen();
    ASSERT_EQ(shown(), m_screen->viewWidget(TokenView::Code));
    EXPECT_FALSE(inView<QLabel>(TokenView::Code, "offlineReadyLabel")->isVisible());
    auto* bind = inView<QPushButton>(TokenView::Code, "bindOnDeviceButton");
    EXPECT_TRUE(bind->isVisible());
    EXPECT_TRUE(bind->isEnabled());
    EXPECT_EQ(bind->accessibleName(), "Finish binding on this device");

    auto* copy = inView<QPushButton>(TokenView::Code, "copyCodeButton");
    // Heard next to "Copy binding code", it says what it copies.
    EXPECT_EQ(copy->accessibleDescription(), "Verification Code");
    copy->click();
    // Compared with the code in the controller's state, which has no spaces, not with the grouped
    // text on the ring.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), m_screen->controller().state().snapshot->code());
    QTest::qWait(120);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

    inView<QPushButton>(TokenView::Code, "copyBindingCodeButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "BIND-7788");
    // The screen is destroyed before the 80 millisecond delay has passed. A clearing timer owned
    // by the screen would die with it and leave the binding code on the clipboard.
    m_screen.reset();
    QTest::qWait(150);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << "the clearing runs after the screen is gone";
}

TEST_F(TokenScreenWidgetTest, WaitingViewControlsAreDisabledWhileBusy) {
    h().signIn();
    h().storeBinding("PENDING_BIND");
    test::ScriptedResponse slow = test::deviceAnswer("PENDING_BIND");
    // Holds the answer back long enough for the busy state to be seen between the request and its
    // result.
    slow.delayBeforeHead = 300ms;
    h().server.enqueue("GET", test::kDeviceStatePath, slow);
    makeScreen();
    ASSERT_EQ(shown(), m_screen->viewWidget(TokenView::Waiting));
    auto* refresh = inView<QPushButton>(TokenView::Waiting, "refreshStatusButton");
    auto* retry = inView<QPushButton>(TokenView::Waiting, "retrySetupButton");
    EXPECT_TRUE(refresh->isEnabled());
    // The checks follow without returning to the event loop, so the controls have to be disabled
    // during the click itself. A second click then cannot start the work twice.
    refresh->click();
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_TRUE(inView<QProgressBar>(TokenView::Waiting, "busyIndicator")->isVisible());
    EXPECT_FALSE(inView<QPushButton>(TokenView::Waiting, "bindOnDeviceButton")->isEnabled())
        << "no secret yet";
    h().settle();
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(inView<QProgressBar>(TokenView::Waiting, "busyIndicator")->isVisible());
    // A binding code in hand: nothing is wrong, so no set-up advice; the way to the website's
    // security devices, where the code is used, is there.
    EXPECT_FALSE(inView<QLabel>(TokenView::Waiting, "setupNeededLabel")->isVisible());
    EXPECT_FALSE(retry->isVisible());
    auto* link = inView<QPushButton>(TokenView::Waiting, "openSecurityDevicesLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), "Manage security devices");
}

TEST_F(TokenScreenWidgetTest, LockedViewOffersTheTwoControlsOnlyAfterAPrompt) {
    h().storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    // The preference is stored as text, so the value is the word true.
    h().storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    // The prompt stays unanswered through makeScreen(), which leaves the locked view in the state
    // it has while the system asks: progress, but no buttons.
    h().prompt.answer = test::FakeBiometricPrompt::Answer::Hold;
    makeScreen();
    ASSERT_EQ(shown(), m_screen->viewWidget(TokenView::Locked));
    EXPECT_TRUE(inView<QProgressBar>(TokenView::Locked, "lockedProgress")->isVisible());
    EXPECT_FALSE(inView<QPushButton>(TokenView::Locked, "unlockButton")->isVisible());

    // A refused prompt is what brings up the two ways onward, and the progress has to go with it.
    h().prompt.answerHeld(false);
    h().settle();
    auto* unlock = inView<QPushButton>(TokenView::Locked, "unlockButton");
    auto* without = inView<QPushButton>(TokenView::Locked, "continueWithoutBiometricsButton");
    EXPECT_TRUE(unlock->isVisible() && unlock->isEnabled());
    EXPECT_TRUE(without->isVisible() && without->isEnabled());
    EXPECT_FALSE(inView<QProgressBar>(TokenView::Locked, "lockedProgress")->isVisible());

    without->click();
    h().settle();
    EXPECT_EQ(shown(), m_screen->viewWidget(TokenView::Code));
    // Going on without biometrics also turns the stored preference off, not just the lock on this
    // occasion.
    EXPECT_EQ(h().storage.value(vault_keys::kBiometricUnlockEnabled), "false");
}

TEST_F(TokenScreenWidgetTest, ALocaleChangeRetextsTheLiveScreenAndTheMenuReportsTheChoice) {
    makeScreen();
    // The same label object is read before and after the change, so the text must be replaced in
    // place and not by building a new view.
    auto* title = inView<QLabel>(TokenView::SignedOut, "signedOutTitle");
    EXPECT_EQ(title->text(), "Sign in with an existing VELTORA account");
    m_screen->setShellInputs({AppStrings::fromTag("de"), true});
    EXPECT_EQ(title->text(), AppStrings::text(AppStrings::fromTag("de"), "existing_account_login"));
    // Needed besides the comparison above: if the German lookup gave the English words, both sides
    // would agree and hide it.
    EXPECT_NE(title->text(), "Sign in with an existing VELTORA account");

    auto* header = m_screen->viewWidget(TokenView::SignedOut)->findChild<TokenBrandHeader*>();
    // Index 6 is Thai in the fixed menu order. The choice comes back through the callback given to
    // the screen, which m_chosen records.
    header->languageMenu()->actions().at(6)->trigger();
    ASSERT_EQ(m_chosen.size(), 1);
    EXPECT_EQ(AppStrings::localeTag(m_chosen.first()), "th");
}

// Not a check: renders every view for a person to look at when VELTORA_TOKEN_SCREENSHOTS names a
// folder.
TEST_F(TokenScreenWidgetTest, RendersEveryViewForReview) {
    const QString folder = qEnvironmentVariable("VELTORA_TOKEN_SCREENSHOTS");
    if (folder.isEmpty()) {
        // Ends the test here and reports it as skipped, so an ordinary run writes no pictures.
        GTEST_SKIP() << "set VELTORA_TOKEN_SCREENSHOTS to a folder to write the pictures";
    }
    QDir().mkpath(folder);
    struct Scene {
        const char* name;
        std::function<void(TokenScreenHarness&)> arrange;
    };
    // Each scene fills a fresh harness before the screen is built. The first part of its name
    // tells which view it is meant to show, and names that begin with "code" also get a taller
    // picture.
    const Scene scenes[] = {
        {"signed-out", [](TokenScreenHarness&) {}},
        {"waiting",
         [](TokenScreenHarness& h) {
             h.signIn();
             h.storeBinding("PENDING_BIND");
         }},
        {"setup-error",
         [](TokenScreenHarness& h) {
             h.signIn();
             h.server.enqueue("POST", test::kBootstrapPath,
                              test::serviceError(409, "device_replacement_required"));
         }},
        {"code-active",
         [](TokenScreenHarness& h) { h.storeBinding("ACTIVE", QString::fromLatin1(kSecret)); }},
        {"code-other-account",
         [](TokenScreenHarness& h) {
             // The session belongs to another account than the binding, which is the mismatch this
             // picture is about.
             h.signIn(QStringLiteral("bound"));
             h.storeBinding("ACTIVE", QString::fromLatin1(kSecret), QStringLiteral("demo"));
         }},
        {"code-following-the-service",
         [](TokenScreenHarness& h) {
             h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
             h.storage.set(vault_keys::kServerTimeOffsetSeconds, QStringLiteral("125"));
         }},
        {"code-not-recognised",
         [](TokenScreenHarness& h) {
             h.signIn(QStringLiteral("bound"));
             h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
             // storeBinding() has just written the account, so it has to be erased afterwards to
             // get a binding whose owner is unknown.
             h.storage.erase(vault_keys::kBoundAccount);
             h.server.respondAlways("GET", test::kDeviceStatePath,
                                    test::serviceError(404, "device_not_found"));
         }},
        {"setup-secret-unreadable",
         [](TokenScreenHarness& h) {
             h.signIn();
             // The hyphen and the digits 0, 1, 8 and 9 are not in the Base32 alphabet, so this
             // secret cannot be decoded.
             h.storeBinding("ACTIVE", QStringLiteral("NOT-BASE32-0189"));
         }},
        {"signed-out-session-ended",
         [](TokenScreenHarness& h) {
             h.signIn();
             // Two refusals are needed: the first rejects the access token, the second rejects the
             // attempt to renew the session.
             h.server.enqueue("POST", test::kBootstrapPath,
                              test::serviceError(401, "authentication_required"));
             h.server.enqueue("POST", test::kSessionRefreshPath,
                              test::serviceError(401, "refresh_token_invalid"));
         }},
        {"code-pending",
         [](TokenScreenHarness& h) { h.storeBinding("PENDING_BIND", QString::fromLatin1(kSecret)); }},
        {"locked",
         [](TokenScreenHarness& h) {
             h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
             h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
             // An immediate failure, so the picture shows the locked view with its buttons and not
             // its progress.
             h.prompt.answer = test::FakeBiometricPrompt::Answer::Fail;
         }},
    };
    // Two appearances, five languages and eleven scenes make 110 pictures, all from one test.
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        // Applied before the screens are built, so that they are drawn in the appearance named in
        // the picture's file name.
        applyVeltoraTheme(theme);
        for (const char* tag : {"en", "zh-CN", "th", "de", "ja"}) {
            for (const Scene& scene : scenes) {
                m_screen.reset();
                m_harness = std::make_unique<TokenScreenHarness>();
                scene.arrange(h());
                makeScreen(AppStrings::fromTag(tag));
                // This scene needs one more question to the service, whose standing answer is that
                // it does not know the device.
                if (std::string(scene.name) == "code-not-recognised") {
                    test::runTask(m_screen->controller().refreshBindingState(RefreshMode::Silent));
                }
                QWidget frame;
                // Paints the page colour behind the screen, so that areas the screen leaves
                // unpainted look as they should in the picture.
                frame.setAutoFillBackground(true);
                QPalette palette = frame.palette();
                palette.setColor(QPalette::Window, theme.pageBackground);
                frame.setPalette(palette);
                m_screen->setParent(&frame);
                auto* layout = new QVBoxLayout(&frame);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(m_screen.get());
                // Tall enough to see each list to its end.
                frame.resize(900, std::string(scene.name).starts_with("code") ? 1180 : 800);
                frame.show();
                QTest::qWait(50);
                // For example code-active-zh-CN-dark.png, so pictures of one scene sort together.
                const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(folder, scene.name, tag, theme.isDark() ? "dark" : "light");
                frame.grab().save(file);
                // The frame is local to the loop and would delete a child that is still attached,
                // which m_screen owns as well. Taking the screen out of the layout and clearing
                // its parent leaves one owner.
                layout->removeWidget(m_screen.get());
                m_screen->setParent(nullptr);
            }
        }
    }
}

}  // namespace
}  // namespace veltora
