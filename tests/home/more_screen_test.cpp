/*
 * Drives the More screen on its own inside a host widget, with a scripted server behind it and the
 * opened web views recorded. Whatever the screen should find at its start, such as a session, a
 * queued reply or an appearance carrier, is set up before makeScreen() builds it. A chosen
 * language leaves through the callback into m_chosenLocales and is not applied; the tests play the
 * shell's part by calling setShellInputs(). A chosen appearance goes to the carrier on the host
 * instead. Rows open pages on the stack in pages, which openedBy() empties again so that one test
 * can try several rows.
 */
#include "app/home/more_screen.h"

#include "app/auth/account_management_screen.h"
#include "app/core/navigation/veltora_web_view.h"
#include "app/core/navigation/website_locale_router.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "tests/home/home_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace veltora {
namespace {

using test::HomeFixture;
using test::ScriptedResponse;
using test::waitFor;

const AppLocale kEnglish{QStringLiteral("en"), {}, {}};
const AppLocale kJapanese{QStringLiteral("ja"), {}, {}};
constexpr char kTicket[] = "/api/account/sentrel/web-sso/ticket";

class MoreScreenTest : public HomeFixture {
protected:
    // The host owns the layout and the screen. Call this once per test, since a widget accepts
    // only one layout.
    MoreScreen* makeScreen(AppLocale locale = kEnglish) {
        auto* layout = new QVBoxLayout(&host);
        // Without margins the screen is exactly as wide as the host, which the column test relies
        // on for its numbers.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new MoreScreen(
            tabServices(), locale, [this](AppLocale chosen) { m_chosenLocales.push_back(chosen); }, &host);
        layout->addWidget(screen);
        host.show();
        test::spinEventLoop();
        return screen;
    }

    // Clicks the row and waits for the in-app browser it opens; returns the address it loads.
    QUrl openedBy(QAbstractButton* row) {
        QTest::mouseClick(row, Qt::LeftButton);
        // Both the page and its web view must be there before the address is read. On a timeout
        // the empty address returned matches no expected one, so the caller's comparison fails.
        if (!waitFor([this] { return topPage<VeltoraWebView>() != nullptr && webViews.last; })) {
            return {};
        }
        // Copied before the page is closed, while the view can still be asked.
        const QUrl loaded = webViews.last->url();
        PageNavigator::close(pages.topPage());
        waitFor([this] { return pages.depth() == 0; });
        // Cleared so that the next call waits for a new view and does not take this one for it.
        webViews.last = nullptr;
        return loaded;
    }

    // Every language the screen has reported, in order; the size shows whether a choice was
    // reported once, twice or not at all.
    std::vector<AppLocale> m_chosenLocales;
};

