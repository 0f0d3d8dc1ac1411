/*
 * Shows one topic with its posts and lets the reader reply, report it or block its author. The
 * first show event starts load(), which ends in the Loaded or the Failed state. fetch() does the
 * request for both load() and showNewReply(), and reports failure as an empty optional instead of
 * throwing. Reply and report share openCompose(), which waits for the compose page to close and
 * acts on its result. m_topic stays empty until a fetch succeeds; drawing and blocking depend on
 * it.
 */
#include "app/community/screens/native_topic.h"
#include "app/design_system/labelled_icon.h"

#include "app/community/community_api.h"
#include "app/community/native_community_client.h"
#include "app/community/native_content_label.h"
#include "app/community/screens/community_image_loader.h"
#include "app/community/screens/community_post_list.h"
#include "app/community/screens/native_community_compose.h"
#include "app/community/screens/require_native_community_login.h"
#include "app/core/logging/app_log.h"
#include "app/core/network/veltora_api_client.h"
#include "app/design_system/notice.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kColumnMaxWidth = 760;

QPushButton* actionButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

NativeTopic::NativeTopic(CommunityScreenServices services, NativeCommunityClient* client,
                         toolkit::HttpTransport* images, BlockAuthor onBlock, QString topicId, QString title,
                         QWidget* parent)
    : CommunityPage(std::move(services), parent)
    , m_client(client)
    , m_onBlock(std::move(onBlock))
    , m_topicId(std::move(topicId))
    , m_title(std::move(title)) {
    setObjectName("nativeTopic");
    // Without a transport no loader is made here. With one, the page is the loader's parent and
    // destroys it along with itself.
    if (images) {
        m_images = new CommunityImageLoader(*images, {}, this);
    }

    m_failure = new WrappingLabel;
    m_failure->setObjectName("topicFailure");
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);

    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(body);
    m_content->setObjectName("topicContent");
    m_content->setMaximumWidth(kColumnMaxWidth);
    // The middle column takes nearly all the width up to its maximum of 760, then the sides share
    // the rest: about 120 each on a page 1000 wide.
    centring->addStretch(1);
    centring->addWidget(m_content, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 8, 24, 0);
    column->setSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    m_reply = actionButton("topicReply", m_content);
    m_report = actionButton("topicReport", m_content);
    m_block = actionButton("topicBlock", m_content);
    actions->addWidget(m_reply);
    actions->addWidget(m_report);
    actions->addWidget(m_block);
    actions->addStretch(1);
    column->addLayout(actions);
    // The posts scroll under the buttons, as one document.
    m_postList = new CommunityPostList(m_images, m_content);
    // The stretch gives the posts all the height the row of buttons leaves.
    column->addWidget(m_postList, 1);
    m_states = new CommunityLoadStack(m_failure, body);
    m_states->setObjectName("topicStates");
    // The stack only holds other widgets, so keyboard focus should pass it by and land on a button
    // or the posts.
    m_states->setFocusPolicy(Qt::NoFocus);

    connect(m_reply, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(reply(), lcCommunity, "opening a reply"); });
    connect(m_report, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(report(), lcCommunity, "opening a report"); });
    connect(m_block, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(blockAuthor(), lcCommunity, "blocking an author"); });

    buildFrame(m_states);
    m_titleBar->setTitle(m_title);
    // Palette events arrive only on later changes, so the first colours are set by hand.
    restyle();
}

NativeTopic::~NativeTopic() = default;

void NativeTopic::showEvent(QShowEvent* event) {
    CommunityPage::showEvent(event);
    // A page is shown again each time it comes back into view, for instance after a compose page
    // closes, and that must not reload it. The state moves to Loading before the task starts, so a
    // show event in between starts no second request.
    if (state() == State::Idle) {
        m_states->setState(State::Loading);
        toolkit::runDetached(load(), lcCommunity, "loading a topic");
    }
}

void NativeTopic::retext() {
    const AppLocale current = locale();
    m_reply->setText(text("plaza_reply"));
    m_report->setText(text("plaza_report"));
    m_block->setText(nativeContentLabel(current, NativeContentKey::Block));
    // Accessible names are separate from the visible text, so they must be set again whenever the
    // language changes.
    for (QPushButton* button : {m_reply, m_report, m_block}) {
        button->setAccessibleName(button->text());
    }
    m_failure->setText(text("public_loading"));
    m_postList->setLocale(current);
}

void NativeTopic::restyle() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QColor accent = theme.primary;
    setLabelledIcon(m_reply, symbolIcon(QStringLiteral("arrowshape.turn.up.left"), accent, 18), 18);
    setLabelledIcon(m_report, symbolIcon(QStringLiteral("flag"), accent, 18), 18);
    setLabelledIcon(m_block, symbolIcon(QStringLiteral("nosign"), accent, 18), 18);
    m_failure->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(theme.onSurfaceVariant.name(QColor::HexArgb)));
}

bool NativeTopic::event(QEvent* event) {
    // The icons and the label are given fixed colours taken from the theme, so they would keep the
    // old ones without this. The event still goes on to the base class.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        restyle();
    }
    return CommunityPage::event(event);
}

