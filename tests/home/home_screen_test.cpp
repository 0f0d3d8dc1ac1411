#include "app/home/home_screen.h"

#include "app/auth/register_screen.h"
#include "app/auth/registration_repository.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/home/brand_header.h"
#include "app/home/feature_card.h"
#include "app/localization/app_strings.h"
#include "app/player_center/login_screen.h"
#include "tests/home/home_fixture.h"
#include "toolkit/platform/platform_settings.h"

#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace veltora {
namespace {

using test::HomeFixture;
using test::waitFor;

const AppLocale kEnglish{QStringLiteral("en"), {}, {}};

QString english(const QString& key) {
    return AppStrings::text(kEnglish, key);
}

class HomeScreenTest : public HomeFixture {
protected:
    HomeScreen* makeScreen(bool active = true, int width = 1000) {
        host.resize(width, 760);
        auto* layout = host.layout() ? host.layout() : new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new HomeScreen(
            tabServices(), std::make_shared<RegistrationRepository>(api, environment),
            [this](int index) { m_selected.push_back(index); }, active, &m_settings, &host);
        layout->addWidget(screen);
        host.show();
        // The reading started at creation lands.
        QSignalSpy read(screen, &HomeScreen::refreshed);
        read.wait(2000);
        return screen;
    }

    std::vector<int> m_selected;
    toolkit::PlatformSettings m_settings;
};

struct AccountCase {
    const char* name;
    std::optional<QString> accessToken;
    std::optional<QString> secret;
    const char* intro;
    const char* badge;
    const char* primary;
    const char* secondary;
    QString owner{QStringLiteral("demo")};
};

void PrintTo(const AccountCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountCardTest : public HomeScreenTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountCardTest, FollowsTheSessionAndTheSecret) {
    const AccountCase& c = GetParam();
    if (c.accessToken) {
        signIn(*c.accessToken);
    }
    if (c.secret) {
        storeSecret(*c.secret, c.owner);
    }
    AccountHero* hero = makeScreen()->hero();
    EXPECT_EQ(hero->intro()->text(), english(c.intro));
    EXPECT_EQ(hero->badge()->text(), english(c.badge));
    EXPECT_EQ(hero->primaryButton()->text(), english(c.primary));
    EXPECT_EQ(hero->secondaryButton()->text(), english(c.secondary));
}

const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

INSTANTIATE_TEST_SUITE_P(
    Statuses, AccountCardTest,
    ::testing::Values(AccountCase{"nobody signed in", std::nullopt, std::nullopt, "home_signed_out",
                                  "home_account_guest", "sign_in", "quick_register"},
                      AccountCase{"signed out with a secret left", std::nullopt, kSecret, "home_signed_out",
                                  "home_account_guest", "sign_in", "quick_register"},
                      AccountCase{"an empty access token", QString(""), kSecret, "home_signed_out",
                                  "home_account_guest", "sign_in", "quick_register"},
                      AccountCase{"signed in without a secret", QStringLiteral("s1"), std::nullopt,
                                  "home_signed_in_intro", "home_account_active", "home_view_security",
                                  "home_more"},
                      AccountCase{"signed in with an empty secret", QStringLiteral("s1"), QString(""),
                                  "home_signed_in_intro", "home_account_active", "home_view_security",
                                  "home_more"},
                      AccountCase{"signed in and bound", QStringLiteral("s1"), kSecret, "home_bound_intro",
                                  "home_account_active", "home_view_security", "home_more"},
                      // Another account's token: its codes are no use to the signed-in one.
                      AccountCase{"signed in beside another account's token", QStringLiteral("s1"), kSecret,
                                  "home_signed_in_intro", "home_account_active", "home_view_security",
                                  "home_more", QStringLiteral("bound")}));

// A sign-out made anywhere (here, a session the service ended) shows on Home at once, not at the
// next visit of the tab.
TEST_F(HomeScreenTest, ASessionEndedElsewhereShowsAtOnce) {
    signIn();
    HomeScreen* screen = makeScreen();
    ASSERT_TRUE(screen->status().signedIn);
    server.enqueue("POST", "/api/account/sentrel/session/refresh",
                   test::ScriptedResponse::json(401, R"({"ok":false,"error":"refresh_token_invalid"})"));
    QSignalSpy read(screen, &HomeScreen::refreshed);
    EXPECT_ANY_THROW(test::runTask(auth.refreshSentrelSession()));
    ASSERT_TRUE(!read.isEmpty() || read.wait(2000));
    EXPECT_FALSE(screen->status().signedIn);
    EXPECT_EQ(screen->hero()->badge()->text(), english("home_account_guest"));
}

TEST_F(HomeScreenTest, SignedInTheButtonsLeadToTheSecurityAndMoreTabs) {
    signIn();
    HomeScreen* screen = makeScreen();
    ASSERT_TRUE(screen->status().signedIn);

    QTest::mouseClick(screen->hero()->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(screen->hero()->secondaryButton(), Qt::LeftButton);
    test::spinEventLoop();

    EXPECT_EQ(m_selected, (std::vector<int>{1, 4}));
    EXPECT_EQ(pages.depth(), 0) << "a session without a secret must not lead to the login screen";
}

TEST_F(HomeScreenTest, SignedOutThePrimaryButtonOpensTheLoginWithoutAName) {
    HomeScreen* screen = makeScreen();

    QTest::mouseClick(screen->hero()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return pages.depth() == 1; }));

