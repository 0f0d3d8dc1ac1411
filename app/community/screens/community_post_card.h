#pragma once

#include "app/community/community_topic.h"
#include "app/localization/app_locale.h"

#include <QFrame>
#include <QList>

class QLabel;

namespace veltora {

class CommunityImageLoader;

// One post of a topic: the author line, the body as selectable plain text and its images. An
// image shows once it has loaded; one that fails never takes space.
class CommunityPostCard final : public QFrame {
    Q_OBJECT
public:
    CommunityPostCard(CommunityPost post, CommunityImageLoader* images, const AppLocale& locale,
                      QWidget* parent = nullptr);

    void setLocale(const AppLocale& locale);
    QLabel* authorLine() const { return m_author; }
    QLabel* body() const { return m_body; }
    // One per https attachment, in order; hidden until its image is in.
    const QList<QLabel*>& imageLabels() const { return m_imageLabels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showImage(const QUrl& url, const QImage& image);
    void restyle();

    CommunityPost m_post;
    QLabel* m_author;
    QLabel* m_body;
    QList<QLabel*> m_imageLabels;
};

}  // namespace veltora
