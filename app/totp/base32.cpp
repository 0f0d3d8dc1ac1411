#include "app/totp/base32.h"

#include <QChar>
#include <algorithm>

#include <openssl/crypto.h>

namespace veltora {

namespace {

// -1 for a character outside "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567". Lower-case ASCII letters count
// as their capitals: that is all upper-casing does to ASCII text, so such text skips it.
int alphabetValue(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return c - u'A';
    }
    if (c >= u'a' && c <= u'z') {
        return c - u'a';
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
    // Full case mapping matters beyond ASCII: some letters grow ("ß" becomes "SS") or map onto
    // ASCII ("ſ" becomes "S").
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QString cased = ascii ? text : text.toUpper();

    // Five bits a character: the output never exceeds this, and is cut to what was emitted.
    QByteArray bytes(cased.size() * 5 / 8 + 1, Qt::Uninitialized);
    char* out = bytes.data();
    qsizetype emitted = 0;
    unsigned buffer = 0;
    int pending = 0;
    for (const QChar c : cased) {
        if (isIgnored(c)) {
            continue;
        }
        // A surrogate half is never in the alphabet, so a character outside the BMP fails here as
        // the single code point it is.
        const int value = alphabetValue(c.unicode());
        if (value < 0) {
            OPENSSL_cleanse(out, size_t(emitted));
            throw Base32FormatError();
        }
        buffer = ((buffer << 5) | unsigned(value)) & 0xFFFu;
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            out[emitted++] = char((buffer >> pending) & 0xFFu);
        }
    }
    bytes.truncate(emitted);
    return bytes;
}

}  // namespace veltora
