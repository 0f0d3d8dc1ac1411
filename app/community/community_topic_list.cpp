/*
 * Turns the board's JSON answer into one page of topic rows, then answers questions about that
 * page. Parsing is tolerant: an unusable field falls back to a plain value and does not fail the
 * page. Blocked authors are filtered when rows are read out, so the parsed rows and the total stay
 * as the board sent them.
 */
#include "app/community/community_topic_list.h"

#include "app/community/community_api.h"
#include "app/core/network/response_fields.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace veltora {

namespace {

namespace field = community_api::field;

// A whole number from a JSON number: fractions dropped, negatives and non-numbers 0.
qint64 wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) {
        return 0;
    }
    // An integer that fits 64 bits arrives here as LongLong and skips the double, which would
    // round values above 2^53.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong) {
        return std::max<qint64>(0, exact.toLongLong());
    }
    const double real = value.toDouble();
    if (!std::isfinite(real) || real <= 0) {
        return 0;
    }
    // The largest qint64 rounds up to 2^63 as a double, so equality must be caught too: casting
    // 2^63 would overflow.
    if (real >= double(std::numeric_limits<qint64>::max())) {
        return std::numeric_limits<qint64>::max();
    }
    return static_cast<qint64>(std::trunc(real));
}

}  // namespace

bool isCommunityFlagSet(const QJsonValue& value) {
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1.0);
}

CommunityTopicList CommunityTopicList::fromAnswer(const QJsonObject& answer) {
    CommunityTopicList list;
    list.total = wholeNumber(answer.value(QLatin1String(field::kTotal)));
    const QJsonArray topics = answer.value(QLatin1String(field::kTopics)).toArray();
    for (const QJsonValue& entry : topics) {
        // Counts rows kept, so skipped entries do not use up the limit.
        if (list.topics.size() >= kMaxRows) {
            break;
        }
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject topic = entry.toObject();
        CommunityTopicSummary row;
        row.topicId = response_fields::textForm(topic.value(QLatin1String(field::kTopicId)));
        row.title = response_fields::textForm(topic.value(QLatin1String(field::kTitle)));
        row.displayName = response_fields::textForm(topic.value(QLatin1String(field::kDisplayName)));
        row.publicCharacterId =
            response_fields::textForm(topic.value(QLatin1String(field::kPublicCharacterId)));
        row.seedContent = isCommunityFlagSet(topic.value(QLatin1String(field::kIsSeedContent)));
        list.topics.append(std::move(row));
    }
    return list;
}

QList<CommunityTopicSummary> CommunityTopicList::visible(const QSet<QString>& blockedAuthors) const {
    QList<CommunityTopicSummary> shown;
    for (const CommunityTopicSummary& topic : topics) {
        if (!blockedAuthors.contains(topic.publicCharacterId)) {
            shown.append(topic);
        }
    }
    return shown;
}

// Widened before multiplying so a large page cannot overflow int. With 20 rows a page and a total
// of 41, page 2 gives 40 < 41 and a page follows; with a total of 40 none does.
bool CommunityTopicList::hasPageAfter(int page) const {
    return qint64(page) * community_api::kPageSize < total;
}

}  // namespace veltora