    auto* login = topPage<LoginScreen>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->findChild<QLineEdit*>("loginUsername")->text(), QString());
    EXPECT_TRUE(m_selected.empty());
    // A second click while the page is open opens nothing more.
    const auto opening = screen->login();
    test::spinEventLoop();
    EXPECT_EQ(pages.depth(), 1);
}

TEST_F(HomeScreenTest, AFinishedRegistrationOpensTheLoginWithTheNewName) {
    HomeScreen* screen = makeScreen();
    EXPECT_EQ(screen->hero()->secondaryButton()->text(), QStringLiteral("Create account"));

    QTest::mouseClick(screen->hero()->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return topPage<RegisterScreen>() != nullptr; }));
    const int readsBefore = readsOf(vault_keys::kAccessToken);
    PageNavigator::close(topPage<RegisterScreen>(), std::any(QStringLiteral("mei_2026")));

    ASSERT_TRUE(waitFor([this] { return topPage<LoginScreen>() != nullptr; }));
    EXPECT_EQ(topPage<LoginScreen>()->findChild<QLineEdit*>("loginUsername")->text(),
              QStringLiteral("mei_2026"));
    EXPECT_EQ(pages.depth(), 1);
    // Home reads again only once that sign-in completes.
    EXPECT_EQ(readsOf(vault_keys::kAccessToken), readsBefore);
}

TEST_F(HomeScreenTest, ARegistrationLeftWithoutANameOpensNothing) {
    HomeScreen* screen = makeScreen();
    for (const std::any& result : {std::any(), std::any(QString())}) {
        const auto opening = screen->registerAccount();
        ASSERT_TRUE(waitFor([this] { return topPage<RegisterScreen>() != nullptr; }));
        PageNavigator::close(topPage<RegisterScreen>(), result);
        ASSERT_TRUE(waitFor([this] { return pages.depth() == 0; }));
        test::spinEventLoop();
        EXPECT_EQ(pages.depth(), 0);
    }
}

TEST_F(HomeScreenTest, OnlyACompletedSignInStartedHereRefreshes) {
    HomeScreen* screen = makeScreen();
    ASSERT_FALSE(screen->status().signedIn);

    // A session is stored meanwhile, but the login was left with back: the card stays as it was.
    const auto opening = screen->login();
    ASSERT_TRUE(waitFor([this] { return topPage<LoginScreen>() != nullptr; }));
    signIn();
    PageNavigator::close(topPage<LoginScreen>());
    test::spinEventLoop();
    EXPECT_FALSE(screen->status().signedIn);

    // The login page closed with true: the card shows the session.
    const auto reopening = screen->login();
    ASSERT_TRUE(waitFor([this] { return topPage<LoginScreen>() != nullptr; }));
    PageNavigator::close(topPage<LoginScreen>(), std::any(true));
    ASSERT_TRUE(waitFor([screen] { return screen->status().signedIn; }));
    EXPECT_EQ(screen->hero()->intro()->text(), english("home_signed_in_intro"));
}

TEST_F(HomeScreenTest, ReturningToHomeRefreshesStayingDoesNot) {
    HomeScreen* screen = makeScreen(true);
    EXPECT_EQ(readsOf(vault_keys::kAccessToken), 1);

    // A sign-in elsewhere shows only once the user comes back to Home.
    signIn();
    screen->setShellInputs({kEnglish, true});
    test::spinEventLoop();
    EXPECT_FALSE(screen->status().signedIn) << "staying on Home";

    screen->setShellInputs({kEnglish, false});
    test::spinEventLoop();
    EXPECT_FALSE(screen->status().signedIn) << "leaving Home";

    screen->setShellInputs({kEnglish, true});
    ASSERT_TRUE(waitFor([screen] { return screen->status().signedIn; }));
}

