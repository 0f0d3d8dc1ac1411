/*
 * Shows the board's topic list with search, paging, pull to refresh and a block list kept on the
 * device, and opens the topic and compose pages. Searches, page turns, pulls and retries all go
 * through refresh(), which starts load(); an answer that is still wanted goes to present(), and
 * drawList() builds the cards. A generation number makes late answers harmless. The list is read
 * through the general API client, while the community session is created only when a page that may
 * write is opened.
 */
#include "app/community/screens/apple_native_community.h"
#include "app/design_system/labelled_icon.h"

#include "app/community/community_api.h"
#include "app/community/native_community_client.h"
#include "app/community/native_content_label.h"
#include "app/community/screens/community_paging_row.h"
#include "app/community/screens/community_topic_card.h"
#include "app/community/screens/native_community_compose.h"
#include "app/community/screens/native_topic.h"
#include "app/community/screens/require_native_community_login.h"
#include "app/core/logging/app_log.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "app/localization/app_strings.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/platform/preference_store.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kColumnMaxWidth = 820;
constexpr int kTitlePixels = 28;

// Reading, writing and removing the block list all use this one key.
QString blockedKey() {
    return QString::fromLatin1(preference_keys::kCommunityBlocked);
}

}  // namespace

// build() has to come first, since retext() and restyle() write to the widgets it creates. The
// block list arrives later and is applied to whatever is shown by then.
AppleNativeCommunity::AppleNativeCommunity(CommunityScreenServices services, AppLocale locale,
                                           QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_locale(std::move(locale)) {
    setObjectName("appleNativeCommunity");
    build();
    retext();
    restyle();
    toolkit::runDetached(restoreBlocks(), lcCommunity, "restoring the community block list");
}

// Ends the session now; as a child object, the client itself is destroyed only later, by the base
// class.
AppleNativeCommunity::~AppleNativeCommunity() {
    if (m_community) {
        m_community->close();
    }
}

// Creates and connects the widgets without visible texts or colours. Those come from retext() and
// restyle(), which can run again when the language or palette changes.
void AppleNativeCommunity::build() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setObjectName("communityColumn");
    column->setMaximumWidth(kColumnMaxWidth);
    // The stretches 1:100:1 give the column nearly the full width until it reaches its maximum,
    // and the sides then share the rest. A page 510 pixels wide gives it about 500, one of 1020
    // gives it 820 with 100 on each side.
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(12);

    m_title = new QLabel(column);
    m_title->setObjectName("communityTitle");
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kTitlePixels);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_newPost = new QPushButton(column);
    m_newPost->setObjectName("communityNewPost");
    m_newPost->setFlat(true);
    m_newPost->setCursor(Qt::PointingHandCursor);
    connect(m_newPost, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(compose(), lcCommunity, "opening the compose page"); });
    actions->addWidget(m_newPost);
    m_clearBlocks = new QPushButton(column);
    m_clearBlocks->setObjectName("communityClearBlocks");
    m_clearBlocks->setFlat(true);
    m_clearBlocks->setCursor(Qt::PointingHandCursor);
    // Stays hidden until at least one author is blocked.
    m_clearBlocks->hide();
    connect(m_clearBlocks, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(clearBlocks(), lcCommunity, "clearing the community block list");
    });
    actions->addWidget(m_clearBlocks);
    actions->addStretch(1);
    layout->addLayout(actions);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    m_search = new QLineEdit(column);
    m_search->setObjectName("communitySearch");
    m_search->setClearButtonEnabled(false);
    m_search->setMinimumHeight(40);
    // Added with an empty icon; restyle() supplies one in the theme's colour.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_searchIcon, &QAction::triggered, this, &AppleNativeCommunity::search);
    connect(m_search, &QLineEdit::returnPressed, this, &AppleNativeCommunity::search);
    searchRow->addWidget(m_search, 1);
    // A button of its own, so the keyboard reaches it too.
    m_searchArrow = new QToolButton(column);
    m_searchArrow->setObjectName("communitySearchArrow");
    m_searchArrow->setAutoRaise(true);
    m_searchArrow->setIconSize(QSize(20, 20));
    m_searchArrow->setCursor(Qt::PointingHandCursor);
    connect(m_searchArrow, &QToolButton::clicked, this, &AppleNativeCommunity::search);
    searchRow->addWidget(m_searchArrow);
    layout->addLayout(searchRow);

    // Created without a parent; adding it to the failure column's layout below gives it one.
    m_retry = new QPushButton;
    m_retry->setObjectName("communityRetry");
    setButtonStyle(m_retry, ButtonStyle::Filled);
    m_retry->setMinimumWidth(140);
    connect(m_retry, &QPushButton::clicked, this, &AppleNativeCommunity::refresh);
    // A failed list says what happened above the way to try again.
    auto* failed = new QWidget;
    failed->setObjectName("communityFailed");
    failed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(24, 0, 24, 0);
    failedColumn->setSpacing(16);
    m_failure = new WrappingLabel(failed);
    m_failure->setObjectName("communityFailure");
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(m_failure);
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);

    m_listContent = new QWidget;
    m_listContent->setObjectName("communityListContent");
    auto* listLayout = new QVBoxLayout(m_listContent);
    listLayout->setContentsMargins(0, 4, 0, 16);
    listLayout->setSpacing(10);
    // Cards get a layout of their own, so they can be appended at its end and still appear above
    // the empty note and the paging row.
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    listLayout->addLayout(m_cardColumn);
    m_empty = new WrappingLabel(m_listContent);
    m_empty->setObjectName("communityEmpty");
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 24, 0, 24);
    m_empty->hide();
    listLayout->addWidget(m_empty);
    m_paging = new CommunityPagingRow(m_listContent);
    connect(m_paging, &CommunityPagingRow::previousPressed, this, &AppleNativeCommunity::previousPage);
    connect(m_paging, &CommunityPagingRow::nextPressed, this, &AppleNativeCommunity::nextPage);
    listLayout->addWidget(m_paging);
    listLayout->addStretch(1);
    m_list = new PullToRefreshArea(m_listContent);
    m_list->setObjectName("communityList");
    connect(m_list, &PullToRefreshArea::refreshRequested, this, [this] {
        // Must be set before refresh(), which then leaves the list visible under the pull
        // indicator and does not switch to the loading view.
        m_pulling = true;
        m_list->setRefreshing(true);
        refresh();
    });
    m_states = new CommunityLoadStack(failed, m_list, column);
    m_states->setObjectName("communityStates");
    m_states->busyIndicator()->setObjectName("communityLoading");
    layout->addWidget(m_states, 1);
}

