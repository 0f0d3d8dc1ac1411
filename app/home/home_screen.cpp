/*
 * Builds the first tab's page and keeps it in step with the session, the vault, the language, the
 * theme and the width. The constructor makes the widgets once in build(); retext(), restyle() and
 * relayout() then fill, colour and size them, and run again when the locale, the theme or the size
 * changes. Account state enters through refresh(), a coroutine that reads the session and the
 * vault and stores the outcome in m_status, which the account card shows and its two buttons act
 * on. Sign-in and registration each push a page, wait for its result and share the flag
 * m_pageOpen.
 */
#include "app/home/home_screen.h"

#include "app/auth/auth_repository.h"
#include "app/auth/registration_repository.h"
#include "app/core/logging/app_log.h"
#include "app/core/storage/secure_vault.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/home/brand_header.h"
#include "app/home/feature_card.h"
#include "app/home/label_color.h"
#include "app/localization/app_strings.h"
#include "toolkit/detached_task.h"
#include "toolkit/platform/platform_settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>
#include <any>
#include <exception>

namespace veltora {

namespace {

constexpr int kSectionTitlePixels = 20;
constexpr int kHeaderGap = 22;
constexpr int kSectionGap = 26;
// The distance seen between the section title and the cards at rest; build() takes the cards'
// hover room off it, as the grid starts that much higher.
constexpr int kTitleGap = 12;

// One card of the grid. titleKey is both the text key and the end of the object name, so the first
// card is found as "featureCard_home_security".
struct CardSpec {
    const char* titleKey;
    const char* descriptionKey;
    const char* symbol;
    ShellTabIndex tab;
    Emphasis emphasis;
    FeatureAccent accent;
};

// Gold, light blue, periwinkle and pale steel blue, each deepened for the light look.
const CardSpec kCards[] = {
    {"home_security",
     "home_security_desc",
     "shield",
     ShellTabIndex::Token,
     Emphasis::Emphasised,
     {QColor(0xA8, 0x7B, 0x12), QColor(0xD7, 0xB5, 0x5B)}},
    {"community",
     "home_plaza_desc",
     "bubble.left.and.bubble.right",
     ShellTabIndex::Community,
     Emphasis::Normal,
     {QColor(0x1F, 0x7F, 0xC4), QColor(0x86, 0xC8, 0xF4)}},
    {"museum",
     "home_museum_desc",
     "book",
     ShellTabIndex::Museum,
     Emphasis::Normal,
     {QColor(0x55, 0x5F, 0xD6), QColor(0xA4, 0xAB, 0xFF)}},
    {"home_more",
     "home_more_desc",
     "ellipsis",
     ShellTabIndex::More,
     Emphasis::Normal,
     {QColor(0x4E, 0x6A, 0x8C), QColor(0xAE, 0xC2, 0xDA)}},
};

}  // namespace

// build() has to come first, since the three calls after it use the widgets it makes. m_locale is
// read from the m_services member, not from the parameter, which has been moved from by then; this
// needs m_services to stay declared before m_locale. Until the first refresh() is done, the
// account card shows a default AccountStatus.
HomeScreen::HomeScreen(AccountScreenServices services, std::shared_ptr<RegistrationRepository> registration,
                       std::function<void(int)> select, bool active,
                       const toolkit::PlatformSettings* settings, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_registration(std::move(registration))
    , m_select(std::move(select))
    , m_settings(settings)
    , m_locale(m_services.locale ? m_services.locale() : AppLocale{QStringLiteral("en"), {}, {}})
    , m_active(active) {
    setObjectName(QStringLiteral("homeScreen"));
    build();
    retext();
    restyle();
    relayout();
    toolkit::runDetached(refresh(), lcHome, "refreshing Home");
    if (m_services.auth) {
        // A sign-in or sign-out on any tab, or a session the service ended, shows here at once.
        connect(m_services.auth, &AuthRepository::sessionChanged, this,
                [this] { toolkit::runDetached(refresh(), lcHome, "refreshing Home"); });
    }
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("homePage"));
    m_pageLayout = new QVBoxLayout(m_page);
    m_column = new QWidget(m_page);
    m_column->setObjectName(QStringLiteral("homeColumn"));
    m_pageLayout->setSpacing(0);
    m_pageLayout->addWidget(m_column, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_scroll = new PullToRefreshArea(m_page, this);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    outer->addWidget(m_scroll);
    connect(m_scroll, &PullToRefreshArea::refreshRequested, this,
            [this] { toolkit::runDetached(refresh(), lcHome, "refreshing Home"); });
    // The scroll bar comes and goes with the content: the column follows the viewport.
    m_scroll->viewport()->installEventFilter(this);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new BrandHeader(m_column);
    column->addWidget(m_header);
    column->addSpacing(kHeaderGap);
    m_hero = new AccountHero(m_column);
    column->addWidget(m_hero);
    connect(m_hero, &AccountHero::primaryActivated, this, &HomeScreen::primaryAction);
    connect(m_hero, &AccountHero::secondaryActivated, this, &HomeScreen::secondaryAction);
    column->addSpacing(kSectionGap);
    m_explore = new QLabel(m_column);
    m_explore->setTextFormat(Qt::PlainText);
    m_explore->setObjectName(QStringLiteral("homeExplore"));
    QFont sectionFont = m_explore->font();
    sectionFont.setPixelSize(kSectionTitlePixels);
    sectionFont.setBold(true);
    m_explore->setFont(sectionFont);
    column->addWidget(m_explore);

    // The grid stands beside the column, wider by the cards' hover room, so that the cards at rest
    // meet the column's edges and a hovered card's growth is not cut by the column.
    const QMargins room = FeatureCard::kHoverRoom;
    m_pageLayout->addSpacing(kTitleGap - room.top());
    m_grid = new QWidget(m_page);
    m_grid->setObjectName(QStringLiteral("homeFeatureGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    // Each card widget carries hover room on every side, so the spacing is the gap seen less the
    // room of both neighbours. Were the room 4 on each side, the spacing would be 12 - 4 - 4 = 4,
    // and two cards at rest would still stand 4 + 4 + 4 = 12 apart.
    m_gridLayout->setHorizontalSpacing(HomeLayout::kCardGap - room.left() - room.right());
    m_gridLayout->setVerticalSpacing(HomeLayout::kCardGap - room.top() - room.bottom());
    int index = 0;
    for (const CardSpec& cardEntry : kCards) {
        auto* card = new FeatureCard(QString::fromLatin1(cardEntry.symbol), cardEntry.accent,
                                     cardEntry.emphasis, m_grid);
        card->setObjectName(QStringLiteral("featureCard_%1").arg(QLatin1String(cardEntry.titleKey)));
        const ShellTabIndex tab = cardEntry.tab;
        connect(card, &FeatureCard::clicked, this, [this, tab] { selectTab(tab); });
        // Fills the grid row by row, two to a row: indexes 0 to 3 land at (0,0), (0,1), (1,0) and
        // (1,1).
        m_gridLayout->addWidget(card, index / 2, index % 2);
        m_cards.append(card);
        ++index;
    }
    m_pageLayout->addWidget(m_grid, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_pageLayout->addStretch(1);
    // Scrolling moves the cards under a pointer that may be standing still, so they are told of
    // each new scroll position here.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (FeatureCard* card : m_cards) {
            card->followCursor();
        }
    });

    if (m_settings) {
        connect(m_settings, &toolkit::PlatformSettings::reduceMotionChanged, this, [this] { restyle(); });
    }
}

void HomeScreen::setShellInputs(const ShellInputs& inputs) {
    // Compared before m_active is overwritten: only a change from inactive to active counts as a
    // return and reads the account again. Repeated inputs for a tab already in front start no
    // reading.
    const bool returned = inputs.active && !m_active;
    m_active = inputs.active;
    if (!(inputs.locale == m_locale)) {
        m_locale = inputs.locale;
        retext();
    }
    if (returned) {
        toolkit::runDetached(refresh(), lcHome, "refreshing Home");
    }
}

bool HomeScreen::appleLight() const {
    return !currentVeltoraTheme().isDark();
}

// Pairs m_cards with kCards by index, which holds because build() appends the cards in table
// order. The account card is given m_status again because its texts depend on the locale as well.
void HomeScreen::retext() {
    auto text = [this](const char* key) { return AppStrings::text(m_locale, QLatin1String(key)); };
    m_header->setTexts(text("app_name"), text("home_tagline"));
    m_hero->present(m_status, m_locale);
    m_explore->setText(text("home_explore"));
    m_explore->setAccessibleName(m_explore->text());
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setTexts(text(kCards[i].titleKey), text(kCards[i].descriptionKey));
    }
}

void HomeScreen::restyle() {
    // event() calls this for style and palette changes, so one that reaches the screen while its
    // children are being styled ends here instead of starting another round.
    if (m_restyling) {
        return;
    }
    m_restyling = true;
    const VeltoraTheme& theme = currentVeltoraTheme();
    const Brightness brightness = appleLight() ? Brightness::Light : Brightness::Dark;
    m_header->setColors(theme.onSurface, theme.onSurfaceVariant);
    m_hero->setBrightness(brightness);
    setLabelColor(m_explore, theme.onSurface);
    const Motion motion = m_settings && m_settings->reduceMotion() ? Motion::Reduced : Motion::Allowed;
    for (FeatureCard* card : m_cards) {
        card->setBrightness(brightness);
        card->setMotion(motion);
        card->update();
    }
    m_restyling = false;
}

// Safe to repeat, as it derives each measure afresh from the current widths. It runs for a resize
// of the tab and for one of the viewport, because the scroll bar can change the second without the
// first.
void HomeScreen::relayout() {
    // The wide or narrow look follows the whole width of the tab; the column fits the part of it
    // the scroll bar leaves.
    m_layout = HomeLayout::forAvailableWidth(width());
    const int margin = m_layout.sideMargin;
    // The sides give the grid its hover room; the column keeps the full margin by its alignment.
    const QMargins room = FeatureCard::kHoverRoom;
    m_pageLayout->setContentsMargins(margin - room.left(), margin, margin - room.right(), margin);
    // For a tab 705 wide whose scroll bar takes 10, the layout stays wide because 705 is at least
    // 700, and the column gets 695 - 56 = 639. Choosing the look by the viewport instead would let
    // the scroll bar's coming and going switch it.
    const int columnWidth = m_layout.columnWidth(m_scroll->viewport()->width());
    m_column->setFixedWidth(columnWidth);
    m_header->setSize(m_layout.width, m_layout.logoSize);
    m_hero->setWidth(m_layout.width, m_layout.heroMinimumHeight);

    // A column of 744 gives cards (744 - 12) / 2 = 366 wide; an odd remainder loses one pixel.
    // With a column of 12 or less there is no size, so the grid is hidden and the cards keep the
    // size they had.
    const std::optional<QSize> card = m_layout.cardSize(columnWidth);
    m_grid->setVisible(card.has_value());
    m_grid->setFixedWidth(columnWidth + room.left() + room.right());
    if (card) {
        for (FeatureCard* featureCard : m_cards) {
            featureCard->setFixedSize(card->grownBy(room));
        }
    }
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool HomeScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            restyle();
            break;
        default:
            break;
    }
    return handled;
}

