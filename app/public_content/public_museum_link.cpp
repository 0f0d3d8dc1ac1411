#include "app/public_content/public_museum_link.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace veltora {

namespace {

constexpr char kHttps[] = "https";

bool isSpecialScheme(const QString& scheme) {
    static const QStringList special{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                     QStringLiteral("wss"),  QStringLiteral("ftp"),   QStringLiteral("file")};
    return special.contains(scheme);
}

// The length of a leading "scheme:" without its colon, or 0 when the reference has none.
qsizetype schemeLength(const QString& text) {
    auto alpha = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.isEmpty() || !alpha(text[0])) {
        return 0;
    }
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':') {
            return i;
        }
        if (!alpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
            return 0;
        }
    }
    return 0;
}

// In a special URL a backslash before the query is a slash.
QString withSlashes(const QString& text) {
    qsizetype end = text.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0) {
            end = std::min(end, at);
        }
    }
    QString out = text;
    for (qsizetype i = 0; i < end; ++i) {
        if (out[i] == u'\\') {
            out[i] = u'/';
        }
    }
    return out;
}

// A reference rewritten into the form QUrl reads as a browser reads the original: tabs and
// newlines dropped anywhere, C0 controls and spaces trimmed, backslashes read as slashes, and
// "https:x" against an https page taken as the relative "x".
QString browserReference(const QString& reference, const QString& baseScheme) {
    QString text;
    text.reserve(reference.size());
    for (const QChar c : reference) {
        if (c != u'\t' && c != u'\n' && c != u'\r') {
            text.append(c);
        }
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 0x20) {
        --end;
    }
    text = text.mid(begin, end - begin);

    const qsizetype colon = schemeLength(text);
    if (colon == 0) {
        return isSpecialScheme(baseScheme) ? withSlashes(text) : text;
    }
    const QString scheme = text.left(colon).toLower();
    if (!isSpecialScheme(scheme)) {
        return text;
    }
    QString rest = withSlashes(text.mid(colon + 1));
    if (scheme == baseScheme && !rest.startsWith(QLatin1String("//"))) {
        // A relative path whose first segment holds a colon would read as a scheme of its own.
        const qsizetype firstColon = rest.indexOf(u':');
        const qsizetype firstSlash = rest.indexOf(u'/');
        if (firstColon >= 0 && (firstSlash < 0 || firstColon < firstSlash)) {
            rest.prepend(QLatin1String("./"));
        }
        return rest;
    }
    qsizetype slashes = 0;
    while (slashes < rest.size() && rest[slashes] == u'/') {
        ++slashes;
    }
    return scheme + QLatin1String("://") + rest.mid(slashes);
}

}  // namespace

QUrl resolveMuseumReference(const QUrl& pageUri, const QString& reference) {
    const QString text = browserReference(reference, pageUri.scheme().toLower());
    if (text.isEmpty()) {
        // An empty QUrl reads as invalid; an empty reference is the page itself.
        return pageUri.adjusted(QUrl::RemoveFragment);
    }
    const QUrl relative(text, QUrl::TolerantMode);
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

bool isMuseumRedirectAllowed(const QUrl& requested, const QUrl& target, const QString& host) {
    return target.isValid() && target.scheme() == requested.scheme() &&
           target.host().compare(host, Qt::CaseInsensitive) == 0 && target.userInfo().isEmpty() &&
           target.port() == requested.port();
}

}  // namespace veltora
