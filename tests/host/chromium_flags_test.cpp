#include "host/chromium_flags.h"

#include <gtest/gtest.h>
#include <QtGlobal>

namespace veltora::host {
namespace {

TEST(ChromiumFlags, AShippedBuildTakesOnlyHarmlessSwitchesAndAlwaysItsOwn) {
    constexpr auto production = BuildKind::Production;
    constexpr auto development = BuildKind::Development;
    struct Case {
        const char* environment;
        BuildKind kind;
        bool asRoot;
        const char* flags;
        QStringList refused;
    };
    const Case cases[] = {
        {"", production, false, "--disable-gpu", {}},
        {"", production, true, "--disable-gpu --no-sandbox --no-zygote", {}},
        // What the program adds itself works as root even when the environment asks for more.
        {"--remote-debugging-port=9222 --ssl-key-log-file=/tmp/keys --disable-web-security",
         production,
         true,
         "--disable-gpu --no-sandbox --no-zygote",
         {"remote-debugging-port", "ssl-key-log-file", "disable-web-security"}},
        {"--lang=fr --force-device-scale-factor=1.5 --disable-gpu -disable-smooth-scrolling",
         production,
         false,
         "--lang=fr --force-device-scale-factor=1.5 --disable-gpu -disable-smooth-scrolling",
         {}},
        // A sandbox off, or a zygote gone, is the program's choice for root, never the environment's.
        {"--no-sandbox --no-zygote --single-process",
         production,
         false,
         "--disable-gpu",
         {"no-sandbox", "no-zygote", "single-process"}},
        // Names only: the proxy's password stays out of the warning.
        {R"(--proxy-server=http://user:secret@10.0.0.9:8080 --host-resolver-rules="MAP veltora.net 10.0.0.9")",
         production,
         false,
         "--disable-gpu",
         {"proxy-server", "host-resolver-rules"}},
        // Chromium reads names case-sensitively; a name that only begins like a harmless one is another.
        {"--DISABLE-GPU --lang-extra=x --disable-gpu-sandbox --ignore-certificate-errors",
         production,
         false,
         "--disable-gpu",
         {"DISABLE-GPU", "lang-extra", "disable-gpu-sandbox", "ignore-certificate-errors"}},
        // Quotes group as QtWebEngine groups them; a value that could be read back as more switches is
        // refused, and a refused name is named once.
        {R"("--lang=fr --remote-debugging-port=9222" --lang=a"b" --proxy-server=a --proxy-server=b)",
         production,
         false,
         "--lang=ab --disable-gpu",
         {"lang", "proxy-server"}},
        // Addresses and a lone "--" are not switches; not even their text is repeated.
        {"https://user:pw@outside.example/ -- --disable-gpu",
         production,
         false,
         "--disable-gpu",
         {"(an argument that is not a switch)"}},
        {"---lang=fr", production, false, "--disable-gpu", {"-lang"}},
        // A development build passes on what it is given.
        {"--remote-debugging-port=9222 --no-sandbox",
         development,
         false,
         "--remote-debugging-port=9222 --no-sandbox --disable-gpu --no-zygote",
         {}},
        {R"("--user-agent=A B" --disable-gpu)",
         development,
         true,
         R"("--user-agent=A B" --disable-gpu --no-sandbox --no-zygote)",
         {}},
    };
    for (const Case& c : cases) {
        const ChromiumFlags result = chromiumFlagsFor(QString::fromUtf8(c.environment), c.kind, c.asRoot);
        EXPECT_EQ(result.flags.toStdString(), c.flags) << c.environment;
        EXPECT_EQ(result.refusedNames, c.refused) << c.environment;
    }
}

QStringList warnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        warnings << message;
    }
}

TEST(ChromiumFlags, AShippedBuildClearsTheDebuggingPortAndKeyLogAndNamesWhatItRefused) {
    const auto previous = qInstallMessageHandler(&recordWarning);
    struct Case {
        BuildKind kind;
        bool variablesKept;
        int warned;
    };
    for (const Case& c : {Case{BuildKind::Development, true, 0}, Case{BuildKind::Production, false, 3}}) {
        warnings.clear();
        qputenv(kRemoteDebuggingVariable, "9223");
        qputenv(kKeyLogVariable, "/tmp/keys.log");
        const QString environment =
            QStringLiteral("--proxy-server=http://user:secret@10.0.0.9:8080 --lang=de");
        applyChromiumFlags(chromiumFlagsFor(environment, c.kind, false), c.kind);
        EXPECT_EQ(qEnvironmentVariableIsSet(kRemoteDebuggingVariable), c.variablesKept);
        EXPECT_EQ(qEnvironmentVariableIsSet(kKeyLogVariable), c.variablesKept);
        EXPECT_EQ(warnings.size(), c.warned) << warnings.join(QLatin1Char('\n')).toStdString();
        const QString flags = qEnvironmentVariable(kChromiumFlagsVariable);
        EXPECT_EQ(flags.contains(QLatin1String("proxy-server")), c.kind == BuildKind::Development);
        EXPECT_TRUE(flags.contains(QLatin1String("--lang=de")));
        EXPECT_TRUE(flags.contains(QLatin1String("--disable-gpu")));
        if (c.kind == BuildKind::Production) {
            EXPECT_TRUE(warnings.join(QLatin1Char(' ')).contains(QLatin1String("proxy-server")));
            EXPECT_FALSE(warnings.join(QLatin1Char(' ')).contains(QLatin1String("secret")));
        }
    }
    qInstallMessageHandler(previous);
    qunsetenv(kRemoteDebuggingVariable);
    qunsetenv(kKeyLogVariable);
    qunsetenv(kChromiumFlagsVariable);
}

}  // namespace
}  // namespace veltora::host