TEST_F(HomeScreenTest, PullingPastTheTopRefreshes) {
    HomeScreen* screen = makeScreen();
    signIn();
    PullToRefreshArea* area = screen->scrollArea();
    for (int i = 0; i < 8 && !screen->status().signedIn; ++i) {
        QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), QPoint(0, 40), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(area->viewport(), &wheel);
        test::spinEventLoop(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(waitFor([screen] { return screen->status().signedIn; }));
}

TEST_F(HomeScreenTest, AnUnreadableKeyringLeavesTheCardAsItWas) {
    signIn();
    HomeScreen* screen = makeScreen();
    ASSERT_TRUE(screen->status().signedIn);
    storage.failAll();

    screen->setShellInputs({kEnglish, false});
    screen->setShellInputs({kEnglish, true});
    test::spinEventLoop();

    EXPECT_TRUE(screen->status().signedIn);
    EXPECT_EQ(screen->hero()->intro()->text(), english("home_signed_in_intro"));
    EXPECT_FALSE(screen->scrollArea()->isRefreshing());
}

TEST_F(HomeScreenTest, TheLocaleOfTheShellRetextsTheTab) {
    HomeScreen* screen = makeScreen();
    const AppLocale thai{QStringLiteral("th"), {}, {}};

    screen->setShellInputs({thai, true});

    EXPECT_EQ(screen->hero()->primaryButton()->text(), AppStrings::text(thai, "sign_in"));
    EXPECT_EQ(screen->header()->taglineLabel()->text(), AppStrings::text(thai, "home_tagline"));
    EXPECT_EQ(screen->cards().first()->title(), AppStrings::text(thai, "home_security"));
    EXPECT_NE(screen->cards().first()->title(), english("home_security"));
}

TEST_F(HomeScreenTest, TheFourCardsLeadToTheOtherTabs) {
    struct Case {
        const char* title;
        const char* description;
        const char* symbol;
        int tab;
        Emphasis emphasis;
    };
    const Case cases[] = {
        {"home_security", "home_security_desc", "shield", 1, Emphasis::Emphasised},
        {"community", "home_plaza_desc", "bubble.left.and.bubble.right", 2, Emphasis::Normal},
        {"museum", "home_museum_desc", "book", 3, Emphasis::Normal},
        {"home_more", "home_more_desc", "ellipsis", 4, Emphasis::Normal},
    };
    HomeScreen* screen = makeScreen();
    ASSERT_EQ(screen->cards().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        FeatureCard* card = screen->cards()[i];
        EXPECT_EQ(card->title(), english(c.title));
        EXPECT_EQ(card->accessibleName(), english(c.title) + QStringLiteral("，") + english(c.description));
        EXPECT_EQ(card->symbol(), QLatin1String(c.symbol));
        EXPECT_EQ(card->emphasis(), c.emphasis) << c.title;
        m_selected.clear();
        QTest::mouseClick(card, Qt::LeftButton);
        EXPECT_EQ(m_selected, (std::vector<int>{c.tab})) << c.title;
    }
    EXPECT_EQ(screen->cards()[1]->accessibleName(),
              QStringLiteral("Tessari Plaza，Read and join the community"));
}

TEST_F(HomeScreenTest, NarrowBelowSevenHundredPixelsWideFromThere) {
    struct Case {
        int width;
        HomeWidth expected;
        int column;
        int logo;
        int cardHeight;
        int heroMinimum;
    };
    const Case cases[] = {
        {699, HomeWidth::Narrow, 600, 78, 164, 0},
        {700, HomeWidth::Wide, 644, 92, 182, 190},
        {1400, HomeWidth::Wide, 940, 92, 182, 190},
        {420, HomeWidth::Narrow, 384, 78, 164, 0},
    };
    HomeScreen* screen = makeScreen();
    // The scroll bar must not eat into the widths measured here.
    screen->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const Case& c : cases) {
        host.resize(c.width, 760);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->layout().width, c.expected) << c.width;
        EXPECT_EQ(screen->column()->width(), c.column) << c.width;
        EXPECT_EQ(screen->header()->logo()->size(), QSize(c.logo, c.logo)) << c.width;
        EXPECT_EQ(screen->hero()->minimumHeight(), c.heroMinimum) << c.width;
        // The cards at rest meet the column's edges, 12 apart either way.
        const QRect column = screen->column()->geometry();
        const QList<FeatureCard*> cards = screen->cards();
        for (FeatureCard* card : cards) {
            EXPECT_EQ(card->cardGeometry().size(), QSize((c.column - 12) / 2, c.cardHeight)) << c.width;
        }
        ASSERT_GE(cards.size(), 4);
        const auto onPage = [](FeatureCard* card) {
            return card->cardGeometry().translated(card->parentWidget()->pos());
        };
        EXPECT_EQ(onPage(cards[0]).left(), column.left()) << c.width;
        EXPECT_EQ(onPage(cards[1]).right(), column.left() + 2 * ((c.column - 12) / 2) + 12 - 1) << c.width;
        EXPECT_LE(column.right() - onPage(cards[1]).right(), 1) << c.width;
        EXPECT_EQ(onPage(cards[1]).left() - onPage(cards[0]).right() - 1, 12) << c.width;
        EXPECT_EQ(onPage(cards[2]).top() - onPage(cards[0]).bottom() - 1, 12) << c.width;
    }
    // Too narrow for any card (a column of 12 or less): the grid is empty.
    host.layout()->removeWidget(screen);
    screen->resize(2 * 18 + 12, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->column()->width(), 12);
    EXPECT_FALSE(screen->findChild<QWidget*>("homeFeatureGrid")->isVisible());
}

