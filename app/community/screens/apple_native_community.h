#pragma once

#include "app/community/community_topic_list.h"
#include "app/community/screens/community_load_stack.h"
#include "app/community/screens/community_screen_services.h"
#include "app/shell_tab_screen.h"
#include "toolkit/object_task.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace veltora {

class CommunityPagingRow;
class CommunityTopicCard;
class NativeCommunityClient;
class PullToRefreshArea;

namespace toolkit {
class HttpTransport;
}

// The community board, the shell's third tab: search, one page of topics at a time, the topics
// of blocked authors hidden on this computer, and the ways to write (through the sign-in gate).
// Reading is anonymous, through the API client; the community client for writing is made the
// first time a topic or the compose page needs it and closed with the screen.
class AppleNativeCommunity final : public QWidget, public ShellTabScreen {
    Q_OBJECT
public:
    using ListState = CommunityLoadState;

    AppleNativeCommunity(CommunityScreenServices services, AppLocale locale, QWidget* parent = nullptr);
    ~AppleNativeCommunity() override;

    void setShellInputs(const ShellInputs& inputs) override;

    // A new request for the current page and query; an answer to an older one is never shown.
    void refresh();
    // The search field's text, trimmed, becomes the query, and paging starts again at 1.
    void search();
    void previousPage();
    void nextPage();
    toolkit::ObjectTask<void> restoreBlocks();
    // An empty id blocks nothing. The list hides the author's topics at once; then it is stored.
    toolkit::ObjectTask<void> block(QString publicCharacterId);
    toolkit::ObjectTask<void> clearBlocks();
    // New post: the sign-in gate, then the compose page; the list refreshes when it closes.
    toolkit::ObjectTask<void> compose();
    toolkit::ObjectTask<void> openTopic(CommunityTopicSummary topic);
    // Shows one page of topics as the list's answer, whatever request it answered.
    void present(CommunityTopicList list);

    ListState listState() const { return m_states->state(); }
    int page() const { return m_page; }
    const QString& query() const { return m_query; }
    const QSet<QString>& blockedAuthors() const { return m_blocked; }
    // Made on first use; none when the environment's origin is not the official one.
    NativeCommunityClient* community();

    QLabel* title() const { return m_title; }
    QPushButton* newPostButton() const { return m_newPost; }
    QPushButton* clearBlocksButton() const { return m_clearBlocks; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* searchButton() const { return m_searchArrow; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* failureText() const { return m_failure; }
    PullToRefreshArea* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    CommunityPagingRow* pagingRow() const { return m_paging; }
    const QList<CommunityTopicCard*>& cards() const { return m_cards; }

signals:
    // A request finished and its state is on screen.
    void listSettled();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void retext();
    void restyle();
    void drawList();
    toolkit::ObjectTask<void> load(quint64 generation, int page, QString query);
    toolkit::HttpTransport* imageTransport();
    CommunityScreenServices pageServices();

    CommunityScreenServices m_services;
    AppLocale m_locale;
    QPointer<NativeCommunityClient> m_community;
    bool m_communityTried{false};
    std::unique_ptr<toolkit::HttpTransport> m_imageTransport;
    QSet<QString> m_blocked;
    QString m_query;
    int m_page{1};
    quint64 m_generation{0};
    bool m_started{false};
    bool m_pulling{false};
    std::optional<CommunityTopicList> m_result;

    QLabel* m_title{nullptr};
    QPushButton* m_newPost{nullptr};
    QPushButton* m_clearBlocks{nullptr};
    QLineEdit* m_search{nullptr};
    QToolButton* m_searchArrow{nullptr};
    QAction* m_searchIcon{nullptr};
    CommunityLoadStack* m_states{nullptr};
    QPushButton* m_retry{nullptr};
    QLabel* m_failure{nullptr};
    PullToRefreshArea* m_list{nullptr};
    QWidget* m_listContent{nullptr};
    QVBoxLayout* m_cardColumn{nullptr};
    QLabel* m_empty{nullptr};
    CommunityPagingRow* m_paging{nullptr};
    QList<CommunityTopicCard*> m_cards;
};

}  // namespace veltora
