#pragma once

#include "app/community/community_topic.h"
#include "app/localization/app_locale.h"

#include <QList>
#include <QSet>
#include <QSize>
#include <QTextEdit>

namespace veltora {

class CommunityImageLoader;

// The posts of a topic as one read-only document: each post a run of blocks (its author line, its
// body as plain text, its images) drawn on a card. One document lays the whole topic out in one pass, and a
// reader can select across posts. An image appears once it has loaded; one that fails takes no space.
// With the keyboard focus it wears the focus ring around the whole document, as fields do.
// A long post shows its beginning and a "Load more" link that shows the rest: a topic lays out what
// a reader sees, not the whole of every post a board may hold. Tab moves between the links, as in a
// browser, before it leaves the posts; Return or Space follows one. (A text edit rather than a text
// browser, so that screen readers keep reading the posts as text.)
class CommunityPostList final : public QTextEdit {
    Q_OBJECT
public:
    CommunityPostList(CommunityImageLoader* images, QWidget* parent = nullptr);

    // Shows `posts`; their images are asked for at once (each address once).
    void setPosts(QList<CommunityPost> posts, const AppLocale& locale);
    void setLocale(const AppLocale& locale);
    // Scrolls so the newest post stands in view and puts the reading position on it.
    void showLastPost();

    int postCount() const { return int(m_spans.size()); }
    // What post `index` shows as text: the author line, a line break, then the body (for a long
    // post its beginning, an ellipsis and the link's text on a line of its own).
    QString postText(int index) const;
    // Whether post `index` shows only its beginning.
    bool isShortened(int index) const;
    // Shows the whole of post `index`, as its link does.
    void showWholePost(int index);

    // What a card shows of a post before the reader asks for the rest.
    static constexpr qsizetype kShortenedCharacters = 2000;
    static constexpr int kShortenedLines = 30;
    // The images post `index` shows, at their logical size.
    QList<QSize> shownImages(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    bool followLink(const QString& href);
    void scheduleRebuild();

    CommunityImageLoader* m_images;
    QList<CommunityPost> m_posts;
    AppLocale m_locale;
    // The first and last block of each post.
    struct Span {
        int first{0};
        int last{0};
    };
    QRectF cardRect(const Span& span) const;

    QList<Span> m_spans;
    QSet<int> m_whole;
    QString m_pressedLink;
    bool m_rebuildQueued{false};
};

}  // namespace veltora