TEST_F(HomeScreenTest, ACardScrolledFromUnderAStillPointerLetsGoOfItsHover) {
    HomeScreen* screen = makeScreen();
    host.resize(1000, 420);
    QCoreApplication::processEvents();
    FeatureCard* card = screen->cards().first();
    card->setMotion(Motion::Reduced);
    QCursor::setPos(card->mapToGlobal(card->rect().center()));
    card->followCursor();
    ASSERT_TRUE(card->isHovered());
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), card->height());
    bar->setValue(bar->maximum());
    EXPECT_FALSE(card->isHovered());
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
}

TEST(HomeLayoutTest, TheGridHasCardsOnlyWhenWiderThanItsGap) {
    const HomeLayout wide = HomeLayout::forAvailableWidth(900);
    EXPECT_EQ(wide.cardSize(0), std::nullopt);
    EXPECT_EQ(wide.cardSize(12), std::nullopt);
    EXPECT_EQ(wide.cardSize(14), QSize(1, 182));
    EXPECT_EQ(wide.cardSize(612), QSize(300, 182));
    EXPECT_EQ(HomeLayout::forAvailableWidth(500).cardSize(612), QSize(300, 164));
    EXPECT_EQ(wide.columnWidth(20), 0);
}

class FeatureCardTest : public ::testing::Test {
protected:
    FeatureCardTest() {
        m_card.resize(300, 182);
        m_card.show();
    }
    void enter() {
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), m_card.mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(&m_card, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&m_card, &event);
    }

    FeatureCard m_card{QStringLiteral("shield"), {Qt::darkYellow, Qt::yellow}, Emphasis::Emphasised};
};

TEST_F(FeatureCardTest, GrowsUnderThePointerAndShrinksWhilePressed) {
    QVariantAnimation* animation = m_card.scaleAnimation();
    EXPECT_EQ(animation->duration(), 180);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);

    enter();
    EXPECT_DOUBLE_EQ(m_card.targetScale(), 1.02);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(animation->endValue().toReal(), 1.02);

    QTest::mousePress(&m_card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(m_card.targetScale(), 0.98) << "pressed wins over hovered";
    EXPECT_DOUBLE_EQ(animation->endValue().toReal(), 0.98);

    QTest::mouseRelease(&m_card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(m_card.targetScale(), 1.02);
    ASSERT_TRUE(waitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(m_card.scale(), 1.02);

    leave();
    EXPECT_DOUBLE_EQ(m_card.targetScale(), 1.0);
    EXPECT_DOUBLE_EQ(animation->startValue().toReal(), 1.02);
    EXPECT_DOUBLE_EQ(animation->endValue().toReal(), 1.0);
}

TEST_F(FeatureCardTest, ReducedMotionScalesAtOnce) {
    m_card.setMotion(Motion::Reduced);
    enter();
    EXPECT_DOUBLE_EQ(m_card.scale(), 1.02);
    QTest::mousePress(&m_card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(m_card.scale(), 0.98);
    EXPECT_EQ(m_card.scaleAnimation()->state(), QAbstractAnimation::Stopped);
    QTest::mouseRelease(&m_card, Qt::LeftButton, {}, QPoint(10, 10));
}

}  // namespace
}  // namespace veltora
