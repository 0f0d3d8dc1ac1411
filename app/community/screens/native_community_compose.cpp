/*
 * Builds one form for three kinds of writing, checks what was entered and sends it. The mode is
 * settled in the constructor and decides which fields exist, so the board and title widgets stay
 * null for replies and reports. submit() validates, asks for a login, then passes copies to
 * sendToBoard(), whose outcome either closes the page or becomes an error. Errors are held as text
 * keys, which lets retext() show the current one again in another language. The board picker is
 * filled from m_categories, by loadCategories() when the answer arrives and by retext() when the
 * language changes.
 */
#include "app/community/screens/native_community_compose.h"

#include "app/community/community_api.h"
#include "app/community/community_topic_list.h"
#include "app/community/native_community_board_label.h"
#include "app/community/native_community_client.h"
#include "app/community/screens/require_native_community_login.h"
#include "app/core/logging/app_log.h"
#include "app/core/network/json_payload.h"
#include "app/core/network/response_fields.h"
#include "app/design_system/busy_button.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "toolkit/detached_task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QVBoxLayout>

namespace veltora {

namespace {

namespace field = community_api::field;

constexpr int kColumnMaxWidth = 680;

// The text as typed. toPlainText() turns no-break spaces into plain ones; only the document's
// own block and line breaks become newlines here, every other character stays as it is.
QString typedText(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();
    // Each replacement swaps one code unit for one, so the length checked against the limit is
    // that of the document's raw text.
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xfdd0) ||
            c == QChar(0xfdd1)) {
            c = u'\n';
        }
    }
    return text;
}
constexpr int kBodyTextInset = 12;
constexpr char kBodyTooLong[] = "plaza_body_too_long";

QLabel* fieldLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// What a user counts as characters: an emoji, a flag or a letter with its accents is one.
qsizetype characterCount(const QString& text) {
    // Each step moves over one grapheme, and -1 marks the end, so an empty text counts 0. An "e"
    // followed by a combining accent is two code units but counts 1.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (boundaries.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// The characters to take off the end until `text` fits the service's limit, which counts UTF-16
// code units.
qsizetype charactersOver(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return 0;
    }
    // Walks back from the end by whole graphemes until the boundary is within the limit. With a
    // limit of 5 and "abcd" plus a two-unit emoji, the size is 6 and one step leads from 6 to 4,
    // so the answer is 1. Plain subtraction would count code units, which is not what the user
    // sees or deletes.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    boundaries.toEnd();
    qsizetype over = 0;
    while (boundaries.position() > limit && boundaries.toPreviousBoundary() != -1) {
        ++over;
    }
    return over;
}

QLabel* counter(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight);
    return label;
}

// After sendToBoard() ends, either `sent` is true or `failure` holds a text key, not both: `sent`
// is set only once the awaited post has returned.
struct SendOutcome {
    bool sent{false};
    std::optional<QString> failure;
};

