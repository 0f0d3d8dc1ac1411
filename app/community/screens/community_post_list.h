#pragma once

#include "app/community/community_topic.h"
#include "app/localization/app_locale.h"

#include <QList>
#include <QSize>
#include <QTextEdit>

namespace veltora {

class CommunityImageLoader;

// The posts of a topic as one read-only document: each post a run of blocks (its author line, its
// body as plain text, its images) drawn on a card. One document lays the whole topic out in one pass, and a
// reader can select across posts. An image appears once it has loaded; one that fails takes no space.
// With the keyboard focus it wears the focus ring around the whole document, as fields do.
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
    // What post `index` shows as text: the author line, a line break, then the body.
    QString postText(int index) const;
    // The images post `index` shows, at their logical size.
    QList<QSize> shownImages(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuild();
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
    bool m_rebuildQueued{false};
};

}  // namespace veltora
