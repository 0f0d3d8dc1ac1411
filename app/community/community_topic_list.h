#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace veltora {

// One row of the board's topic list, as the list shows it.
struct CommunityTopicSummary {
    QString topicId;
    QString title;
    QString displayName;
    QString publicCharacterId;
    bool seedContent{false};
};

// One page of the topic list read from the board's answer. Fields of the wrong type read as
// absent: a list that is no list is empty, an entry that is no object is skipped, a "total"
// that is no number is 0.
struct CommunityTopicList {
    // More rows than this in one answer are not shown: a page asks for twenty, and a board that
    // sends thousands must not freeze the window.
    static constexpr int kMaxRows = 100;

    QList<CommunityTopicSummary> topics;
    qint64 total{0};

    static CommunityTopicList fromAnswer(const QJsonObject& answer);

    // The rows whose author is not blocked.
    QList<CommunityTopicSummary> visible(const QSet<QString>& blockedAuthors) const;
    // Whether a page after `page` (counted from 1) holds topics.
    bool hasPageAfter(int page) const;
};

// True or the number 1, the two ways the board marks sample content (and open boards).
bool isCommunityFlagSet(const QJsonValue& value);

}  // namespace veltora