TEST_F(MoreScreenTest, SignedOutTheWebsiteRowsOpenTheirPagesWithoutSingleSignOn) {
    struct Case {
        const char* titleKey;
        WebsiteRouteKey key;
    };
    const Case cases[] = {
        {"news", WebsiteRouteKey::news},
        {"support", WebsiteRouteKey::support},
        {"faq", WebsiteRouteKey::faq},
        {"official_game_website", WebsiteRouteKey::gameHome},
        {"privacy_policy", WebsiteRouteKey::privacyPolicy},
    };
    // A language other than the default shows that the locale reaches both the row names and the
    // addresses.
    MoreScreen* screen = makeScreen(kJapanese);
    for (const Case& c : cases) {
        QAbstractButton* row = screen->websiteRow(c.key);
        ASSERT_NE(row, nullptr) << c.titleKey;
        EXPECT_EQ(row->accessibleName(), AppStrings::text(kJapanese, c.titleKey));
        const QUrl expected = WebsiteLocaleRouter::shared().route(kJapanese, c.key);
        // Checks the router's answer itself, because a wrong address used by both the screen and
        // this test would still compare equal.
        EXPECT_TRUE(expected.path().startsWith("/ja/")) << expected.toString().toStdString();
        EXPECT_EQ(openedBy(row), expected) << c.titleKey;
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "no sign-on link is asked for without a session";
}

TEST_F(MoreScreenTest, SignedInAWebsiteRowArrivesThroughTheSignOnLink) {
    signIn();
    // The reply names an address unlike the FAQ page's own, so the row can only arrive there by
    // using the link from the server.
    server.enqueue(
        "POST", kTicket,
        ScriptedResponse::json(200, R"({"exchange_url":"https://veltora.net/sso/exchange?ticket=t-1"})"));
    MoreScreen* screen = makeScreen();

    EXPECT_EQ(openedBy(screen->websiteRow(WebsiteRouteKey::faq)),
              QUrl("https://veltora.net/sso/exchange?ticket=t-1"));
    const auto sent = server.requests("POST", kTicket);
    ASSERT_EQ(sent.size(), 1);
    // The service is sent the path alone, without a host, and its /en/ comes from the screen's
    // default locale.
    EXPECT_EQ(sent[0].body, R"({"target_path":"/en/support/faq/"})");
}

TEST_F(MoreScreenTest, AccountManagementOpensAsAPage) {
    signIn();
    MoreScreen* screen = makeScreen();
    auto* row = screen->findChild<QAbstractButton*>("moreAccountManagement");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Account management"));

    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return topPage<AccountManagementScreen>() != nullptr; }));
    // While it is open a second tap opens nothing more.
    const auto opening = screen->openAccountManagement();
    // A second page would be pushed while the loop runs, and the depth would then be 2.
    test::spinEventLoop();
    EXPECT_EQ(pages.depth(), 1);
}

TEST_F(MoreScreenTest, TheLanguageMenuOffersTheEightLocalesInTheirOwnNames) {
    // Two entries are Chinese, so the menu has to look at the script as well as the language code
    // to select the right one.
    MoreScreen* screen = makeScreen(AppLocale{QStringLiteral("zh"), QStringLiteral("Hant"), {}});
    QComboBox* menu = screen->languageMenu();
    const QStringList expected{"简体中文", "繁體中文", "English", "日本語",
                               "한국어",   "Français", "ภาษาไทย", "Deutsch"};
    QStringList labels;
    for (int i = 0; i < menu->count(); ++i) {
        labels << menu->itemText(i);
    }
    // The order counts as much as the names, since a choice is reported by its index.
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(menu->currentText(), QStringLiteral("繁體中文"));

    // Counted from 0: 2 is English, 3 Japanese, 4 Korean, 5 French and 6 Thai.
    emit menu->activated(6);
    ASSERT_EQ(m_chosenLocales.size(), 1u);
    EXPECT_EQ(AppStrings::localeTag(m_chosenLocales[0]), QStringLiteral("th"));
}

// Each choice redraws the whole app: a closed menu takes no arrow, letter or wheel step as a
// choice; the keys open the list, and the choice is made there.
TEST_F(MoreScreenTest, TheKeysOpenTheMenusAndOnlyAChoiceInTheListApplies) {
    std::vector<AppearanceMode> requested;
    new TokenAppleAppearance(&host, AppearanceMode::Light,
                             [&requested](AppearanceMode mode) { requested.push_back(mode); });
    MoreScreen* screen = makeScreen();
    // Choices made so far in both menus together: 0 while the language menu is tried, 1 while the
    // appearance menu is.
    size_t choices = 0;
    for (QComboBox* menu : {screen->languageMenu(), screen->appearanceMenu()}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        const int before = menu->currentIndex();
        // Each of these would move a plain closed combo box. D is the letter search, which would
        // find "Deutsch" in one menu and "Dark" in the other.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_D}) {
            QTest::keyClick(menu, key);
            EXPECT_TRUE(menu->view()->isVisible()) << "the key opens the list";
            EXPECT_EQ(menu->currentIndex(), before);
            // Closed again so that the next key also meets a closed menu.
            menu->hidePopup();
        }
        // An angle of -120 is one notch of a usual wheel, turned downwards, which would be one
        // step to the next entry.
        QWheelEvent wheel(QPointF(5, 5), menu->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(menu, &wheel);
        EXPECT_EQ(menu->currentIndex(), before);
        EXPECT_EQ(m_chosenLocales.size() + requested.size(), choices) << "nothing was chosen yet";

        // The first Down only opens the list. The second, sent to the list, moves one entry on,
        // from English (2) to Japanese (3) or from Light (1) to Dark (2), and Return takes it.
        QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_TRUE(menu->view()->isVisible());
        QTest::keyClick(menu->view(), Qt::Key_Down);
        QTest::keyClick(menu->view(), Qt::Key_Return);
        EXPECT_FALSE(menu->view()->isVisible());
        ++choices;
    }
    ASSERT_EQ(m_chosenLocales.size(), 1u) << "one choice, one redraw";
    EXPECT_EQ(AppStrings::localeTag(m_chosenLocales[0]), QStringLiteral("ja"));
    EXPECT_EQ(requested, (std::vector<AppearanceMode>{AppearanceMode::Dark})) << "one step down from Light";
}

