#include "app/community/screens/community_post_list.h"

#include "app/community/native_content_label.h"
#include "app/community/screens/community_image_loader.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>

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
constexpr int kRingBand = 4;

QString imageName(const QUrl& url) {
    return QStringLiteral("community-image:") + url.toString(QUrl::FullyEncoded);
}

}  // namespace

CommunityPostList::CommunityPostList(CommunityImageLoader* images, QWidget* parent)
    : QTextEdit(parent), m_images(images) {
    setObjectName("communityPostList");
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void CommunityPostList::rebuild() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const int scrolled = verticalScrollBar()->value();
    // Filled apart from the view and handed over whole: a document filled in place would be laid
    // out again at every insertion.
    auto* doc = new QTextDocument(this);
    doc->setDefaultFont(font());
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    QTextFrameFormat room = doc->rootFrame()->frameFormat();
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
    head.setLeftMargin(kCardPadding);
    head.setRightMargin(kCardPadding);
    QTextBlockFormat paragraph = head;
    paragraph.setTopMargin(6);

    const QString seed = nativeContentLabel(m_locale, NativeContentKey::Seed);
    const qreal ratio = devicePixelRatioF();
    QTextCursor cursor(doc);
    for (const CommunityPost& post : std::as_const(m_posts)) {
        // Margins between blocks collapse to the larger one: this one spans the card above's
        // bottom padding, the gap and this card's top padding.
        QTextBlockFormat first = head;
        first.setTopMargin(m_spans.isEmpty() ? 0 : 2 * kCardPadding + kCardGap);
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
        cursor.insertText(post.body, body);
        for (const QUrl& url : post.images) {
            if (!m_images || m_images->state(url) != CommunityImageLoader::State::Loaded) {
                continue;
            }
            const QImage image = m_images->image(url);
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
    verticalScrollBar()->setValue(scrolled);
    viewport()->update();
}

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
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString CommunityPostList::postText(int index) const {
    if (index < 0 || index >= m_spans.size()) {
        return {};
    }
    QStringList lines;
    for (int number = m_spans[index].first; number <= m_spans[index].last; ++number) {
        QString line = document()->findBlockByNumber(number).text();
        line.remove(QChar::ObjectReplacementCharacter);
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
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, -verticalScrollBar()->value());
        const qreal radius = theme.cardRadius * 0.7;
        const QRectF visible = QRectF(viewport()->rect()).translated(0, verticalScrollBar()->value());
        for (const Span& span : std::as_const(m_spans)) {
            const QRectF box = cardRect(span).adjusted(0.5, 0.5, -0.5, -0.5);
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
        scheduleRebuild();
    }
    const bool handled = QTextEdit::event(event);
    // The ring lies in the edge around the view, which only this widget paints.
    if (event->type() == QEvent::Paint && hasFocus()) {
        const VeltoraTheme& theme = currentVeltoraTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.focusRing, kRingWidth));
        const qreal inset = kRingWidth / 2.0;
        const qreal radius = theme.cardRadius * 0.7;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
    return handled;
}

void CommunityPostList::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    update();
}

void CommunityPostList::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    update();
}

}  // namespace veltora
