/*
 * Builds a topic with its posts and images from the board's JSON answer, tolerating whatever is
 * malformed. A wrong type does not raise an error: the topic's author keeps its default, a bad
 * post or image is skipped, and a list that is not an array counts as empty. Upper limits on
 * posts, body length and images bound what one answer can put into the result.
 */
#include "app/community/community_topic.h"

#include "app/community/community_api.h"
#include "app/community/community_topic_list.h"
#include "app/core/network/response_fields.h"

#include <QJsonArray>

namespace veltora {

namespace {

namespace field = community_api::field;

std::optional<QUrl> httpsImage(const QJsonValue& attachment) {
    if (!attachment.isObject()) {
        return std::nullopt;
    }
    const QJsonValue address = attachment.toObject().value(QLatin1String(field::kUrl));
    if (!address.isString()) {
        return std::nullopt;
    }
    // Strict mode rejects a malformed address instead of repairing it. QUrl lower-cases the
    // scheme, so "HTTPS" passes the comparison while "http" and "data" do not.
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

CommunityTopic CommunityTopic::fromAnswer(const QJsonObject& answer) {
    CommunityTopic topic;
    const QJsonValue head = answer.value(QLatin1String(field::kTopic));
    if (head.isObject()) {
        topic.authorId =
            response_fields::textForm(head.toObject().value(QLatin1String(field::kPublicCharacterId)));
    }
    const QJsonArray posts = answer.value(QLatin1String(field::kPosts)).toArray();
    for (const QJsonValue& entry : posts) {
        // The limit counts posts kept, not entries seen, so skipped entries do not use it up.
        if (topic.posts.size() >= kMaxPosts) {
            break;
        }
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject object = entry.toObject();
        CommunityPost post;
        post.displayName = response_fields::textForm(object.value(QLatin1String(field::kDisplayName)));
        post.seedContent = isCommunityFlagSet(object.value(QLatin1String(field::kIsSeedContent)));
        post.body = response_fields::textForm(object.value(QLatin1String(field::kBody)));
        // A body of exactly kMaxBodyLength UTF-16 units stays whole. A longer one is cut and gets
        // an ellipsis, ending at kMaxBodyLength + 1 units, or at kMaxBodyLength when the cut has
        // to step back before a surrogate pair.
        if (post.body.size() > kMaxBodyLength) {
            // Never half a surrogate pair at the cut.
            const bool splitsPair = post.body.at(kMaxBodyLength - 1).isHighSurrogate();
            post.body.truncate(splitsPair ? kMaxBodyLength - 1 : kMaxBodyLength);
            post.body.append(QChar(0x2026));
        }
        const QJsonArray attachments = object.value(QLatin1String(field::kAttachments)).toArray();
        for (const QJsonValue& attachment : attachments) {
            // Refused attachments do not count here either: a usable image after several bad ones
            // is still taken.
            if (post.images.size() >= kMaxImagesPerPost) {
                break;
            }
            if (std::optional<QUrl> url = httpsImage(attachment)) {
                post.images.append(*url);
            }
        }
        topic.posts.append(std::move(post));
    }
    return topic;
}

}  // namespace veltora