// Runs from the constructor and again on each change of language, so it sets texts but creates no
// widgets.
void AppleNativeCommunity::retext() {
    m_title->setText(AppStrings::text(m_locale, QStringLiteral("community")));
    m_newPost->setText(AppStrings::text(m_locale, QStringLiteral("plaza_new_topic")));
    m_newPost->setAccessibleName(m_newPost->text());
    m_clearBlocks->setText(nativeContentLabel(m_locale, NativeContentKey::Unblock));
    m_clearBlocks->setAccessibleName(m_clearBlocks->text());
    const QString searchLabel = AppStrings::text(m_locale, QStringLiteral("plaza_search"));
    m_search->setPlaceholderText(searchLabel);
    m_search->setAccessibleName(searchLabel);
    m_searchArrow->setToolTip(searchLabel);
    // The field's magnifier is a button to a reader: named as the field, it searches as Enter does.
    m_searchIcon->setText(searchLabel);
    m_searchIcon->setToolTip(searchLabel);
    m_searchArrow->setAccessibleName(searchLabel);
    m_retry->setText(AppStrings::text(m_locale, QStringLiteral("retry")));
    m_failure->setText(AppStrings::text(m_locale, QStringLiteral("plaza_unreachable")));
    m_empty->setText(nativeContentLabel(m_locale, NativeContentKey::Empty));
    m_paging->setLocale(m_locale);
    // The sample mark is part of each card's subtitle, so a shown list is rebuilt in the new
    // language. Before the first answer there is nothing to redraw.
    if (m_result) {
        drawList();
    }
}

// The icons are drawn in a fixed colour and the labels carry it in their style sheets, so neither
// follows a palette change unless it is set again here.
void AppleNativeCommunity::restyle() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QColor text = theme.onSurface;
    const QColor accent = theme.primary;
    setLabelledIcon(m_newPost, symbolIcon(QStringLiteral("square.and.pencil"), accent, 18), 18);
    setLabelledIcon(m_clearBlocks, symbolIcon(QStringLiteral("nosign"), accent, 18), 18);
    m_searchIcon->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), theme.onSurfaceVariant, 18));
    m_searchArrow->setIcon(symbolIcon(QStringLiteral("arrow.right"), accent, 18));
    m_empty->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(theme.onSurfaceVariant.name(QColor::HexArgb)));
    m_failure->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(theme.onSurfaceVariant.name(QColor::HexArgb)));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(text.name(QColor::HexArgb)));
}

