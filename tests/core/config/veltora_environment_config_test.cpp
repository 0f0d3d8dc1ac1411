/*
 * Checks the environment names, the loopback rule for host text, and the validation that holds
 * staging and production origins to HTTPS. Two parameterised suites run tables of hosts and of
 * origin triples. Host rows go to the static predicate as raw text, while origin rows pass through
 * QUrl first, so the same address can change form before it is judged. The closing tests read a
 * config built from the build settings and resolve paths against three differing origins.
 */
#include "app/core/config/veltora_environment_config.h"
#include "app/core/config/environment_config_error.h"
#include "build_settings.h"

#include <gtest/gtest.h>

using namespace veltora;

namespace {

// Compared in full with the thrown error, whichever of the three origins is at fault, so rewording
// the error means changing this text too.
constexpr char kMessage[] = "Production and staging API endpoints must use trusted HTTPS";

// The two directions are not mirror images: the text form carries the type prefix, while the
// lookup takes the bare name. The lookup is case-sensitive and answers nullopt for an unknown name
// such as "Production" instead of throwing.
TEST(AppEnvironment, TextFormNamesTheValue) {
    EXPECT_EQ(toString(AppEnvironment::development), "AppEnvironment.development");
    EXPECT_EQ(toString(AppEnvironment::staging), "AppEnvironment.staging");
    EXPECT_EQ(toString(AppEnvironment::production), "AppEnvironment.production");
    EXPECT_EQ(appEnvironmentFromName("staging"), AppEnvironment::staging);
    EXPECT_EQ(appEnvironmentFromName("Production"), std::nullopt);
}

struct HostCase {
    const char* host;
    bool loopback;
};

class LoopbackHost : public testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHost, FollowsTheFirstLabelRule) {
    // The table holds UTF-8 bytes. The full-width row is nine bytes for three digits and would
    // become nine unrelated characters if read as Latin-1, so it would no longer test digits.
    EXPECT_EQ(VeltoraEnvironmentConfig::isLoopbackHost(QString::fromUtf8(GetParam().host)),
              GetParam().loopback)
        << GetParam().host;
}

// Apart from the exact texts "localhost" and "::1", a host passes with four dot-separated labels
// whose first reads as 127; the other labels may be words. Leading whitespace, a plus sign and a
// hex prefix are accepted: 0x7f is 7 * 16 + 15 = 127. A leading zero does not mean octal, so 0127
// is still 127. The twenty-digit label must fail as out of range, not wrap round to some smaller
// number.
INSTANTIATE_TEST_SUITE_P(Hosts, LoopbackHost,
                         testing::Values(HostCase{"localhost", true}, HostCase{"::1", true},
                                         HostCase{"127.0.0.1", true}, HostCase{"127.word.word.word", true},
                                         HostCase{"0x7f.x.y.z", true}, HostCase{"0X7F.0.0.1", true},
                                         HostCase{" +127.a.b.c", true}, HostCase{"\t127 .a.b.c", true},
                                         HostCase{"+0x7f.a.b.c", true}, HostCase{"0127.0.0.1", true},
                                         HostCase{"-127.0.0.1", false}, HostCase{"127.0.0", false},
                                         HostCase{"127.0.0.1.5", false}, HostCase{"0x.0.0.1", false},
                                         HostCase{"0x7g.0.0.1", false}, HostCase{"1 27.0.0.1", false},
                                         HostCase{"+-127.0.0.1", false}, HostCase{"128.0.0.1", false},
                                         HostCase{"99999999999999999999.0.0.1", false},
                                         // Full-width digits are not decimal digits of a host label.
                                         HostCase{"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1", false},
                                         HostCase{"LOCALHOST", false}, HostCase{"localhost.", false},
                                         HostCase{"::2", false}, HostCase{"", false},
                                         HostCase{"veltora.net", false}));

// The label becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
struct OriginCase {
    const char* label;
    AppEnvironment environment;
    const char* account;
    const char* security;
    const char* community;
    bool accepted;
};

class Validation : public testing::TestWithParam<OriginCase> {};

TEST_P(Validation, AcceptsOnlyTrustedHttpsOutsideDevelopment) {
    const auto& c = GetParam();
    // Built outside the try block, so an origin that cannot be parsed must be refused by
    // validate() and not by the constructor.
    const VeltoraEnvironmentConfig config(c.environment, QUrl(c.account), QUrl(c.security),
                                          QUrl(c.community));
    if (c.accepted) {
        EXPECT_NO_THROW(config.validate());
        return;
    }
    // Written out instead of using EXPECT_THROW because the message is checked as well as the
    // type.
    try {
        config.validate();
        FAIL() << "accepted";
    } catch (const EnvironmentConfigError& error) {
        EXPECT_STREQ(error.what(), kMessage);
    }
}

