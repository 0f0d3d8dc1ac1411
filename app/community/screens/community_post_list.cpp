/*
 * Lays a topic out as one text document and paints a card behind each post's blocks. rebuild() is
 * the centre: it fills a new document from m_posts, m_whole and m_locale and records each post's
 * blocks in m_spans, which painting, the text and image queries and the jumps then read. Spans are
 * valid only for the document of the same rebuild. New posts, a new locale and an opened post
 * rebuild at once; loaded images and palette changes go through a queued rebuild. Mouse and
 * keyboard both open a shortened post through followLink.
 */
#include "app/community/screens/community_post_list.h"

#include "app/community/native_content_label.h"
#include "app/community/screens/community_image_loader.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>

#include <utility>

namespace veltora {

namespace {

constexpr int kAuthorPixels = 12;
constexpr int kBodyPixels = 14;
constexpr int kCardPadding = 14;
constexpr int kCardGap = 12;
// Images are shown no wider than a reading column.
constexpr int kImageMaxWidth = 640;
// The focus ring, drawn in a band around the document that leaves a gap before the cards.
constexpr int kRingWidth = 2;
// The ring takes the outer 2 of these 4 pixels, which leaves a gap of 2.
constexpr int kRingBand = 4;

// rebuild() writes links as this scheme and a post index, such as "community-post:3"; followLink
// takes them apart again.
constexpr char kWholePostScheme[] = "community-post";

// The resource and the picture that refers to it must have the same name, so both take it from
// here.
QString imageName(const QUrl& url) {
    return QStringLiteral("community-image:") + url.toString(QUrl::FullyEncoded);
}

// Where a shortened body ends: after the last line or character a card lays out, at a word's end
// when one lies near, and never inside a character. The whole body when it is short enough.
qsizetype shortenedLength(const QString& body) {
    qsizetype end = std::min(body.size(), CommunityPostList::kShortenedCharacters);
    qsizetype lineBreak = -1;
    // Looks for the 30th line break. With fewer, lineBreak ends at -1 and only the character limit
    // counts. In a body of 40 lines, each of 9 characters and a break, the 30th break is at index
    // 299, so the cut falls there and leaves the break out.
    for (int line = 0; line < CommunityPostList::kShortenedLines; ++line) {
        lineBreak = body.indexOf(QLatin1Char('\n'), lineBreak + 1);
        if (lineBreak < 0) {
            break;
        }
    }
    if (lineBreak >= 0) {
        end = std::min(end, lineBreak);
    }
    if (end >= body.size()) {
        return body.size();
    }
    // The boundaries of only the text around the cut: a finder reads all of what it is given.
    const QString around = body.left(end + 32);
    // A word boundary is taken only within the last fifth before the cut: for a cut at 2000 it
    // must lie beyond 1600. Text without such a boundary, for instance one very long word, is cut
    // between characters below.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, around);
    words.setPosition(end);
    const qsizetype word = words.isAtBoundary() ? end : words.toPreviousBoundary();
    if (word > end * 4 / 5) {
        return word;
    }
    // A grapheme can take several QChars, such as an emoji's surrogate pair, so the cut moves back
    // to where one begins.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around);
    graphemes.setPosition(end);
    return graphemes.isAtBoundary() ? end : std::max<qsizetype>(0, graphemes.toPreviousBoundary());
}

}  // namespace

CommunityPostList::CommunityPostList(CommunityImageLoader* images, QWidget* parent)
    : QTextEdit(parent), m_images(images) {
    setObjectName("communityPostList");
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without tracking, moves arrive only while a button is held, and the pointer would not change
    // over a link.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards are painted under the text; the page's backdrop shows around them.
    viewport()->setAutoFillBackground(false);
    // No field frame from the app's rules for text boxes: the posts are a page, not an input. The
    // edge is kept, unseen, for the focus ring to be drawn in.
    setStyleSheet(
        QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: %1px solid transparent;"
                       " padding: 0; }")
            .arg(kRingBand));
    if (m_images) {
        connect(m_images, &CommunityImageLoader::ready, this, &CommunityPostList::scheduleRebuild);
    }
}

void CommunityPostList::setPosts(QList<CommunityPost> posts, const AppLocale& locale) {
    m_posts = std::move(posts);
    // The indices in m_whole refer to the old list; kept, they would open unrelated posts in the
    // new one.
    m_whole.clear();
    m_locale = locale;
    setAccessibleName(AppStrings::text(locale, QStringLiteral("plaza_posts")));
    if (m_images) {
        for (const CommunityPost& post : std::as_const(m_posts)) {
            for (const QUrl& url : post.images) {
                m_images->request(url);
            }
        }
    }
    rebuild();
}

