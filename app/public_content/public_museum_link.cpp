#include "app/public_content/public_museum_link.h"

#include <QRegularExpression>

namespace veltora {

namespace {

constexpr char kHttps[] = "https";

// Browsers strip these from both ends of an address before reading it.
QString stripAsciiWhitespace(const QString& text) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

QUrl resolveMuseumReference(const QUrl& pageUri, const QString& reference) {
    const QUrl relative(stripAsciiWhitespace(reference), QUrl::TolerantMode);
    if (!relative.isValid()) {
        return {};
    }
    return pageUri.resolved(relative);
}

std::optional<QUrl> publicMuseumLink(const QUrl& pageUri, const QString& href, const QString& officialHost) {
    static const QRegularExpression guidePath(QStringLiteral("^/(zh|en|ja)/guide(?:/|$)"));
    const QUrl target = resolveMuseumReference(pageUri, href);
    if (!target.isValid() || target.scheme() != QLatin1String(kHttps) ||
        target.host().compare(officialHost, Qt::CaseInsensitive) != 0 || !target.userInfo().isEmpty() ||
        target.port() != -1 || !guidePath.match(target.path(QUrl::FullyEncoded)).hasMatch()) {
        return std::nullopt;
    }
    return target;
}

}  // namespace veltora