// Not the page's own coroutine: it outlives a page closed while it sends.
QCoro::Task<SendOutcome> sendToBoard(NativeCommunityCompose::Mode mode, NativeCommunityCompose::Target target,
                                     QPointer<NativeCommunityClient> client, QString title,
                                     std::optional<QString> board, QString message) {
    using Mode = NativeCommunityCompose::Mode;

    bool sent = false;
    std::optional<QString> failure;
    try {
        // The QPointer reads null if the client was never given or has been destroyed since.
        // Throwing leads to the catch below, so this ends in the same error as a failed request.
        if (!client) {
            throw std::runtime_error("no community client");
        }
        if (mode == Mode::Report) {
            // Dereferencing targetId holds because Mode::Report is chosen only when that id is
            // present. A report skips the session and profile check that the other two modes go
            // through.
            JsonPayload report{
                {QString::fromLatin1(field::kTargetKind), target.targetKind},
                {QString::fromLatin1(field::kTargetId), *target.targetId},
                {QString::fromLatin1(field::kReasonCode), QString::fromLatin1(community_api::kReasonOther)},
                {QString::fromLatin1(field::kDetails), message.trimmed()},
            };
            auto posting = client->post(QString::fromLatin1(community_api::kReportsPath), std::move(report));
            co_await std::move(posting);
            sent = true;
        } else {
            // Topics and replies need a profile in the session. Asking first gives its absence an
            // error of its own instead of the general one from the catch, and nothing is posted in
            // that case.
            auto checking =
                client->get(QString::fromLatin1(community_api::kSessionPath), CommunityAuth::Authenticated);
            const QJsonObject session = co_await std::move(checking);
            const QJsonValue profile = session.value(QLatin1String(field::kProfile));
            if (profile.isUndefined() || profile.isNull()) {
                failure = QStringLiteral("plaza_character_required");
            } else if (client) {
                // The client is tested again before this point because it can be destroyed while
                // the session request is awaited.
                JsonPayload body;
                QString path;
                if (mode == Mode::NewTopic) {
                    path = QString::fromLatin1(community_api::kTopicsPath);
                    // submit() turns away a new topic without a board, so the optional has a value
                    // here. In the other modes it is empty and must not be read.
                    body.append(QString::fromLatin1(field::kCategoryKey), *board);
                    body.append(QString::fromLatin1(field::kTitle), title);
                    body.append(QString::fromLatin1(field::kBody), message.trimmed());
                    body.append(QString::fromLatin1(field::kTags), QJsonArray());
                } else {
                    path = QLatin1String(community_api::kTopicPathPrefix) +
                           encodeCommunityPathSegment(*target.replyTopicId) +
                           QLatin1String(community_api::kRepliesSuffix);
                    body.append(QString::fromLatin1(field::kBody), message.trimmed());
                }
                body.append(QString::fromLatin1(field::kAttachmentIds), QJsonArray());
                auto posting = client->post(path, std::move(body));
                co_await std::move(posting);
                sent = true;
            } else {
                throw std::runtime_error("the community client was closed");
            }
        }
    } catch (const std::exception& error) {
        // The board's codes are not told apart on this page.
        qCInfo(lcCommunity) << "sending to the board failed:" << error.what();
        // Whatever was thrown, the page gets this one key; the cause itself goes only to the log.
        failure = QStringLiteral("account_service_unavailable");
    }
    co_return SendOutcome{sent, failure};
}

}  // namespace

