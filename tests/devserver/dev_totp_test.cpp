/*
 * Pins down the development server's one-time codes: fixed vectors test the arithmetic, verify is
 * tried at chosen clock shifts, and Base32 is written and read back in its looser forms. Random
 * secrets go through decodeBase32 before codeAt, which takes raw key bytes, and a second
 * implementation in the fixture has to give the same codes.
 */
#include <gtest/gtest.h>

#include "devserver/dev_totp.h"
#include "tests/support/devserver_fixture.h"

namespace veltora::devserver {
namespace {

std::vector<unsigned char> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The published SHA-256 vectors (30-second step, eight digits) check the generator itself.
TEST(DevTotp, MatchesThePublishedSha256Vectors) {
    // The 32 ASCII characters are the key itself, so they are not run through decodeBase32.
    const auto key = bytes("12345678901234567890123456789012");
    struct Case {
        std::int64_t time;
        const char* code;
    };
    // 1111111109 and 1111111111 lie on either side of the step boundary at 1111111110 (37037037 *
    // 30), so two seconds change the code.
    for (const Case c :
         {Case{59, "46119246"}, Case{1111111109, "68084774"}, Case{1111111111, "67062674"},
          Case{1234567890, "91819424"}, Case{2000000000, "90698825"}, Case{20000000000, "77737706"}}) {
        EXPECT_EQ(DevTotp::codeAt(key, c.time, 30, 8), c.code) << c.time;
    }
}

TEST(DevTotp, VerifyAcceptsOneStepOfDriftAndNoMore) {
    const std::string secret = DevTotp::newSecretBase32();
    const auto key = *DevTotp::decodeBase32(secret);
    const std::int64_t now = 1'700'000'000;
    struct Case {
        std::int64_t shift;
        bool accepted;
    };
    for (const Case c :
         {Case{0, true}, Case{-60, true}, Case{60, true}, Case{-120, false}, Case{120, false}}) {
        EXPECT_EQ(DevTotp::verify(secret, DevTotp::codeAt(key, now + c.shift), now), c.accepted) << c.shift;
    }
    EXPECT_FALSE(DevTotp::verify(secret, "12345", now));
    EXPECT_FALSE(DevTotp::verify("not base32!", "123456", now));
}

TEST(DevTotp, Base32ReadsTheFormsPeopleWrite) {
    const std::vector<unsigned char> foo = bytes("foo");
    // 24 bits fill five 5-bit characters, and the encoder adds no "=" padding.
    EXPECT_EQ(DevTotp::encodeBase32(foo), "MZXW6");
    for (const char* text : {"MZXW6===", "mzxw6", "MZX W6", "MZ-XW6"}) {
        ASSERT_TRUE(DevTotp::decodeBase32(text)) << text;
        EXPECT_EQ(*DevTotp::decodeBase32(text), foo) << text;
    }
    // 1, 0 and 8 are outside the Base32 alphabet and must not be read as similar letters.
    for (const char* bad : {"MZXW1", "MZXW0", "MZ8W6"}) {
        EXPECT_FALSE(DevTotp::decodeBase32(bad)) << bad;
    }
    const std::string secret = DevTotp::newSecretBase32();
    // 256 bits at 5 per character make 51.2, rounded up to 52.
    EXPECT_EQ(secret.size(), 52u) << "32 random bytes";
}

// The test fixture computes codes on its own; both must agree, or every sign-in test would lie.
TEST(DevTotp, AgreesWithTheFixturesIndependentCode) {
    for (int i = 0; i < 20; ++i) {
        const std::string secret = DevTotp::newSecretBase32();
        // 7919 is no multiple of 30, so the rounds fall at different offsets within a 30-second
        // step.
        const std::int64_t time = 1'600'000'000 + i * 7919;
        EXPECT_EQ(
            DevTotp::codeAt(*DevTotp::decodeBase32(secret), time),
            veltora::test::DevServerFixture::totpCode(QString::fromStdString(secret), time).toStdString());
    }
}

}  // namespace
}  // namespace veltora::devserver