// Only watches: the base class's answer is passed on, so the viewport still handles its own
// resize.
bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::selectTab(ShellTabIndex tab) {
    if (m_select) {
        m_select(int(tab));
    }
}

// Decides by the last stored status without reading again, so the button does what the card
// currently says.
void HomeScreen::primaryAction() {
    if (m_status.signedIn) {
        selectTab(ShellTabIndex::Token);
        return;
    }
    toolkit::runDetached(login(), lcHome, "signing in");
}

void HomeScreen::secondaryAction() {
    if (m_status.signedIn) {
        selectTab(ShellTabIndex::More);
        return;
    }
    toolkit::runDetached(registerAccount(), lcHome, "registering");
}

// The locale is handed over as a function, so a page that asks later gets the language in force
// then. That function can be called after this screen is gone, hence the guarded pointer and the
// English fallback.
AccountScreenServices HomeScreen::pageServices() {
    QPointer<HomeScreen> self(this);
    return servicesForPagesOf(this, m_services, [self] {
        return self ? self->m_locale : AppLocale{QStringLiteral("en"), {}, {}};
    });
}

toolkit::ObjectTask<void> HomeScreen::refresh() {
    if (!m_services.auth || !m_services.vault) {
        co_return;
    }
    // Only the newest reading is stored, however the readings overtake each other.
    const quint64 generation = ++m_refreshGeneration;
    ++m_refreshesRunning;
    m_scroll->setRefreshing(true);
    // Filled as a local and copied to m_status only at the end, so a read that throws halfway
    // leaves no mixture of old and new values.
    AccountStatus status;
    bool read = true;
    try {
        auto session = m_services.auth->hasSentrelSession();
        status.signedIn = co_await std::move(session);
        auto secret = m_services.vault->readTotpSecret();
        const std::optional<QString> stored = co_await std::move(secret);
        auto sessionAccount = m_services.vault->readSessionAccount();
        const std::optional<QString> account = co_await std::move(sessionAccount);
        // The bound flag needs a stored secret that isn't empty and two names that match without
        // regard to case: "Anna" and "anna" are one account. An empty session name needs no test
        // of its own, since it can't equal an owner that isn't empty.
        auto boundAccount = m_services.vault->readBoundAccount();
        const std::optional<QString> owner = co_await std::move(boundAccount);
        // Codes are offline here only for the account the token was issued to.
        status.bound = stored && !stored->isEmpty() && account && owner && !owner->isEmpty() &&
                       owner->compare(*account, Qt::CaseInsensitive) == 0;
    } catch (const std::exception&) {
        // An unreadable keyring leaves the card as it was; the next visit reads again.
        read = false;
    }
    // Counted down before the generation is checked, so an overtaken reading also gives up its
    // share of the indicator. With readings 1 and 2 under way and 2 ending first, 2 is stored and
    // the indicator stays on; 1 then turns it off and is dropped, as the generation is already 2.
    --m_refreshesRunning;
    m_scroll->setRefreshing(m_refreshesRunning > 0);
    if (!read || generation != m_refreshGeneration) {
        co_return;
    }
    m_status = status;
    m_hero->present(m_status, m_locale);
    emit refreshed();
}