// A reader on this desktop names a menu by the label it is labelled by; its value alone
// ("English, combo box") does not say what it chooses.
// Each choice shows whole in every language, the longest ("システムに合わせる") too, after a
// change of language as at the start.
TEST_F(MoreScreenTest, EveryChoiceOfTheMenusShowsWholeInEveryLanguage) {
    MoreScreen* screen = makeScreen();
    for (const AppLocale& locale : AppStrings::supportedLocales()) {
        screen->setShellInputs({locale, true});
        test::spinEventLoop();
        for (QComboBox* menu : {screen->languageMenu(), screen->appearanceMenu()}) {
            for (int i = 0; i < menu->count(); ++i) {
                const int needed = menu->fontMetrics().horizontalAdvance(menu->itemText(i));
                QStyleOptionComboBox option;
                option.initFrom(menu);
                // The style is asked for the text area that is left at the menu's present size,
                // once the frame and the arrow have taken their share.
                const QRect room = menu->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxEditField, menu);
                EXPECT_LE(needed, room.width()) << menu->itemText(i).toStdString();
            }
        }
    }
}

TEST_F(MoreScreenTest, TheMenusAreLabelledByTheirRowsNames) {
    MoreScreen* screen = makeScreen();
    const std::pair<QComboBox*, const char*> menus[] = {{screen->languageMenu(), "Language"},
                                                        {screen->appearanceMenu(), "Appearance"}};
    for (const auto& [menu, label] : menus) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(node, nullptr) << label;
        QStringList labelledBy;
        // Collects the names of whatever labels the menu. The comparison below wants exactly one,
        // so a missing label fails as well as a second one.
        for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
            labelledBy << other->text(QAccessible::Name);
        }
        EXPECT_EQ(labelledBy, QStringList{QString::fromLatin1(label)});
    }
}

TEST_F(MoreScreenTest, ANewLocaleFromTheShellRetextsEveryRow) {
    MoreScreen* screen = makeScreen();
    const AppLocale thai{QStringLiteral("th"), {}, {}};

    // The same screen object is retexted, so widgets and menu entries made in English have to
    // change too.
    screen->setShellInputs({thai, true});

    EXPECT_EQ(screen->findChild<QLabel*>("moreHeading")->text(), AppStrings::text(thai, "home_more"));
    EXPECT_EQ(screen->websiteRow(WebsiteRouteKey::news)->accessibleName(), AppStrings::text(thai, "news"));
    EXPECT_EQ(screen->appearanceMenu()->itemText(2), QStringLiteral("มืด"));
    EXPECT_EQ(screen->languageMenu()->currentText(), QStringLiteral("ภาษาไทย"));
    // Makes sure the two languages differ here, as otherwise the heading check would pass with the
    // old text still shown.
    EXPECT_NE(AppStrings::text(thai, "home_more"), AppStrings::text(kEnglish, "home_more"));
}

