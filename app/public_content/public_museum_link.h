#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace veltora {

// The target of a link on a guide page, if it is a guide page of the official site: https, the
// official host, no user info, no explicit port, a path under /zh/guide, /en/guide or /ja/guide.
// Query and fragment are kept.
std::optional<QUrl> publicMuseumLink(const QUrl& pageUri, const QString& href, const QString& officialHost);

// An address in an attribute, resolved against the page; invalid when it cannot be read.
QUrl resolveMuseumReference(const QUrl& pageUri, const QString& reference);

// Whether a fetch for `requested` may follow a redirect to `target`: the same scheme and port as
// the address asked for (https for every address the Museum builds), the host `host`, no user
// info.
bool isMuseumRedirectAllowed(const QUrl& requested, const QUrl& target, const QString& host);

}  // namespace veltora
