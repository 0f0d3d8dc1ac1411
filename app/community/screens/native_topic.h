#pragma once

#include "app/community/community_topic.h"
#include "app/community/screens/community_load_stack.h"
#include "app/community/screens/community_page.h"
#include "toolkit/object_task.h"

#include <QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace veltora {

class CommunityImageLoader;
class CommunityPostList;
class NativeCommunityClient;

namespace toolkit {
class HttpTransport;
}

// One topic over the shell: its posts with their images, and reply, report and block. It loads
// once, at its first showing, and again after the user replied, to show the reply in place.
class NativeTopic final : public CommunityPage {
    Q_OBJECT
public:
    using State = CommunityLoadState;
    using BlockAuthor = std::function<QCoro::Task<void>(QString publicCharacterId)>;

    // `client` is the board's community client (none: writing fails like a refused request);
    // `images` the transport images come through (none: no images).
    NativeTopic(CommunityScreenServices services, NativeCommunityClient* client,
                toolkit::HttpTransport* images, BlockAuthor onBlock, QString topicId, QString title,
                QWidget* parent = nullptr);
    ~NativeTopic() override;

    toolkit::ObjectTask<void> reply();
    toolkit::ObjectTask<void> report();
    toolkit::ObjectTask<void> blockAuthor();
    // Shows the topic's posts; a topic page shows one answer in its life.
    void present(CommunityTopic topic);

    State state() const { return m_states->state(); }
    const QString& topicId() const { return m_topicId; }
    const std::optional<CommunityTopic>& topic() const { return m_topic; }
    CommunityPostList* postList() const { return m_postList; }
    CommunityImageLoader* images() const { return m_images; }
    QPushButton* replyButton() const { return m_reply; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* blockButton() const { return m_block; }
    QLabel* failureText() const { return m_failure; }

signals:
    // The request finished and its state is on screen.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void retext() override;

private:
    toolkit::ObjectTask<void> load();
    toolkit::ObjectTask<std::optional<CommunityTopic>> fetch();
    // After a reply was posted: the topic as the board now has it, scrolled to its end.
    toolkit::ObjectTask<void> showNewReply();
    void drawPosts();
    void restyle();
    toolkit::ObjectTask<void> openCompose(bool reporting);

    QPointer<NativeCommunityClient> m_client;
    BlockAuthor m_onBlock;
    QString m_topicId;
    QString m_title;
    std::optional<CommunityTopic> m_topic;
    CommunityImageLoader* m_images{nullptr};

    CommunityLoadStack* m_states{nullptr};
    QLabel* m_failure{nullptr};
    QWidget* m_content{nullptr};
    QPushButton* m_reply{nullptr};
    QPushButton* m_report{nullptr};
    QPushButton* m_block{nullptr};
    CommunityPostList* m_postList{nullptr};
};

}  // namespace veltora