void CommunityPostList::setLocale(const AppLocale& locale) {
    setAccessibleName(AppStrings::text(locale, QStringLiteral("plaza_posts")));
    // The same locale gives the same texts, so the layout and the reader's selection are left
    // alone.
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    rebuild();
}

void CommunityPostList::scheduleRebuild() {
    // Images that arrive together cost one layout.
    if (m_rebuildQueued) {
        return;
    }
    m_rebuildQueued = true;
    // The timer fires once control is back in the event loop. With this as its context, the call
    // is dropped if the list is destroyed first. The flag is cleared before rebuild(), so a
    // request made during it is queued anew.
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void CommunityPostList::rebuild() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    // Kept because the new document does not carry over the scroll position. The text cursor is
    // not carried over either, which is why showWholePost sets its own after rebuilding.
    const int scrolled = verticalScrollBar()->value();
    // Filled apart from the view and handed over whole: a document filled in place would be laid
    // out again at every insertion.
    auto* doc = new QTextDocument(this);
    doc->setDefaultFont(font());
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    QTextFrameFormat room = doc->rootFrame()->frameFormat();
    // The extra pixel leaves room for the border: the first text starts at 15, so its card starts
    // at 1 rather than at the document's very edge.
    room.setTopMargin(kCardPadding + 1);
    room.setBottomMargin(kCardPadding + 1);
    doc->rootFrame()->setFrameFormat(room);
    m_spans.clear();

    QTextCharFormat author;
    author.setProperty(QTextFormat::FontPixelSize, kAuthorPixels);
    author.setFontWeight(QFont::DemiBold);
    author.setForeground(theme.onSurfaceVariant);
    QTextCharFormat body;
    body.setProperty(QTextFormat::FontPixelSize, kBodyPixels);
    body.setForeground(theme.onSurface);
    QTextBlockFormat head;
    // Cards span the full text width, so these side margins are what keeps the text off a card's
    // edges.
    head.setLeftMargin(kCardPadding);
    head.setRightMargin(kCardPadding);
    QTextBlockFormat paragraph = head;
    paragraph.setTopMargin(6);

    const QString seed = nativeContentLabel(m_locale, NativeContentKey::Seed);
    const QString more = AppStrings::text(m_locale, QStringLiteral("plaza_more"));
    const qreal ratio = devicePixelRatioF();
    QTextCursor cursor(doc);
    for (const CommunityPost& post : std::as_const(m_posts)) {
        // Margins between blocks collapse to the larger one: this one spans the card above's
        // bottom padding, the gap and this card's top padding.
        QTextBlockFormat first = head;
        first.setTopMargin(m_spans.isEmpty() ? 0 : 2 * kCardPadding + kCardGap);
        // A new document already holds one empty block. The first post uses it; inserting another
        // would leave a blank line on top.
        if (m_spans.isEmpty()) {
            cursor.setBlockFormat(first);
        } else {
            cursor.insertBlock(first);
        }
        Span span;
        span.first = cursor.blockNumber();
        cursor.insertText(
            post.seedContent ? post.displayName + QStringLiteral(" · ") + seed : post.displayName, author);
        cursor.insertBlock(paragraph, body);
        // Text is inserted as text: nothing of it is read as markup.
        const int index = int(m_spans.size());
        // This post's span is not appended yet, so the number of spans equals the post's index.
        const qsizetype shown = m_whole.contains(index) ? post.body.size() : shortenedLength(post.body);
        // Line feeds in the body start new blocks, so a post takes an unknown number of them; its
        // last block is read from the cursor at the end.
        if (shown == post.body.size()) {
            cursor.insertText(post.body, body);
        } else {
            cursor.insertText(post.body.left(shown) + QChar(0x2026), body);
            QTextCharFormat link = body;
            link.setAnchor(true);
            link.setAnchorHref(QStringLiteral("%1:%2").arg(QLatin1String(kWholePostScheme)).arg(index));
            link.setForeground(theme.primary);
            link.setFontUnderline(true);
            cursor.insertBlock(paragraph, body);
            cursor.insertText(more, link);
            // Without this, what is inserted next could take over the link's format.
            cursor.setCharFormat(body);
        }
        for (const QUrl& url : post.images) {
            // A picture not loaded yet is left out; the loader's ready signal queues a rebuild
            // that finds it.
            if (!m_images || m_images->state(url) != CommunityImageLoader::State::Loaded) {
                continue;
            }
            const QImage image = m_images->image(url);
            // Pixels become logical size first: 2000 by 1000 at ratio 2 is 1000 by 500, which is
            // then limited to 640 by 320. The resource keeps the full image, only the shown size
            // shrinks.
            QSizeF size = QSizeF(image.size()) / ratio;
            if (size.width() > kImageMaxWidth) {
                size = size * (kImageMaxWidth / size.width());
            }
            doc->addResource(QTextDocument::ImageResource, QUrl(imageName(url)), image);
            QTextImageFormat picture;
            picture.setName(imageName(url));
            picture.setWidth(size.width());
            picture.setHeight(size.height());
            cursor.insertBlock(paragraph);
            cursor.insertImage(picture);
        }
        QTextBlockFormat closing;
        closing.setBottomMargin(kCardPadding);
        // Merged rather than set, so the last block, be it text, link or picture, keeps its side
        // and top margins.
        cursor.mergeBlockFormat(closing);
        span.last = cursor.blockNumber();
        m_spans.append(span);
    }
    // The view frees the document it made itself; the ones made here are freed here.
    QTextDocument* previous = document();
    const bool ours = previous && previous->parent() == this;
    setDocument(doc);
    if (ours) {
        previous->deleteLater();
    }
    // The scroll bar limits the value to its new range, so a shorter document ends up at its
    // bottom.
    verticalScrollBar()->setValue(scrolled);
    viewport()->update();
}