// If both ids were given, targetId would win and the page would be a report. m_target is declared
// before m_mode and so is initialised first; the mode therefore has to read m_target, since the
// parameter has already been moved from.
NativeCommunityCompose::NativeCommunityCompose(CommunityScreenServices services,
                                               NativeCommunityClient* client, Target target, QWidget* parent)
    : CommunityPage(std::move(services), parent)
    , m_client(client)
    , m_target(std::move(target))
    , m_mode(m_target.targetId       ? Mode::Report
             : m_target.replyTopicId ? Mode::Reply
                                     : Mode::NewTopic) {
    setObjectName("nativeCommunityCompose");
    // An empty kind counts as a topic. Only a report sends this value.
    if (m_target.targetKind.isEmpty()) {
        m_target.targetKind = QString::fromLatin1(community_api::kTargetKindTopic);
    }

    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(body);
    content->setMaximumWidth(kColumnMaxWidth);
    // The factors 1, 100, 1 give the column nearly all the width until it reaches its maximum of
    // 680; beyond that the two sides share the rest. A page 1000 wide leaves about 160 on each
    // side.
    centring->addStretch(1);
    centring->addWidget(content, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 12, 28, 28);
    column->setSpacing(8);

    if (m_mode == Mode::NewTopic) {
        m_boardLabel = fieldLabel("composeBoardLabel", content);
        column->addWidget(m_boardLabel);
        m_board = new QComboBox(content);
        m_board->setObjectName("composeBoard");
        m_board->setMinimumHeight(40);
        // On this desktop a reader names a menu by its label and reads its value as the name.
        m_boardLabel->setBuddy(m_board);
        column->addWidget(m_board);
        column->addSpacing(8);

        m_titleLabel = fieldLabel("composeTitleLabel", content);
        column->addWidget(m_titleLabel);
        m_title = new QLineEdit(content);
        m_title->setObjectName("composeTitle");
        // The field itself refuses text past the limit, so the title needs no check in submit()
        // and its counter has no error colour. The message has no such stop and is checked there.
        m_title->setMaxLength(kTitleMaxLength);
        m_title->setMinimumHeight(40);
        m_titleLabel->setBuddy(m_title);
        column->addWidget(m_title);
        m_titleCounter = counter("composeTitleCounter", content);
        column->addWidget(m_titleCounter);
        connect(m_title, &QLineEdit::textChanged, this, &NativeCommunityCompose::updateCounters);
    }

    m_bodyLabel = fieldLabel("composeBodyLabel", content);
    column->addWidget(m_bodyLabel);
    m_body = new QPlainTextEdit(content);
    m_body->setObjectName("composeBody");
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // editor.
    m_body->setTabChangesFocus(true);
    // The message starts where the title's text does.
    m_body->document()->setDocumentMargin(kBodyTextInset);
    m_bodyLabel->setBuddy(m_body);
    column->addWidget(m_body);
    m_bodyCounter = counter("composeBodyCounter", content);
    column->addWidget(m_bodyCounter);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        updateCounters();
        fitBodyHeight();
    });

    m_error = new WrappingLabel(content);
    m_error->setObjectName("composeError");
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    markErrorLine(m_error);
    column->addWidget(m_error);

    m_publish = new BusyButton(content);
    m_publish->setObjectName("composePublish");
    setButtonStyle(m_publish, ButtonStyle::Filled);
    connect(m_publish, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(submit(), lcCommunity, "sending to the board"); });
    column->addSpacing(4);
    column->addWidget(m_publish);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("composeScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    buildFrame(scroll);

    // No edit has fired textChanged yet, so the counters and the editor's height get their first
    // values here.
    updateCounters();
    fitBodyHeight();
    // Only a new topic has a picker to fill; the other modes ask for no boards.
    if (m_mode == Mode::NewTopic) {
        toolkit::runDetached(loadCategories(), lcCommunity, "loading the boards");
    }
}

NativeCommunityCompose::~NativeCommunityCompose() = default;

void NativeCommunityCompose::retext() {
    const char* titleKey = m_mode == Mode::Report     ? "plaza_report"
                           : m_mode == Mode::NewTopic ? "plaza_new_topic"
                                                      : "plaza_reply";
    m_titleBar->setTitle(text(titleKey));
    // The board and title widgets are created together, so this one test covers them all.
    if (m_board) {
        m_boardLabel->setText(text("plaza_all"));
        m_board->setAccessibleName(m_boardLabel->text());
        m_board->setPlaceholderText(m_boardLabel->text());
        // Board names depend on the language, so the entries are built anew from m_categories.
        fillBoards();
        m_titleLabel->setText(text("plaza_title"));
        m_title->setAccessibleName(m_titleLabel->text());
    }
    // A report's page says what it does: its reason, sent with Report.
    const bool reporting = m_mode == Mode::Report;
    m_bodyLabel->setText(text(reporting ? "plaza_report_reason" : "plaza_body"));
    m_body->setAccessibleName(m_bodyLabel->text());
    const QString action = text(reporting ? "plaza_report" : "plaza_publish");
    m_publish->setLabel(action);
    m_publish->setAccessibleName(action);
    // Setting the same key again looks its text up in the new language. With no error the line
    // stays hidden.
    setError(m_errorKey);
}