// Restyles on a palette change and still passes the event on, so that QWidget does its own
// handling.
bool AppleNativeCommunity::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        restyle();
    }
    return QWidget::event(event);
}

void AppleNativeCommunity::setShellInputs(const ShellInputs& inputs) {
    // Shell inputs can arrive with the locale unchanged; returning early avoids rebuilding the
    // cards for nothing.
    if (inputs.locale == m_locale) {
        return;
    }
    m_locale = inputs.locale;
    retext();
}

// The first load waits for the first show, so a page that is never opened sends no list request.
// Later shows reload only after a failure. Spontaneous ones, such as restoring a minimised window,
// do not.
void AppleNativeCommunity::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        // What a reader most likely does first; it also keeps the first button from wearing the
        // focus ring before anyone used the keyboard.
        m_search->setFocus(Qt::OtherFocusReason);
        refresh();
    } else if (!event->spontaneous() && m_states->state() == ListState::Failed) {
        // Back on the tab after a failure: the service may be back too.
        refresh();
    }
}

void AppleNativeCommunity::refresh() {
    m_started = true;
    // Each request takes a new number, and load() drops its answer if the number has moved on. If
    // request 4 is still waiting when a search starts request 5, the answer to 4 is ignored even
    // when it arrives last.
    const quint64 generation = ++m_generation;
    if (!m_pulling) {
        m_states->setState(ListState::Loading);
    }
    toolkit::runDetached(load(generation, m_page, m_query), lcCommunity, "loading the topic list");
}

// Returns to page 1, because the old page number counted through other results. An empty field
// brings back the unfiltered list.
void AppleNativeCommunity::search() {
    m_query = m_search->text().trimmed();
    m_page = 1;
    refresh();
}

void AppleNativeCommunity::previousPage() {
    // Pages count from 1, so page 1 has none before it.
    if (m_page < 2) {
        return;
    }
    --m_page;
    refresh();
}

// Does nothing without a loaded list, as after a failure, or when the total says that this page is
// the last.
void AppleNativeCommunity::nextPage() {
    if (!m_result || !m_result->hasPageAfter(m_page)) {
        return;
    }
    // Moves before the answer is known, so a retry after a failure asks for the page the reader
    // wanted.
    ++m_page;
    refresh();
}

// Page and query are passed by value: they belong to this request and must not change if the
// reader moves on while it waits.
toolkit::ObjectTask<void> AppleNativeCommunity::load(quint64 generation, int page, QString query) {
    QString parameters =
        QStringLiteral("%1=%2&%3=%4")
            .arg(QLatin1String(community_api::query::kPage), QString::number(page),
                 QLatin1String(community_api::query::kPageSize), QString::number(community_api::kPageSize));
    if (!query.isEmpty()) {
        // Encoding keeps the typed text a single value: "a&b" becomes "a%26b" and cannot start
        // another parameter.
        parameters += QStringLiteral("&%1=%2").arg(QLatin1String(community_api::query::kSearch),
                                                   QString::fromLatin1(QUrl::toPercentEncoding(query)));
    }
    QUrl address = m_services.origin.resolved(QUrl(QString::fromLatin1(community_api::kTopicsPath)));
    // The parameters are already encoded, so strict mode takes them as they are and does not try
    // to correct them.
    address.setQuery(parameters, QUrl::StrictMode);

    // Stays empty if the request or the parsing throws; the code after the try block takes that as
    // the failure.
    std::optional<CommunityTopicList> result;
    try {
        auto asking = m_services.api->get(address);
        const QJsonObject answer = co_await std::move(asking);
        result = CommunityTopicList::fromAnswer(answer);
    } catch (const std::exception& error) {
        // The board shows no error, only the way to try again.
        qCInfo(lcCommunity) << "the topic list failed:" << error.what();
    }
    // Comes before any change to the page: the pull flag, the indicator and the visible state now
    // belong to the newer request.
    if (generation != m_generation) {
        co_return;
    }
    // Remembered before the flag is cleared, because the scroll decision further down still needs
    // it.
    const bool pulled = m_pulling;
    m_pulling = false;
    m_list->setRefreshing(false);
    if (!result) {
        // The old list is dropped on failure, so neither a language change nor the next-page
        // action works with outdated rows.
        m_result.reset();
        m_states->setState(ListState::Failed);
        emit listSettled();
        co_return;
    }
    present(std::move(*result));
    // Another page or another search starts at its top; a pulled list stays where it was.
    if (!pulled) {
        m_list->verticalScrollBar()->setValue(0);
    }
    emit listSettled();
}

