#include "app/totp/masked_account_name.h"

#include <QTextBoundaryFinder>

namespace veltora {

QString maskedAccountName(const QString& accountName) {
    const QString name = accountName.trimmed();
    if (name.isEmpty()) {
        return QStringLiteral("***");
    }
    // The first character as a reader sees it, not half of a surrogate pair.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1) + QStringLiteral("***");
}

}  // namespace veltora
