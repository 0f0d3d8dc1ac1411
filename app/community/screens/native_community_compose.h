#pragma once

#include "app/community/screens/community_page.h"
#include "toolkit/object_task.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace veltora {

class BusyButton;
class NativeCommunityClient;

// The one page that writes to the board: a new topic (board, title, message), a reply to a topic,
// or a report about one. It closes with true once the board took it; a failure keeps every field.
class NativeCommunityCompose final : public CommunityPage {
    Q_OBJECT
public:
    static constexpr int kTitleMaxLength = 200;
    static constexpr int kBodyMaxLength = 20000;
    static constexpr int kBodyMinLines = 6;
    static constexpr int kBodyMaxLines = 14;

    // What is written: at most one of the two ids is given; none is a new topic.
    struct Target {
        std::optional<QString> replyTopicId;
        std::optional<QString> targetId;
        QString targetKind;

        static Target newTopic() { return {}; }
        static Target reply(QString topicId) { return {std::move(topicId), std::nullopt, {}}; }
        static Target report(QString id, QString kind) {
            return {std::nullopt, std::move(id), std::move(kind)};
        }
    };
    enum class Mode { NewTopic, Reply, Report };

    // `client` is the board's community client; without one every send fails like a refusal.
    NativeCommunityCompose(CommunityScreenServices services, NativeCommunityClient* client, Target target,
                           QWidget* parent = nullptr);
    ~NativeCommunityCompose() override;

    toolkit::ObjectTask<void> loadCategories();
    toolkit::ObjectTask<void> submit();

    Mode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorKey() const { return m_errorKey; }
    std::optional<QString> categoryKey() const;
    const QList<QJsonObject>& categories() const { return m_categories; }

    QComboBox* boardPicker() const { return m_board; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QLabel* titleCounter() const { return m_titleCounter; }
    QLabel* bodyCounter() const { return m_bodyCounter; }
    QLabel* errorLine() const { return m_error; }
    BusyButton* publishButton() const { return m_publish; }

signals:
    // A submit came to its end without closing the page.
    void submitSettled();
    void categoriesSettled();

protected:
    void retext() override;

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> key);
    void updateCounters();
    void fitBodyHeight();
    void fillBoards();

    QPointer<NativeCommunityClient> m_client;
    Target m_target;
    Mode m_mode;
    bool m_busy{false};
    std::optional<QString> m_errorKey;
    QList<QJsonObject> m_categories;

    QLabel* m_boardLabel{nullptr};
    QComboBox* m_board{nullptr};
    QLabel* m_titleLabel{nullptr};
    QLineEdit* m_title{nullptr};
    QLabel* m_titleCounter{nullptr};
    QLabel* m_bodyLabel{nullptr};
    QPlainTextEdit* m_body{nullptr};
    QLabel* m_bodyCounter{nullptr};
    QLabel* m_error{nullptr};
    BusyButton* m_publish{nullptr};
};

}  // namespace veltora