// An index out of range gives false, and showWholePost relies on this as its own range check.
bool CommunityPostList::isShortened(int index) const {
    return index >= 0 && index < m_posts.size() && !m_whole.contains(index) &&
           shortenedLength(m_posts[index].body) < m_posts[index].body.size();
}

void CommunityPostList::showWholePost(int index) {
    if (!isShortened(index)) {
        return;
    }
    m_whole.insert(index);
    rebuild();
    // The reader goes on where the post's link was: at the rest of its text.
    QTextCursor at(document());
    // The block after the author line is where the body starts. If that is position 10 and the
    // body was cut at 1994, the cursor goes to 2004, the first character that was hidden.
    at.setPosition(document()->findBlockByNumber(m_spans[index].first + 1).position() +
                   int(shortenedLength(m_posts[index].body)));
    setTextCursor(at);
}

// Gives the card in document coordinates. Text from 15 to 95 gets a card from 1 to 109; the next
// text starts 40 further down, at 135, and its card at 121, which leaves the gap of 12.
QRectF CommunityPostList::cardRect(const Span& span) const {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QRectF top = layout->blockBoundingRect(document()->findBlockByNumber(span.first));
    const QRectF bottom = layout->blockBoundingRect(document()->findBlockByNumber(span.last));
    // The rects are the text's own; the padding lies in the blocks' margins around them.
    return QRectF(QPointF(0, top.top() - kCardPadding),
                  QPointF(document()->textWidth(), bottom.bottom() + kCardPadding));
}

void CommunityPostList::showLastPost() {
    if (m_spans.isEmpty()) {
        return;
    }
    QTextCursor cursor(document()->findBlockByNumber(m_spans.last().first));
    setTextCursor(cursor);
    // Set after the cursor, so the end of the document decides where the view stands.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Reads the document as shown, so a shortened post gives its beginning, the ellipsis and the
// link's text.
QString CommunityPostList::postText(int index) const {
    if (index < 0 || index >= m_spans.size()) {
        return {};
    }
    QStringList lines;
    for (int number = m_spans[index].first; number <= m_spans[index].last; ++number) {
        QString line = document()->findBlockByNumber(number).text();
        line.remove(QChar::ObjectReplacementCharacter);
        // A picture's block is empty once its placeholder character is removed, and is skipped.
        // The author line and the first body block stay even when empty, so a post without text
        // still gives two lines. Blank lines further down in a body are skipped too.
        if (!line.isEmpty() || number <= m_spans[index].first + 1) {
            lines.append(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QList<QSize> CommunityPostList::shownImages(int index) const {
    QList<QSize> sizes;
    if (index < 0 || index >= m_spans.size()) {
        return sizes;
    }
    for (int number = m_spans[index].first; number <= m_spans[index].last; ++number) {
        const QTextBlock block = document()->findBlockByNumber(number);
        // Each picture is a fragment whose format holds the logical size rebuild() gave it, so
        // pictures still loading are not listed.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                sizes.append(QSizeF(image.width(), image.height()).toSize());
            }
        }
    }
    return sizes;
}

void CommunityPostList::paintEvent(QPaintEvent* event) {
    {
        const VeltoraTheme& theme = currentVeltoraTheme();
        // This painter must end before the base class opens its own on the same viewport, hence
        // the inner scope.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, -verticalScrollBar()->value());
        const qreal radius = theme.cardRadius * 0.7;
        const QRectF visible = QRectF(viewport()->rect()).translated(0, verticalScrollBar()->value());
        for (const Span& span : std::as_const(m_spans)) {
            const QRectF box = cardRect(span).adjusted(0.5, 0.5, -0.5, -0.5);
            // Spans run from top to bottom, so the first card below the view ends the search;
            // cards above it are merely skipped.
            if (box.top() > visible.bottom()) {
                break;
            }
            if (!box.intersects(visible)) {
                continue;
            }
            QPainterPath shape;
            shape.addRoundedRect(box, radius, radius);
            painter.fillPath(shape, theme.cardFill);
            painter.setPen(QPen(theme.cardBorder, theme.cardBorderWidth));
            painter.drawPath(shape);
        }
    }
    QTextEdit::paintEvent(event);
}

bool CommunityPostList::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The text colours are stored in the document's formats, so a repaint alone would keep the
        // old ones.
        scheduleRebuild();
    }
    const bool handled = QTextEdit::event(event);
    // The ring lies in the edge around the view, which only this widget paints.
    if (event->type() == QEvent::Paint && hasFocus()) {
        const VeltoraTheme& theme = currentVeltoraTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.focusRing, kRingWidth));
        // A pen is centred on its line: 1 pixel in, a ring 2 wide covers exactly the outer 2
        // pixels.
        const qreal inset = kRingWidth / 2.0;
        const qreal radius = theme.cardRadius * 0.7;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
    return handled;
}