TEST_F(MoreScreenTest, TheAppearanceMenuShowsTheCarriersModeAndHandsItTheChoice) {
    std::vector<AppearanceMode> requested;
    // This callback only records the request and leaves the mode at Light, so the test can look at
    // asking and changing separately.
    auto* carrier = new TokenAppleAppearance(
        &host, AppearanceMode::Light, [&requested](AppearanceMode mode) { requested.push_back(mode); });
    MoreScreen* screen = makeScreen();
    QComboBox* menu = screen->appearanceMenu();

    QStringList labels;
    for (int i = 0; i < menu->count(); ++i) {
        labels << menu->itemText(i);
    }
    EXPECT_EQ(labels, (QStringList{"System", "Light", "Dark"}));
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(menu->currentText(), QStringLiteral("Light"));

    emit menu->activated(2);
    EXPECT_EQ(requested, (std::vector<AppearanceMode>{AppearanceMode::Dark}));

    // Now the mode itself changes, as the owner of the carrier would do it, and the menu has to
    // follow without being touched.
    carrier->setMode(AppearanceMode::Dark);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Dark"));
}

TEST_F(MoreScreenTest, TheColumnIsCentredAndAtMostSevenHundredSixtyWide) {
    MoreScreen* screen = makeScreen();
    // At 1400 the column stops at 760 and starts at (1400 - 760) / 2 = 320. At 700 it takes 652,
    // which leaves 24 on each side.
    for (const auto& [width, column] : {std::pair{1400, 760}, std::pair{700, 652}}) {
        host.resize(width, 1000);
        // The new size reaches the layouts through events, so these must be handled before
        // anything is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->column()->width(), column) << width;
        const int left = screen->column()->mapTo(screen, QPoint()).x();
        EXPECT_NEAR(left, (width - column) / 2, 1) << width;
    }
}

// A row with the keyboard on it draws the focus ring, and nothing it draws reaches into the card's
// rounded corners.
TEST_F(MoreScreenTest, AFocusedRowShowsTheRingInsideTheCardsCorners) {
    MoreScreen* screen = makeScreen();
    host.resize(900, 900);
    // A widget has the focus only in the active window; without this the hasFocus() check below
    // could fail.
    QApplication::setActiveWindow(&host);
    auto* row = screen->findChild<QAbstractButton*>("moreAccountManagement");
    ASSERT_NE(row, nullptr);
    QWidget* card = row->parentWidget();
    test::spinEventLoop();
    // The row may have received the focus when the window was shown, and the first picture must be
    // without the ring.
    row->clearFocus();
    // The card is grabbed, not the row, so the row's geometry can be used directly as coordinates
    // in both pictures.
    const QImage before = card->grab().toImage();
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->hasFocus());
    const QImage focused = card->grab().toImage();
    const QRect at = row->geometry();
    const QRgb ring = currentVeltoraTheme().focusRing.rgb();
    int ringPixels = 0;
    // Walks 12 pixels inwards from the left edge at half the row's height. A pixel counts only if
    // it has the ring's colour now and did not before, so other parts in that colour are left out.
    for (int x = at.left(); x < at.left() + 12; ++x) {
        const QPoint point(x, at.center().y());
        ringPixels += focused.pixel(point) == ring && before.pixel(point) != ring ? 1 : 0;
    }
    EXPECT_GE(ringPixels, 2) << "no focus ring at the row's leading edge";
    // Just inside the row, outside the card's rounded corners.
    for (const QPoint& corner : {QPoint(at.left() + 1, at.top() + 1), QPoint(at.right() - 1, at.top() + 1)}) {
        // The corner pixels must be the same in both pictures, which shows that neither the ring
        // nor a focus background is painted there.
        EXPECT_EQ(focused.pixel(corner), before.pixel(corner)) << corner.x() << "," << corner.y();
    }
}

TEST_F(MoreScreenTest, TheVersionRowReadsTheFixedVersion) {
    // Built in Japanese to show that the version reads the same in another language.
    MoreScreen* screen = makeScreen(kJapanese);
    EXPECT_EQ(screen->findChild<QLabel*>("moreVersion")->text(), QStringLiteral("2.1.0"));
}

}  // namespace
}  // namespace veltora
