#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace veltora {

// One post of a topic, as the topic page shows it.
struct CommunityPost {
    QString displayName;
    QString body;
    bool seedContent{false};
    // Only https addresses; other schemes and addresses that do not parse are left out.
    QList<QUrl> images;
};

// A topic read from the board's answer. Fields of the wrong type read as absent.
struct CommunityTopic {
    // Bounds on what one page shows, so a hostile or broken answer cannot freeze the window.
    static constexpr int kMaxPosts = 500;
    static constexpr int kMaxImagesPerPost = 10;
    static constexpr qsizetype kMaxBodyLength = 50'000;

    // The author to block: absent when "topic" is not an object, empty when it has no author.
    std::optional<QString> authorId;
    QList<CommunityPost> posts;

    static CommunityTopic fromAnswer(const QJsonObject& answer);
};

}  // namespace veltora
