#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <limits>

#include "app/totp/base32.h"
#include "app/totp/totp_service.h"

using namespace Qt::StringLiterals;

namespace veltora {
namespace {

static_assert(kTotpService.periodSeconds() == 60 && kTotpService.digits() == 6);

QDateTime utcAt(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// The RFC 6238 reference secret for SHA-256 ("1234567890" repeated to 32 bytes).
const QString kRfcSecret = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA===="_s;

TEST(TotpService, MatchesTheSha256ReferenceVectors) {
    const TotpService rfc(30, 8);
    const struct {
        qint64 seconds;
        const char* code;
    } vectors[] = {
        {59, "46119246"},         {1111111109, "68084774"}, {1111111111, "67062674"},
        {1234567890, "91819424"}, {2000000000, "90698825"}, {20000000000, "77737706"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.seconds);
        EXPECT_EQ(rfc.generate(utcAt(v.seconds * 1000), kRfcSecret, 0).code(), QString::fromLatin1(v.code));
    }
}

// Expected codes come from an independent HMAC-SHA-256 over the 8-byte big-endian counter named in
// each row, so a wrong counter, byte order, truncation or padding shows up as a wrong code.
const QString kSecret = u"VELTORATOKENSECRETKEY234"_s;

struct StepCase {
    const char* name;
    qint64 msecs;
    qint64 offsetSeconds;
    const char* code;
    int secondsRemaining;
};

const StepCase kStepCases[] = {
    // counter 28,333,333 (00 00 00 00 01 B0 55 15); its last MAC byte has low nibble 0
    {"1,700,000,000 s", 1'700'000'000'000, 0, "420384", 40},
    // counter 28,333,332 (... 01 B0 55 14)
    {"offset -30 reaches the previous step", 1'700'000'000'000, -30, "950575", 10},
    // counter 28,333,334
    {"offset +60 is the next step at the same remaining time", 1'700'000'000'000, 60, "164054", 40},
    {"last second of a step", 1'700'000'039'999, 0, "420384", 1},
    {"first second of the next step", 1'700'000'040'000, 0, "164054", 60},
    // counter 28,333,394: the reduced value is 5416
    {"leading zeros", 1'700'003'640'000, 0, "005416", 60},
    // counter 0; its last MAC byte has low nibble 15
    {"epoch", 0, 0, "630848", 60},
    {"t = -1 keeps counter 0", 0, -1, "630848", 1},
    {"t = -59 keeps counter 0", 0, -59, "630848", 59},
    {"t = -60 is counter -1 (FF FF FF FF FF FF FF FF)", 0, -60, "328989", 60},
    {"t = -61 is counter -1", 0, -61, "328989", 1},
    {"t = -120 is counter -2", -120'000, 0, "594328", 60},
    {"milliseconds truncate toward zero before the epoch", -999, 0, "630848", 60},
    {"-1000 ms is t = -1", -1000, 0, "630848", 1},
};

TEST(TotpService, ComputesStepCounterAndRemainingSeconds) {
    for (const StepCase& c : kStepCases) {
        SCOPED_TRACE(c.name);
        const TotpSnapshot expected(QString::fromLatin1(c.code), c.secondsRemaining);
        EXPECT_EQ(kTotpService.generate(utcAt(c.msecs), kSecret, c.offsetSeconds), expected);
        const TotpClock pinned = [ms = c.msecs] { return ms; };
        EXPECT_EQ(kTotpService.generateNow(kSecret, c.offsetSeconds, pinned), expected);
    }
}

TEST(TotpService, TheZoneOfTheTimeDoesNotMatter) {
    const QTimeZone zones[] = {
        QTimeZone(5 * 3600 + 30 * 60),
        QTimeZone(-(9 * 3600 + 45 * 60)),
        QTimeZone("America/Los_Angeles"),
        QTimeZone("Australia/Lord_Howe"),
    };
    for (const qint64 msecs : {1'700'000'039'999LL, 1'700'003'640'000LL, -1000LL}) {
        const TotpSnapshot inUtc = kTotpService.generate(utcAt(msecs), kSecret, 0);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
        EXPECT_EQ(kTotpService.generate(local, kSecret, 0), inUtc) << msecs;
        for (const QTimeZone& zone : zones) {
            ASSERT_TRUE(zone.isValid());
            const QDateTime zoned = QDateTime::fromMSecsSinceEpoch(msecs, zone);
            EXPECT_EQ(kTotpService.generate(zoned, kSecret, 0), inUtc)
                << zone.id().toStdString() << " " << msecs;
        }
    }
}

TEST(TotpService, AcceptsEveryWrittenFormOfTheSameSecret) {
    const QDateTime time = utcAt(1'700'000'000'000);
    const TotpSnapshot expected(u"420384"_s, 40);
    for (const QString& form : {u"veltoratokensecretkey234"_s, u"VELT ORAT OKEN SECR ETKE Y234"_s,
                                u"velt-orat-oken-secr-etke-y234"_s, u"VELTORATOKENSECRETKEY234========"_s,
                                u"\tveltora\ntoken secret-key 234 ="_s}) {
        EXPECT_EQ(kTotpService.generate(time, form, 0), expected) << form.toStdString();
    }
}

// Keys 00 01 02 … of the length named, around SHA-256's 64-byte block: up to the block a key is
// zero-padded, beyond it HMAC hashes it first.
const struct KeyLengthCase {
    const char* name;
    QString secret;
    const char* code;
} kKeyLengthCases[] = {
    // An empty key is valid HMAC input, not an error.
    {"empty", QString(), "948036"},
    {"blanks only", u" = - "_s, "948036"},
    {"32 bytes", u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPQ"_s, "298200"},
    {"63 bytes",
     u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4"_s,
     "785660"},
    {"64 bytes, a whole block",
     u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4PY"_s,
     "676717"},
    {"65 bytes, hashed first",
     u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4P2A"_s,
     "708250"},
    {"100 bytes",
     u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4P2AIFBEGRCFIZDUQSKKJNGE2TSPKBIVEU2UKVLFOWCZLJNVYXK6L5QGCYTD"_s,
     "927086"},
};

TEST(TotpService, KeysOfAnyLengthAreUsedAsHmacPrescribes) {
    const QDateTime time = utcAt(1'700'000'000'000);
    for (const KeyLengthCase& c : kKeyLengthCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kTotpService.generate(time, c.secret, 0), TotpSnapshot(QString::fromLatin1(c.code), 40));
    }
}

TEST(TotpService, ASecretOutsideTheAlphabetProducesNoCode) {
    const QDateTime time = utcAt(1'700'000'000'000);
    for (const QString& secret : {u"VELTORA0"_s, u"VELTORA1"_s, u"VELTORA8"_s, u"VELTORA9"_s}) {
        SCOPED_TRACE(secret.toStdString());
        try {
            kTotpService.generate(time, secret, 0);
            ADD_FAILURE() << "a code was produced";
        } catch (const Base32FormatError& error) {
            EXPECT_STREQ(error.what(), "Invalid base32 secret");
        }
    }
}

TEST(TotpService, ExtremeOffsetsStillGiveAWellFormedCode) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const struct {
        qint64 msecs;
        qint64 offset;
    } extremes[] = {{1'700'000'000'000, kMax}, {-1'700'000'000'000, kMin}, {0, kMin}, {0, kMax}};
    for (const auto& e : extremes) {
        const TotpSnapshot snapshot = kTotpService.generate(utcAt(e.msecs), kSecret, e.offset);
        EXPECT_EQ(snapshot.code().size(), 6);
        EXPECT_GE(snapshot.secondsRemaining(), 1);
        EXPECT_LE(snapshot.secondsRemaining(), 60);
    }
}

TEST(TotpService, RejectsSettingsAndTimesItCannotComputeWith) {
    for (const auto& [period, digits] : {std::pair{0, 6}, {-60, 6}, {60, 0}, {60, 11}}) {
        EXPECT_THROW(TotpService(period, digits), TotpArgumentError) << period << "/" << digits;
    }
    EXPECT_EQ(TotpService(60, 10).generate(utcAt(1'700'003'640'000), kSecret, 0).code(), u"1245005416"_s);
    EXPECT_THROW(kTotpService.generate(QDateTime(), kSecret, 0), TotpArgumentError);
}

}  // namespace
}  // namespace veltora