void AppleNativeCommunity::present(CommunityTopicList list) {
    // A page shown before the first draw needs no request of its own.
    m_started = true;
    // Stored before drawing, since drawList() reads its rows from here.
    m_result = std::move(list);
    drawList();
    m_states->setState(ListState::Loaded);
}

// Rebuilds the cards from the stored result, the blocked authors and the locale, without asking
// the board. Blocking, unblocking and changing the language therefore take effect by calling it
// again. Without a result it leaves the cards alone.
void AppleNativeCommunity::drawList() {
    // A reader's tree follows the children's order: new cards would come after the paging row.
    const auto pagingLast = qScopeGuard([this] {
        // raise() moves a widget to the end of its parent's children, so the second call leaves
        // the paging row last.
        m_empty->raise();
        m_paging->raise();
    });
    if (!m_result) {
        return;
    }
    // Holds back painting while old cards go and new ones come, so no half-built list is seen. It
    // sits after the early return, so each path that turns updates off also turns them on again.
    m_listContent->setUpdatesEnabled(false);
    for (CommunityTopicCard* card : std::as_const(m_cards)) {
        delete card;
    }
    m_cards.clear();
    const QString seed = nativeContentLabel(m_locale, NativeContentKey::Seed);
    for (const CommunityTopicSummary& topic : m_result->visible(m_blocked)) {
        QString subtitle = topic.displayName;
        if (topic.seedContent) {
            subtitle += QStringLiteral(" · ") + seed;
        }
        auto* card = new CommunityTopicCard(topic.title, subtitle, m_listContent);
        // The topic is captured by value: the filtered list it comes from is a temporary that is
        // gone by the time of a click.
        connect(card, &CommunityTopicCard::clicked, this,
                [this, topic] { toolkit::runDetached(openTopic(topic), lcCommunity, "opening a topic"); });
        m_cardColumn->addWidget(card);
        m_cards.append(card);
    }
    // Cards made now would join the focus chain at its end, after the paging row: Tab reads the
    // page from the search down through the topics to the paging buttons.
    QWidget* before = m_searchArrow;
    for (CommunityTopicCard* card : std::as_const(m_cards)) {
        QWidget::setTabOrder(before, card);
        before = card;
    }
    QWidget::setTabOrder(before, m_paging->previousButton());
    QWidget::setTabOrder(m_paging->previousButton(), m_paging->nextButton());
    // Also shown when the board sent topics but all their authors are blocked.
    m_empty->setVisible(m_cards.isEmpty());
    // Depends on the board's total and not on the visible rows, so a page emptied by blocks can
    // still lead to the next one.
    m_paging->setPage(m_page, m_result->hasPageAfter(m_page));
    m_clearBlocks->setVisible(!m_blocked.isEmpty());
    m_listContent->setUpdatesEnabled(true);
}

// Reads the stored block list after construction. It may finish before or after the first topic
// list: drawList() ignores the first case and filters the shown rows in the second.
toolkit::ObjectTask<void> AppleNativeCommunity::restoreBlocks() {
    if (!m_services.preferences) {
        co_return;
    }
    auto reading = m_services.preferences->getStringList(blockedKey());
    const std::optional<QStringList> stored = co_await std::move(reading);
    if (!stored) {
        co_return;
    }
    // Adds to the set and does not replace it, so an author blocked while the read was under way
    // stays blocked.
    for (const QString& id : *stored) {
        m_blocked.insert(id);
    }
    m_clearBlocks->setVisible(!m_blocked.isEmpty());
    drawList();
}

// Hides the author at once and saves afterwards, so the reader does not wait for storage. Without
// a preference store the block lasts as long as this widget.
toolkit::ObjectTask<void> AppleNativeCommunity::block(QString publicCharacterId) {
    // An empty id would match each row that has no author and hide them all together.
    if (publicCharacterId.isEmpty()) {
        co_return;
    }
    m_blocked.insert(publicCharacterId);
    m_clearBlocks->setVisible(true);
    drawList();
    if (!m_services.preferences) {
        co_return;
    }
    // The whole set is written each time. Sorting makes equal sets give equal lists, as QSet has
    // no fixed order.
    QStringList ids(m_blocked.begin(), m_blocked.end());
    ids.sort();
    auto writing = m_services.preferences->setStringList(blockedKey(), ids);
    co_await std::move(writing);
}

