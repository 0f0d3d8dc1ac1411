#include "app/totp/base32.h"

#include <QChar>

namespace veltora {

namespace {

// -1 for a character outside "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567".
int alphabetValue(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return c - u'A';
    }
    if (c >= u'2' && c <= u'7') {
        return 26 + (c - u'2');
    }
    return -1;
}

bool isIgnored(QChar c) {
    // QChar::isSpace is the Unicode White_Space property; every such character lies in the BMP.
    return c.isSpace() || c == u'=' || c == u'-';
}

}  // namespace

QByteArray decodeBase32(const QString& text) {
    // Full case mapping: some letters grow ("ß" becomes "SS") or map onto ASCII ("ſ" becomes "S").
    const QString upper = text.toUpper();

    QByteArray bytes;
    bytes.reserve(upper.size() * 5 / 8 + 1);
    unsigned buffer = 0;
    int pending = 0;
    for (const QChar c : upper) {
        if (isIgnored(c)) {
            continue;
        }
        // A surrogate half is never in the alphabet, so a character outside the BMP fails here as
        // the single code point it is.
        const int value = alphabetValue(c.unicode());
        if (value < 0) {
            throw Base32FormatException();
        }
        buffer = ((buffer << 5) | unsigned(value)) & 0xFFFu;
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            bytes.append(char((buffer >> pending) & 0xFFu));
        }
    }
    return bytes;
}

}  // namespace veltora