std::optional<QString> NativeCommunityCompose::categoryKey() const {
    // No picker and nothing chosen both give no value, so callers need not tell the modes apart.
    if (!m_board || m_board->currentIndex() < 0) {
        return std::nullopt;
    }
    return m_board->currentData().toString();
}

void NativeCommunityCompose::fillBoards() {
    if (!m_board) {
        return;
    }
    // The choice must be read before clear() drops it. It is kept as a key, not an index, because
    // a reloaded list may hold other boards or another order.
    const std::optional<QString> chosen = categoryKey();
    const AppLocale current = locale();
    // Clearing and refilling would otherwise send index changes to listeners for a choice the user
    // never made.
    const QSignalBlocker quiet(m_board);
    m_board->clear();
    for (const QJsonObject& category : std::as_const(m_categories)) {
        const QString key = response_fields::textForm(category.value(QLatin1String(field::kCategoryKey)));
        m_board->addItem(nativeCommunityBoardLabel(key, current), key);
    }
    // findData() gives -1 for a board that is gone, which leaves nothing selected. Setting -1
    // outright when nothing was chosen keeps the picker from resting on the first board, so the
    // user still has to choose.
    m_board->setCurrentIndex(chosen ? m_board->findData(*chosen) : -1);
}

void NativeCommunityCompose::updateCounters() {
    if (m_title) {
        m_titleCounter->setText(
            QStringLiteral("%1 / %2").arg(characterCount(m_title->text())).arg(kTitleMaxLength));
    }
    const QString message = typedText(*m_body);
    // The limit counts code units while the counter shows graphemes. With 12000 emoji of two units
    // each, the size is 24000 and over the limit, the counter reads "12000 / 20000" in the error
    // colour, and charactersOver() gives 2000.
    const bool over = message.size() > kBodyMaxLength;
    m_bodyCounter->setText(QStringLiteral("%1 / %2").arg(characterCount(message)).arg(kBodyMaxLength));
    // Over the limit the counter turns to the error colour and Publish says how much to cut; the
    // text stays as it was pasted, so nothing is lost. The message follows each edit.
    if (m_errorKey == QLatin1String(kBodyTooLong)) {
        // Only the too-long error is renewed or cleared by typing. Any other error stays until
        // something sets a new one or a send begins.
        setError(over ? m_errorKey : std::nullopt);
    }
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QColor color = over ? theme.error : theme.onSurfaceVariant;
    m_bodyCounter->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
    if (m_titleCounter) {
        m_titleCounter->setStyleSheet(
            QStringLiteral("QLabel { color: %1; }").arg(theme.onSurfaceVariant.name(QColor::HexArgb)));
    }
}

void NativeCommunityCompose::fitBodyHeight() {
    const QFontMetrics metrics(m_body->font());
    // For a plain text document the layout gives its height in lines, not pixels, so it can be
    // clamped to 6 to 14 lines directly. Nine lines with a spacing of 20 make 180; a frame of 1
    // and the inset of 12 on both sides add 2 + 24, giving 206 before the widget's margins. Longer
    // text scrolls.
    const int lines = std::clamp(int(m_body->document()->size().height()), kBodyMinLines, kBodyMaxLines);
    const QMargins margins = m_body->contentsMargins();
    const int frame = 2 * m_body->frameWidth() + int(2 * m_body->document()->documentMargin());
    m_body->setFixedHeight(lines * metrics.lineSpacing() + frame + margins.top() + margins.bottom());
}

void NativeCommunityCompose::setBusy(bool busy) {
    // The flag is what submit() tests, since it is public and can be called without the button.
    // Disabling the button only stops clicks.
    m_busy = busy;
    m_publish->setBusy(busy);
    m_publish->setEnabled(!busy);
    if (m_board) {
        m_board->setEnabled(!busy);
    }
}

