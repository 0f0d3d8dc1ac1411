#include <QRegularExpression>

#include "build_settings.h"
#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

using WebsiteContract = DevServerTest;

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(WebsiteContract, EveryRoutedPageExistsInEachLanguage) {
    const char* paths[] = {
        "/",
        "/game/",
        "/news/",
        "/support/",
        "/support/faq/",
        "/terms/",
        "/corvel-token/privacy/",
        "/corvel-token/account-deletion/",
        "/support/account/",
        "/support/account/?view=security-devices",
        "/support/account/?view=emergency",
        "/support/account/?view=forgot-password",
        "/support/account/?view=forgot-username",
    };
    for (const char* lang : {"zh", "en", "ja"}) {
        for (const char* path : paths) {
            const std::string url = std::string("/") + lang + path;
            SCOPED_TRACE(url);
            const HttpReply page = dev().send("GET", url);
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
            EXPECT_TRUE(contains(page.body, (std::string("<html lang=\"") + lang + "\"").c_str()));
            EXPECT_TRUE(contains(page.body, "<main>"));
        }
    }
    EXPECT_TRUE(
        contains(dev().send("GET", "/en/support/account/?view=forgot-password").body, "recovery-form"));
    EXPECT_EQ(dev().send("GET", "/ko/news/").status, 404);
    EXPECT_EQ(dev().send("GET", "/en/no-such-page/").status, 404);
    // The alternative domains are the same site.
    EXPECT_EQ(dev().send("GET", "/en/news/", {}, {}, "veltora.games").status, 200);
}

TEST_F(WebsiteContract, SignedOutAccountPagesOfferNoForms) {
    const HttpReply devices = dev().send("GET", "/en/support/account/?view=security-devices");
    EXPECT_FALSE(contains(devices.body, "binding-form"));
    const HttpReply bind = dev().send("POST", "/en/support/account/bind", "binding_code=ABCD-EFGH",
                                      {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(bind.status, 401);
}

TEST_F(WebsiteContract, BindingFormExplainsRefusals) {
    const Tokens demo = signIn("demo", "demo-pass-2024");
    const Tokens newcomer = signIn("newcomer", "newcomer-pass-2024");
    const HttpReply pending = dev().api("POST", "/api/v1/security/devices/bootstrap",
                                        {{"device_public_key", awkwardPublicKey()},
                                         {"key_algorithm", "ECDSA_P256_SHA256_X963"},
                                         {"platform", "MACOS"},
                                         {"display_name", "Mac"}},
                                        demo.access);
    const std::string code = pending.json().value("binding_code").toString().toStdString();
    const std::string cookie = websiteCookie(newcomer.access, "/en/support/account/?view=security-devices");
    const std::string csrf = csrfOf(
        dev().send("GET", "/en/support/account/?view=security-devices", {}, {{"Cookie", cookie}}).body);
    const HttpHeaders form{{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}};
    struct Case {
        std::string code;
        const char* message;
    };
    for (const Case& c :
         {Case{code, "cross_account_device_binding_forbidden"}, Case{"QQQQ-QQQQ", "device_not_found"}}) {
        SCOPED_TRACE(c.code);
        const HttpReply reply =
            dev().send("POST", "/en/support/account/bind", "csrf=" + csrf + "&binding_code=" + c.code, form);
        EXPECT_EQ(reply.status, 409);
        EXPECT_TRUE(contains(reply.body, c.message)) << reply.body;
    }
}

TEST_F(WebsiteContract, GuidePagesCarryWhatTheReaderMustSortOut) {
    for (const char* lang : {"zh", "en", "ja"}) {
        for (const char* page : {"", "beasts/", "classes/", "world/"}) {
            const std::string url = std::string("/") + lang + "/guide/" + page;
            SCOPED_TRACE(url);
            const HttpReply reply = dev().send("GET", url, {}, {{"Accept", "text/html"}});
            ASSERT_EQ(reply.status, 200);
            const std::string main = reply.body.substr(reply.body.find("<main>"));
            for (const char* part :
                 {"<nav", "<header class=\"site-header\"", "<footer", "<script>", "<style>", "<div hidden>",
                  "aria-hidden=\"true\"", "<form", "<img src=\"", "<h1>"}) {
                EXPECT_TRUE(contains(main, part)) << part;
            }
        }
    }
    const std::string index = dev().send("GET", "/en/guide/").body;
    for (const char* part :
         {"href=\"beasts/\"", "href=\"/ja/guide/\"", "href=\"/en/news/\"", "href=\"http://veltora.net/",
          "href=\"https://veltora.net:8443/", "href=\"https://example.org/", "id=\"tips\"",
          "href=\"world/#regions\"", "<table>"}) {
        EXPECT_TRUE(contains(index, part)) << part;
    }
    const std::string beasts = dev().send("GET", "/en/guide/beasts/").body;
    EXPECT_TRUE(contains(beasts, "src=\"../../../static/guide/beast.png\""));
    EXPECT_TRUE(contains(beasts, "id=\"fire\""));
    EXPECT_EQ(dev().send("GET", "/static/guide/beast.png").header("content-type"), "image/png");
    EXPECT_EQ(dev().send("GET", "/en/guide").status, 302);
}

TEST_F(WebsiteContract, HumanCheckScriptLivesOnTheProviderHostOnly) {
    const HttpReply script =
        dev().send("GET", "/turnstile/v0/api.js?render=explicit", {}, {}, "challenges.cloudflare.com");
    ASSERT_EQ(script.status, 200);
    EXPECT_TRUE(contains(script.header("content-type"), "javascript"));
    for (const char* part : {"window.turnstile", "render:", "execute:", "reset:", "'error-callback'"}) {
        EXPECT_TRUE(contains(script.body, part)) << part;
    }
    EXPECT_EQ(dev().send("GET", "/turnstile/v0/api.js").status, 404) << "not on the official site";
    EXPECT_EQ(dev().send("GET", "/en/", {}, {}, "challenges.cloudflare.com").status, 404);

    const auto ask = [](const char* sitekey) {
        return dev().send("POST", "/turnstile/v0/dev/token",
                          std::string("{\"sitekey\":\"") + sitekey + "\",\"action\":\"register\"}",
                          {{"Content-Type", "text/plain"}}, "challenges.cloudflare.com");
    };
    const HttpReply wrongKey = ask("0x4AAAAAAAsomeoneElse");
    EXPECT_EQ(wrongKey.status, 400);
    EXPECT_EQ(wrongKey.header("access-control-allow-origin"), "*");
    EXPECT_FALSE(turnstileToken("register").isEmpty());
    dev().setSwitches({{"turnstile_passes", false}});
    EXPECT_EQ(ask(build::kTurnstileSiteKey).status, 403);
}

}  // namespace
}  // namespace veltora::test