// Shows the hidden rows again from the result already held, then removes the stored list; no
// request to the board is needed.
toolkit::ObjectTask<void> AppleNativeCommunity::clearBlocks() {
    m_blocked.clear();
    m_clearBlocks->setVisible(false);
    drawList();
    if (!m_services.preferences) {
        co_return;
    }
    auto removing = m_services.preferences->remove(blockedKey());
    co_await std::move(removing);
}

// Creates the writing client on first use and keeps it. The result can be null, when there is no
// transport or the origin is refused, and callers pass that on to the pages they open.
NativeCommunityClient* AppleNativeCommunity::community() {
    if (m_community || m_communityTried) {
        return m_community;
    }
    // Set before the attempt, so a failed one is not repeated, and its warning not logged again,
    // each time a page opens.
    m_communityTried = true;
    std::unique_ptr<toolkit::HttpTransport> transport =
        m_services.transports ? m_services.transports->createTransport() : nullptr;
    if (!transport) {
        qCWarning(lcCommunity) << "no HTTP transport for the community session: writing is unavailable";
        return nullptr;
    }
    try {
        // This widget is the parent and so owns the client; pages only borrow the pointer.
        m_community = new NativeCommunityClient(m_services.origin, m_services.officialHost,
                                                m_services.accessTokenReader, std::move(transport), {}, this);
    } catch (const std::invalid_argument& error) {
        // Only the official origin may hold a community session; reading still works.
        qCWarning(lcCommunity) << "no community session:" << error.what();
    }
    return m_community;
}

// Pictures get a transport apart from the one that carries the session cookie. It is made on first
// use, owned here and lent out. Unlike community(), a creation that gave null is tried again on
// the next call.
toolkit::HttpTransport* AppleNativeCommunity::imageTransport() {
    if (!m_imageTransport && m_services.transports) {
        m_imageTransport = m_services.transports->createTransport();
    }
    return m_imageTransport.get();
}

// Works on a copy and fills in only what the caller left out, so the stored services stay
// unchanged.
CommunityScreenServices AppleNativeCommunity::pageServices() {
    CommunityScreenServices services = m_services;
    if (!services.pages) {
        services.pages = PageNavigator::of(this);
    }
    if (!services.locale) {
        QPointer<AppleNativeCommunity> self(this);
        // Reads the locale at the time of the call, so an open page can pick up a later language
        // change. The guarded pointer covers a page that outlives this widget, which then gets
        // English.
        services.locale = [self] { return self ? self->m_locale : AppLocale{QStringLiteral("en"), {}, {}}; };
    }
    return services;
}

// Opens the compose page once the login step says yes, and reloads the list after the push has
// finished so that a new topic can appear. A declined login leaves the list untouched.
toolkit::ObjectTask<void> AppleNativeCommunity::compose() {
    CommunityScreenServices services = pageServices();
    auto gate = requireNativeCommunityLogin(this, services);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn || !services.pages) {
        co_return;
    }
    // community() is called only here, after the login step, so a reader who declines does not
    // cause a session client to be made.
    auto* page =
        new NativeCommunityCompose(services, community(), NativeCommunityCompose::Target::newTopic());
    auto shown = services.pages->push(page);
    co_await std::move(shown);
    refresh();
}

// Opens one topic and hands its page a callback for blocking the author. Unlike compose(), it does
// not reload afterwards: a block redraws the list through block().
toolkit::ObjectTask<void> AppleNativeCommunity::openTopic(CommunityTopicSummary topic) {
    QPointer<AppleNativeCommunity> self(this);
    CommunityScreenServices services = pageServices();
    if (!services.pages) {
        co_return;
    }
    auto onBlock = [self](QString id) -> QCoro::Task<void> {
        // Asked later, from the topic's page: the board may be gone by then.
        if (!self) {
            co_return;
        }
        // Going through block() keeps the set, the cards and the stored list in step, whichever
        // page asked for it.
        auto blocking = self->block(std::move(id));
        co_await std::move(blocking);
    };
    auto* page =
        new NativeTopic(services, community(), imageTransport(), onBlock, topic.topicId, topic.title);
    auto shown = services.pages->push(page);
    co_await std::move(shown);
}

}  // namespace veltora