void NativeCommunityCompose::setError(std::optional<QString> key) {
    m_errorKey = std::move(key);
    m_error->setVisible(m_errorKey.has_value());
    // The temporary byte array lives until the end of this statement, so the pointer holds while
    // text() runs, but must not be kept in a variable.
    QString shown = m_errorKey ? text(m_errorKey->toLatin1().constData()) : QString();
    if (m_errorKey == QLatin1String(kBodyTooLong)) {
        // The number is worked out from the message as it stands now, so this error must be set
        // again after an edit to stay right.
        shown = shown.arg(charactersOver(typedText(*m_body), kBodyMaxLength));
    }
    m_error->setText(shown);
}

toolkit::ObjectTask<void> NativeCommunityCompose::loadCategories() {
    // Boards are gathered in a local list, so an answer that fails part way leaves m_categories
    // and the picker as they were.
    QList<QJsonObject> open;
    bool failed = false;
    try {
        if (!m_client) {
            throw std::runtime_error("no community client");
        }
        auto asking =
            m_client->get(QString::fromLatin1(community_api::kCategoriesPath), CommunityAuth::Anonymous);
        const QJsonObject answer = co_await std::move(asking);
        // Entries that are not objects, and boards whose flag does not let players open topics,
        // are passed over. A missing list gives an empty array and so an empty picker, not an
        // error.
        for (const QJsonValue& entry : answer.value(QLatin1String(field::kCategories)).toArray()) {
            if (entry.isObject() &&
                isCommunityFlagSet(entry.toObject().value(QLatin1String(field::kAllowPlayerTopics)))) {
                open.append(entry.toObject());
            }
        }
    } catch (const std::exception& error) {
        qCInfo(lcCommunity) << "the boards failed to load:" << error.what();
        failed = true;
    }
    if (failed) {
        setError(QStringLiteral("account_service_unavailable"));
    } else {
        m_categories = std::move(open);
        fillBoards();
    }
    // Sent after success and failure alike, once the picker or the error is in place.
    emit categoriesSettled();
}

toolkit::ObjectTask<void> NativeCommunityCompose::submit() {
    if (m_busy) {
        co_return;
    }
    const QString message = typedText(*m_body);
    // A message of nothing but white space is ignored without an error.
    if (message.trimmed().isEmpty()) {
        co_return;
    }
    if (message.size() > kBodyMaxLength) {
        setError(QString::fromLatin1(kBodyTooLong));
        emit submitSettled();
        co_return;
    }
    // Replies and reports have no title field, so the title stays empty there, and the next check
    // applies to new topics alone.
    const QString title = m_title ? m_title->text().trimmed() : QString();
    const std::optional<QString> board = categoryKey();
    if (m_mode == Mode::NewTopic && (!board || title.isEmpty())) {
        // Says what is missing, the board first as the page asks for it first.
        setError(QString::fromLatin1(!board ? "plaza_choose_category" : "plaza_title_required"));
        emit submitSettled();
        co_return;
    }
    // The login comes after the checks, so nobody is asked to sign in for a form that could not be
    // sent. The message, title and board were read before it and are what gets sent.
    auto gate = requireNativeCommunityLogin(this, m_services);
    const bool signedIn = co_await std::move(gate);
    if (!signedIn) {
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    // A post under way goes on when the page is closed: it runs in a task of its own, which only
    // reads these copies, never the page.
    auto sending = sendToBoard(m_mode, m_target, m_client, title, board, message);
    const SendOutcome outcome = co_await std::move(sending);
    const bool sent = outcome.sent;
    const std::optional<QString> failure = outcome.failure;
    if (sent) {
        // The value given to close() marks a finished send. The topic page waits for it and does
        // nothing further when the page closes without one.
        setBusy(false);
        PageNavigator::close(this, true);
        co_return;
    }
    // The fields are left alone and the button comes back, so the same text can be sent again.
    setError(failure);
    setBusy(false);
    emit submitSettled();
}

}  // namespace veltora