constexpr auto dev = AppEnvironment::development;
constexpr auto stg = AppEnvironment::staging;
constexpr auto prod = AppEnvironment::production;
constexpr char kOfficial[] = "https://veltora.net";

// Each refused row has exactly one bad origin, which proves that all three positions are examined.
// QUrl lower-cases the host, so LOCALHOST is refused here although the raw predicate rejects that
// spelling as loopback; it also drops the IPv6 brackets and shortens 0:0:0:0:0:0:0:1 to ::1. The
// host 127.api.example passes because it has three labels, not four.
INSTANTIATE_TEST_SUITE_P(
    Origins, Validation,
    testing::Values(
        OriginCase{"DevelopmentHttpLocalhost", dev, "http://localhost:8080", "http://localhost:8080",
                   "http://localhost:8080", true},
        OriginCase{"ProductionOfficial", prod, kOfficial, kOfficial, kOfficial, true},
        OriginCase{"ProductionUpperCaseSchemeAndHost", prod, "HTTPS://Veltora.NET", kOfficial, kOfficial,
                   true},
        OriginCase{"ProductionHttpAccount", prod, "http://veltora.net", kOfficial, kOfficial, false},
        OriginCase{"ProductionHttpSecurity", prod, kOfficial, "http://veltora.net", kOfficial, false},
        OriginCase{"ProductionHttpCommunity", prod, kOfficial, kOfficial, "http://veltora.net", false},
        OriginCase{"ProductionOtherScheme", prod, "wss://veltora.net", kOfficial, kOfficial, false},
        OriginCase{"StagingLoopbackAddress", stg, "https://127.0.0.1", kOfficial, kOfficial, false},
        OriginCase{"StagingLoopbackWords", stg, kOfficial, "https://127.word.word.word", kOfficial, false},
        OriginCase{"StagingHexFirstLabel", stg, kOfficial, kOfficial, "https://0x7f.x.y.z", false},
        OriginCase{"StagingCapitalLocalhost", stg, "https://LOCALHOST", kOfficial, kOfficial, false},
        OriginCase{"StagingBracketedIpv6", stg, "https://[::1]/", kOfficial, kOfficial, false},
        OriginCase{"StagingLongIpv6Loopback", stg, "https://[0:0:0:0:0:0:0:1]:8443/", kOfficial, kOfficial,
                   false},
        OriginCase{"StagingThreeLabelsWithWords", stg, "https://127.api.example", kOfficial, kOfficial, true},
        // The URL parser reads the short IPv4 forms as the addresses they are: 127.0.0 is 127.0.0.0
        // and 2130706433 is 127.0.0.1, both on this machine.
        OriginCase{"StagingShortIpv4Form", stg, "https://127.0.0", kOfficial, kOfficial, false},
        OriginCase{"StagingDecimalIpv4Form", stg, "https://2130706433", kOfficial, kOfficial, false},
        OriginCase{"ProductionUnparsableOrigin", prod, "https://+127.a.b.c", kOfficial, kOfficial, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EnvironmentConfig, FromCompileTimeCarriesTheBuildSettings) {
    const auto config = VeltoraEnvironmentConfig::fromCompileTime();
    // The prefix is added here because the setting holds the bare name, the form that
    // appEnvironmentFromName reads.
    EXPECT_EQ(toString(config.environment()), QStringLiteral("AppEnvironment.") + build::kEnvironment);
    EXPECT_EQ(config.accountOrigin(), QUrl(build::kAccountOrigin));
    EXPECT_EQ(config.securityOrigin(), QUrl(build::kSecurityOrigin));
    EXPECT_EQ(config.communityOrigin(), QUrl(build::kCommunityOrigin));
}

// The three origins differ in host or port, so resolving against the wrong one changes the result.
// Port 8443 must survive, and ?page=2 must be taken as a query, not encoded into the path.
TEST(EnvironmentConfig, PathsResolveAgainstTheirOrigin) {
    const VeltoraEnvironmentConfig config(prod, QUrl("https://veltora.net"),
                                          QUrl("https://security.veltora.net/base/"),
                                          QUrl("https://veltora.net:8443"));
    EXPECT_EQ(config.accountUrl("/api/account/login"), QUrl("https://veltora.net/api/account/login"));
    // An absolute path replaces the origin's path.
    EXPECT_EQ(config.securityUrl("/api/v1/security/devices"),
              QUrl("https://security.veltora.net/api/v1/security/devices"));
    EXPECT_EQ(config.communityUrl("/api/community/topics?page=2"),
              QUrl("https://veltora.net:8443/api/community/topics?page=2"));
    // Percent-encoded query values reach the wire as they were encoded.
    EXPECT_EQ(config.accountUrl("/api/account/sso?token=a%2Bb%2Fc%3D&next=%26x").toEncoded(),
              "https://veltora.net/api/account/sso?token=a%2Bb%2Fc%3D&next=%26x");
}

}  // namespace
