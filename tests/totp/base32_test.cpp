#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "app/totp/base32.h"

using namespace Qt::StringLiterals;

namespace veltora {
namespace {

struct DecodeCase {
    const char* name;
    QString text;
    QByteArray expectedHex;
};

const DecodeCase kDecodeCases[] = {
    {"standard padded form", u"MZXW6==="_s, "666f6f"},
    {"lower case without padding", u"mzxw6"_s, "666f6f"},
    {"blank and hyphen between characters", u"MZ XW-6"_s, "666f6f"},
    {"padding, tabs and line breaks anywhere", u"==m z\tx\r\nw-6=="_s, "666f6f"},
    {"non-ASCII white space", u"MZ\u3000XW\u00A06\u2028\u2009"_s, "666f6f"},
    {"lower case beside non-ASCII white space", u"mz\u3000xw6"_s, "666f6f"},
    {"leftover bits are dropped unchecked", u"abc"_s, "00"},
    {"long form", u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA===="_s,
     QByteArray("12345678901234567890123456789012").toHex()},
    // Full case mapping turns these into alphabet letters: "ſ" into "S", "ß" into "SS".
    {"long s upper-cases to S", u"\u017F\u017F"_s, "94"},
    {"sharp s upper-cases to SS", u"\u00DF"_s, "94"},
    {"empty text", QString(), ""},
    {"only blanks, padding and hyphens", u" \t= -\n="_s, ""},
};

TEST(Base32, DecodesEveryAcceptedForm) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBase32(c.text).toHex(), c.expectedHex);
    }
}

TEST(Base32, RejectsCharactersOutsideTheAlphabet) {
    const QString rejected[] = {
        u"0"_s,
        u"1"_s,
        u"8"_s,
        u"9"_s,
        u"MZXW6!"_s,
        u"MZXW6_"_s,
        u"MZ\u00E9XW6"_s,                  // "é" upper-cases to "É", still no Base32 letter
        u"MZ\U0001F600XW6"_s,              // one code point outside the BMP
        QString(QChar(0xD800)) + u"MZ"_s,  // a lone surrogate
        u"MZ\u200BXW6"_s,                  // zero-width space is not white space
    };
    for (const QString& text : rejected) {
        SCOPED_TRACE(text.toStdString());
        try {
            decodeBase32(text);
            ADD_FAILURE() << "accepted";
        } catch (const Base32FormatError& error) {
            EXPECT_STREQ(error.what(), "Invalid base32 secret");
        }
    }
}

}  // namespace
}  // namespace veltora