void CommunityPostList::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // Repaints the widget itself, since the ring lies outside the viewport.
    update();
}

void CommunityPostList::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    update();
}

// For "community-post:3" the scheme is compared and the path "3" becomes the index. The result
// tells keyPressEvent whether the key was used; it is also true for a post that is already whole,
// which showWholePost ignores.
bool CommunityPostList::followLink(const QString& href) {
    const QUrl link(href);
    bool ok = false;
    const int index = link.path().toInt(&ok);
    if (link.scheme() != QLatin1String(kWholePostScheme) || !ok) {
        return false;
    }
    showWholePost(index);
    return true;
}

bool CommunityPostList::focusNextPrevChild(bool next) {
    if (!hasFocus()) {
        return QTextEdit::focusNextPrevChild(next);
    }
    // The next link after the selection (or the one before it), as a browser moves between links.
    const QTextCursor current = textCursor();
    // Starting at the selection's far edge steps over the link selected now. With a link selected
    // from 40 to 49, Tab looks for one starting at 49 or later, Shift+Tab for one ending at 40 or
    // earlier.
    const int from = next ? current.selectionEnd() : current.selectionStart();
    QTextCursor found;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && found.isNull();
         block = next ? block.next() : block.previous()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor()) {
                continue;
            }
            const int start = fragment.position();
            const int end = start + fragment.length();
            if ((next && start >= from) || (!next && end <= from)) {
                found = QTextCursor(document());
                found.setPosition(start);
                found.setPosition(end, QTextCursor::KeepAnchor);
                // Fragments are visited front to back in both directions. Forward, the first match
                // is the nearest; backward, later matches replace earlier ones, so the block's
                // last fitting link wins.
                if (next) {
                    break;
                }
            }
        }
    }
    if (!found.isNull()) {
        setTextCursor(found);
        ensureCursorVisible();
        return true;
    }
    // With no link left that way, the highlight is removed before the focus moves on.
    QTextCursor plain = current;
    plain.clearSelection();
    setTextCursor(plain);
    return QTextEdit::focusNextPrevChild(next);
}

void CommunityPostList::keyPressEvent(QKeyEvent* event) {
    const QTextCursor current = textCursor();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        current.hasSelection()) {
        QTextCursor inside(document());
        // A cursor's format is that of the character before it, so one step past the start reads
        // the first selected character.
        inside.setPosition(current.selectionStart() + 1);
        if (inside.charFormat().isAnchor() && followLink(inside.charFormat().anchorHref())) {
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void CommunityPostList::mousePressEvent(QMouseEvent* event) {
    // Another button stores an empty string, which the release handler takes as no link.
    m_pressedLink = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextEdit::mousePressEvent(event);
}

void CommunityPostList::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                          : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(event);
}

void CommunityPostList::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared in one step, so a press counts for a single release.
    const QString pressed = std::exchange(m_pressedLink, QString());
    QTextEdit::mouseReleaseEvent(event);
    // A click counts only if it ends on the link it began on and selected no text, so dragging
    // across a link does not open the post. The base class runs first, so the selection is up to
    // date and the document is not replaced while it handles the event.
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() &&
        anchorAt(event->position().toPoint()) == pressed && !textCursor().hasSelection()) {
        followLink(pressed);
    }
}

}  // namespace veltora
