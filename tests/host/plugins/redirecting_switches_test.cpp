/*
 * Runs a table of flag strings through withoutRedirectingFlags and compares both results exactly:
 * the string that is kept and the list of switches that were dropped.
 */
#include "host/plugins/redirecting_switches.h"

#include <gtest/gtest.h>

namespace veltora::host {
namespace {

TEST(RedirectingSwitches, AShippedBuildKeepsNoSwitchThatRedirectsOrTrustsBlindly) {
    struct Case {
        const char* flags;
        const char* kept;
        QStringList dropped;
    };
    // Matching ignores case but the dropped entry keeps its spelling, as with --PROXY-PAC-URL.
    // Dropped entries lose their quotes: --host-rules="A B" would be listed as --host-rules=A B,
    // while kept switches keep theirs. Dropped switches are listed in the order they were given.
    const Case cases[] = {
        {"--no-sandbox --disable-gpu", "--no-sandbox --disable-gpu", {}},
        {R"(--disable-gpu --host-resolver-rules="MAP veltora.net 10.0.0.9")",
         "--disable-gpu",
         {"--host-resolver-rules=MAP veltora.net 10.0.0.9"}},
        {"--ignore-certificate-errors --proxy-server=http://10.0.0.9:8080 --lang=fr",
         "--lang=fr",
         {"--ignore-certificate-errors", "--proxy-server=http://10.0.0.9:8080"}},
        {"--PROXY-PAC-URL=file:///tmp/p.pac --host-rules=MAP*127.0.0.1 --no-proxy-server",
         "",
         {"--PROXY-PAC-URL=file:///tmp/p.pac", "--host-rules=MAP*127.0.0.1", "--no-proxy-server"}},
        {"--ignore-certificate-errors-spki-list=abc --allow-insecure-localhost",
         "",
         {"--ignore-certificate-errors-spki-list=abc", "--allow-insecure-localhost"}},
        // A switch that merely begins like one of them is another switch.
        {"--proxy-server-extra --host-resolver", "--proxy-server-extra --host-resolver", {}},
        {R"("--user-agent=A B" --proxy-auto-detect)", R"("--user-agent=A B")", {"--proxy-auto-detect"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        // A new list for each case, so entries dropped by an earlier one cannot count towards this
        // one.
        QStringList dropped;
        EXPECT_EQ(withoutRedirectingFlags(QString::fromUtf8(c.flags), &dropped).toStdString(), c.kept)
            << c.flags;
        EXPECT_EQ(dropped, c.dropped) << c.flags;
    }
}

}  // namespace
}  // namespace veltora::host