// The name is taken by value so that it lives in the coroutine's frame across the waits.
toolkit::ObjectTask<void> HomeScreen::login(QString username) {
    QPointer<HomeScreen> self(this);
    AccountScreenServices services = pageServices();
    // Checked before the guard below exists, so a call turned away here doesn't clear the flag
    // that belongs to the page already open.
    if (m_pageOpen || !services.pages || !services.openers.login) {
        co_return;
    }
    m_pageOpen = true;
    // However the page ends, the buttons answer again afterwards.
    // It also runs when the frame ends because the screen is gone.
    const auto reopen = qScopeGuard([self] {
        if (self) {
            self->m_pageOpen = false;
        }
    });
    QWidget* page = services.openers.login(services, username);
    auto shown = services.pages->push(page);
    const std::any result = co_await std::move(shown);
    m_pageOpen = false;
    // The pointer form of any_cast gives null for an empty result or another type instead of
    // throwing, so a page closed without an answer counts as not signed in.
    const bool* signedIn = std::any_cast<bool>(&result);
    if (!signedIn || !*signedIn) {
        co_return;
    }
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

toolkit::ObjectTask<void> HomeScreen::registerAccount() {
    QPointer<HomeScreen> self(this);
    AccountScreenServices services = pageServices();
    if (m_pageOpen || !services.pages || !m_registration || !services.openers.registration) {
        co_return;
    }
    m_pageOpen = true;
    // However the page ends, the buttons answer again afterwards.
    // It also runs when the frame ends because the screen is gone.
    const auto reopen = qScopeGuard([self] {
        if (self) {
            self->m_pageOpen = false;
        }
    });
    QWidget* page = services.openers.registration(services, m_registration);
    auto shown = services.pages->push(page);
    const std::any result = co_await std::move(shown);
    // Has to be cleared before login() is called below: login() tests the same flag and would
    // return at once, leaving the new account without its sign-in page.
    m_pageOpen = false;
    const QString* username = std::any_cast<QString>(&result);
    if (!username || username->isEmpty()) {
        co_return;
    }
    auto signingIn = login(*username);
    co_await std::move(signingIn);
}

}  // namespace veltora