toolkit::ObjectTask<void> NativeTopic::load() {
    auto fetching = fetch();
    std::optional<CommunityTopic> topic = co_await std::move(fetching);
    // The Failed state is set before settled() is sent, so a listener sees the final state. The
    // same holds for success, where present() runs first.
    if (!topic) {
        m_states->setState(State::Failed);
        emit settled();
        co_return;
    }
    present(std::move(*topic));
    emit settled();
}

toolkit::ObjectTask<std::optional<CommunityTopic>> NativeTopic::fetch() {
    // The path is made of the prefix and the encoded id; resolving it against the origin supplies
    // the scheme and host.
    const QUrl address = m_services.origin.resolved(
        QUrl(QLatin1String(community_api::kTopicPathPrefix) + encodeCommunityPathSegment(m_topicId)));
    std::optional<CommunityTopic> topic;
    try {
        auto asking = m_services.api->get(address);
        const QJsonObject answer = co_await std::move(asking);
        // Reading the answer is inside the try, so an answer that makes it throw ends like a
        // failed request.
        topic = CommunityTopic::fromAnswer(answer);
    } catch (const std::exception& error) {
        qCInfo(lcCommunity) << "a topic failed to load:" << error.what();
    }
    co_return topic;
}

toolkit::ObjectTask<void> NativeTopic::showNewReply() {
    // The whole topic is fetched anew instead of adding the typed text to the list, so the posts
    // shown are the board's own.
    auto fetching = fetch();
    std::optional<CommunityTopic> topic = co_await std::move(fetching);
    if (!topic) {
        // The reply is on the board; the posts on screen stay until the topic is opened again.
        showNotice(this, text("plaza_reply_sent"));
        emit settled();
        co_return;
    }
    // The topic is replaced directly because present() returns at once when one is already held,
    // and the new reply would never appear. The posts must be drawn before the list can go to the
    // last one.
    m_topic = std::move(*topic);
    drawPosts();
    m_postList->showLastPost();
    emit settled();
}

void NativeTopic::present(CommunityTopic topic) {
    // The first topic stays. A later answer coming this way neither swaps the posts under the
    // reader nor moves the focus.
    if (m_topic) {
        return;
    }
    m_topic = std::move(topic);
    drawPosts();
    m_states->setState(State::Loaded);
    // Reading starts at the posts, a named control, not at the page's frame.
    const QWidget* focused = focusWidget();
    // Focus moves only when nothing useful has it: no widget, a hidden one or one without a name.
    // A reader already on the Reply button stays there.
    if (!focused || !focused->isVisible() || focused->accessibleName().isEmpty()) {
        m_postList->setFocus(Qt::OtherFocusReason);
    }
}

void NativeTopic::drawPosts() {
    // Reads m_topic without a test, so callers must have filled it first, as present() and
    // showNewReply() do.
    m_postList->setPosts(m_topic->posts, locale());
}

toolkit::ObjectTask<void> NativeTopic::openCompose(bool reporting) {
    // Login is asked for before the page opens, so nobody writes a text only to be stopped at
    // sending. Turning it down leaves the topic as it is.
    auto gate = requireNativeCommunityLogin(this, m_services);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn) {
        co_return;
    }
    // A navigator given with the services goes first; otherwise one is looked up from this widget.
    // With neither there is nowhere to open the page.
    PageNavigator* pages = m_services.pages ? m_services.pages : PageNavigator::of(this);
    if (!pages) {
        co_return;
    }
    const NativeCommunityCompose::Target target =
        reporting ? NativeCommunityCompose::Target::report(
                        m_topicId, QString::fromLatin1(community_api::kTargetKindTopic))
                  : NativeCommunityCompose::Target::reply(m_topicId);
    auto* page = new NativeCommunityCompose(m_services, m_client, target);
    auto shown = pages->push(page);
    const std::any result = co_await std::move(shown);
    // An empty result means the compose page closed without sending, so there is nothing to
    // announce or fetch.
    if (!result.has_value()) {
        co_return;
    }
    // A report changes nothing among the posts, so a notice is enough. A reply does, so the topic
    // is fetched again.
    if (reporting) {
        showNotice(this, text("plaza_reported"));
        co_return;
    }
    auto showing = showNewReply();
    co_await std::move(showing);
}

toolkit::ObjectTask<void> NativeTopic::reply() {
    auto opening = openCompose(false);
    co_await std::move(opening);
}

toolkit::ObjectTask<void> NativeTopic::report() {
    auto opening = openCompose(true);
    co_await std::move(opening);
}

toolkit::ObjectTask<void> NativeTopic::blockAuthor() {
    // Before the topic has loaded, or when it names no author id, there is nobody to block and the
    // page stays open.
    if (!m_topic || !m_topic->authorId) {
        co_return;
    }
    if (m_onBlock) {
        // The handler is awaited before the page closes, so the block has run its course by the
        // time the reader is back at the previous page.
        auto blocking = m_onBlock(*m_topic->authorId);
        co_await std::move(blocking);
    }
    PageNavigator::close(this);
}

}  // namespace veltora
