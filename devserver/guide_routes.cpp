/*
 * Serves the game guide in three languages: an index, three subpages and one generated page of
 * very large size. The routes take the language from the path. For the index and subpages,
 * indexMain or subpageMain builds the content, renderPage puts it inside the site's frame and
 * sendHtml sends it. The large page skips that frame and is handed to the server through a content
 * provider. The texts are constants, so requests share no changing state.
 */
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "build_settings.h"
#include "devserver/html_page.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

// The guide pages the app's encyclopaedia reads: real page furniture around "main" (navigation,
// site header, footer, scripts, hidden parts), images with relative sources, links that stay in
// the guide and links that leave it, and sections reachable by fragment.

const Localized kGuideTitle{"游戏百科", "Game guide", "ゲームガイド"};
const Localized kIntro{"欢迎来到 VELTORA 游戏百科。这里介绍幻兽、职业与世界。",
                       "Welcome to the VELTORA guide. Read about phantom beasts, classes and the world.",
                       "VELTORA ゲームガイドへようこそ。幻獣、職業、世界について紹介します。"};
// Link text that ends the intro's paragraph: indexMain sets the intro, a space, this link and a
// full stop in one "p", so a reader has to keep inline links within running text.
const Localized kInlineLink{"从幻兽开始", "start with the beasts", "幻獣から読む"};
const Localized kBeasts{"幻兽", "Phantom beasts", "幻獣"};
const Localized kClasses{"职业", "Classes", "職業"};
const Localized kWorld{"世界", "The world", "世界"};
const Localized kRegions{"地区一览", "World regions", "地域一覧"};
const Localized kTips{"新手提示", "Tips for newcomers", "初心者向けのヒント"};
const Localized kTipsText{"每天完成委托可以获得经验。", "Daily errands give steady experience.",
                          "毎日の依頼で経験値を得られます。"};
const Localized kTableBeast{"幻兽", "Beast", "幻獣"};
const Localized kTableElement{"属性", "Element", "属性"};
const Localized kNewsLink{"最新新闻", "Latest news", "最新ニュース"};
const Localized kBanner{"百科横幅", "Guide banner", "ガイドのバナー"};
// Used only by furniture(), in places a reader must skip. If this text shows up in the app, hidden
// content has leaked through.
const Localized kHiddenText{"隐藏内容", "Hidden text", "非表示のテキスト"};
// Both the label of the index link to the large page and the heading of that page.
const Localized kLarge{"完整图鉴", "The complete bestiary", "完全図鑑"};
const Localized kBack{"返回百科首页", "Back to the guide", "ガイドのトップへ"};
const Localized kFire{"火之幻兽", "Fire beasts", "炎の幻獣"};
const Localized kFireText{"火之幻兽擅长进攻。", "Fire beasts excel at attacking.",
                          "炎の幻獣は攻撃が得意です。"};
const Localized kWater{"水之幻兽", "Water beasts", "水の幻獣"};
const Localized kWaterText{"水之幻兽擅长治疗。", "Water beasts excel at healing.",
                           "水の幻獣は回復が得意です。"};
const Localized kFist{"拳师", "Fist Adept", "拳士"};
const Localized kFistText{"拳师近身连击。", "Fist Adepts fight up close with combos.",
                          "拳士は接近戦で連撃します。"};
const Localized kMage{"元素师", "Elementalist", "エレメンタリスト"};
const Localized kMageText{"元素师操纵元素。", "Elementalists command the elements.",
                          "エレメンタリストは元素を操ります。"};
const Localized kEmber{"余烬海岸", "Ember Coast", "エンバーコースト"};
const Localized kEmberText{"余烬海岸是火山之地。", "The Ember Coast is a land of volcanoes.",
                           "エンバーコーストは火山の地です。"};
const Localized kCapital{"王城", "The capital", "王都"};
const Localized kCapitalText{"王城是冒险的起点。", "The capital is where every journey begins.",
                             "王都はすべての冒険の始まりです。"};

// Picks the language and escapes the text, so the result can go straight into element content or a
// double-quoted attribute such as alt.
QString t(const Localized& text, const QString& lang) {
    return htmlEscape(text.in(lang));
}

// What every guide page carries around its content and inside "main" that readers must ignore.
QString furniture(const QString& lang) {
    // The hidden text appears three times, in a hidden div, an aria-hidden div and a form. The
    // suffixes "(aria)" and "(form)" tell which kind got through if one is shown. One arg() call
    // with several values fills every %4 and does not look for markers inside the inserted texts.
    return QStringLiteral(
               "<header class=\"site-header\"><a href=\"/%1/\">VELTORA</a></header>"
               "<nav class=\"guide-nav\"><a href=\"/%1/guide/beasts/\">%2</a><a "
               "href=\"/%1/guide/classes/\">%3</a></nav>"
               "<script>window.guideLoaded = true;</script><style>.guide-note { color: gray; }</style>"
               "<div hidden><p>%4</p></div><div aria-hidden=\"true\"><p>%4 (aria)</p></div>"
               "<form action=\"/%1/guide/\"><p>%4 (form)</p><input name=\"q\"></form>")
        .arg(lang, t(kBeasts, lang), t(kClasses, lang), t(kHiddenText, lang));
}

// This footer sits inside "main", unlike the one renderPage adds after it. On subpages its
// absolute link repeats the relative "../" link placed just before it.
QString closing(const QString& lang) {
    return QStringLiteral(
               "<footer class=\"guide-footer\"><p>© VELTORA</p><a href=\"/%1/guide/\">%2</a></footer>")
        .arg(lang, t(kBack, lang));
}

// Relative links here count on the page's address ending in a slash: on /en/guide/, "beasts/"
// leads to /en/guide/beasts/. Each literal gets its own arg() call before the pieces are joined,
// so the markers start again at %1 in each piece.
QString indexMain(const QString& lang) {
    // Never the page's own language: zh and en link to ja, and ja links to en.
    const QString other = lang == "ja" ? "en" : "ja";
    // For the two absolute links below that name the official host but use plain http or port
    // 8443, so a reader has to compare scheme and port as well as host.
    const QString host = QString::fromLatin1(build::kOfficialHost);
    return QStringLiteral("<h1>%1</h1>").arg(t(kGuideTitle, lang)) + furniture(lang) +
           QStringLiteral("<p>%1 <a href=\"beasts/\">%2</a>.</p>")
               .arg(t(kIntro, lang), t(kInlineLink, lang)) +
           QStringLiteral("<img src=\"/static/guide/banner.png\" alt=\"%1\">").arg(t(kBanner, lang)) +
           QStringLiteral("<img src=\"https://cdn.example.org/guide/banner.png\" alt=\"elsewhere\">") +
           // On the official host but no picture at all: the reader gives it no space.
           QStringLiteral("<img src=\"/static/guide/not-a-picture.png\" alt=\"broken\">") +
           QStringLiteral(
               "<div class=\"cards\"><a href=\"beasts/\">%1</a><a href=\"classes/\">%2</a>"
               "<a href=\"world/#regions\">%3</a><a href=\"large/\">%4</a></div>")
               .arg(t(kBeasts, lang), t(kClasses, lang), t(kRegions, lang), t(kLarge, lang)) +
           QStringLiteral("<ul><li><a href=\"world/\">%1</a></li></ul>").arg(t(kWorld, lang)) +
           QStringLiteral("<a href=\"/%1/guide/\">%1 guide</a>").arg(other) +
           QStringLiteral("<a href=\"/%1/news/\">%2</a>").arg(lang, t(kNewsLink, lang)) +
           QStringLiteral("<a href=\"http://%1/%2/guide/beasts/\">http</a>").arg(host, lang) +
           QStringLiteral("<a href=\"https://%1:8443/%2/guide/beasts/\">port</a>").arg(host, lang) +
           QStringLiteral("<a href=\"https://example.org/%1/guide/\">elsewhere</a>").arg(lang) +
           QStringLiteral(
               "<table><tr><th>%1</th><th>%2</th></tr><tr><td>Emberfox</td><td>Fire</td></tr></table>")
               .arg(t(kTableBeast, lang), t(kTableElement, lang)) +
           QStringLiteral(
               "<section id=\"tips\"><header "
               "class=\"section-header\"><h2>%1</h2></header><p>%2</p></section>")
               .arg(t(kTips, lang), t(kTipsText, lang)) +
           closing(lang);
}

// Only title and text are escaped. The id goes in as given and must match the fragments that links
// use, such as "fist" for "../classes/#fist". The image is ready-made HTML, and an empty string
// leaves the section without a picture.
QString section(const char* id, const Localized& title, const Localized& text, const QString& lang,
                const QString& image) {
    return QStringLiteral("<section id=\"%1\"><h2>%2</h2><p>%3</p>%4</section>")
        .arg(QLatin1String(id), t(title, lang), t(text, lang), image);
}

// A name other than "beasts" or "classes" gets the world page. The route's pattern lets through
// just the three names, so a new subpage needs both a branch here and a change to that pattern.
QString subpageMain(const QString& lang, const QString& name) {
    QString body;
    if (name == "beasts") {
        // Three steps up from /en/guide/beasts/ reach the root, so the source resolves to
        // /static/guide/beast.png. The %1 stays open as a template: each image.arg() below returns
        // a new string with its own alt text.
        const QString image = QStringLiteral("<img src=\"../../../static/guide/beast.png\" alt=\"%1\">");
        body = QStringLiteral("<h1>%1</h1>").arg(t(kBeasts, lang)) +
               section("fire", kFire, kFireText, lang, image.arg(t(kFire, lang))) +
               section("water", kWater, kWaterText, lang, image.arg(t(kWater, lang))) +
               QStringLiteral("<a href=\"../classes/#fist\">%1</a>").arg(t(kFist, lang));
    } else if (name == "classes") {
        // The "#mage" link is a bare fragment and stays on this page, while the beasts page
        // reaches "fist" from outside.
        body = QStringLiteral("<h1>%1</h1>").arg(t(kClasses, lang)) +
               section("fist", kFist, kFistText, lang,
                       "<img src=\"../../../static/guide/class.png\" alt=\"fist\">") +
               section("mage", kMage, kMageText, lang, QString()) +
               QStringLiteral("<a href=\"#mage\">%1</a>").arg(t(kMage, lang));
    } else {
        // The "regions" div opened here is closed only after the capital section, so both sections
        // are nested in it. The index links to world/#regions, and that fragment therefore covers
        // a heading and two inner sections.
        body = QStringLiteral("<h1>%1</h1>").arg(t(kWorld, lang)) +
               QStringLiteral("<div id=\"regions\"><h2>%1</h2>").arg(t(kRegions, lang)) +
               section("ember-coast", kEmber, kEmberText, lang,
                       "<img src=\"/static/guide/world.png\" alt=\"map\">") +
               section("capital", kCapital, kCapitalText, lang, QString()) + "</div>";
    }
    // Here the furniture comes before the h1, while on the index it follows the h1, so a reader
    // cannot count on the heading being first in "main".
    return furniture(lang) + body + QStringLiteral("<a href=\"../\">%1</a>").arg(t(kBack, lang)) +
           closing(lang);
}

// A generated page of `entries` beasts (four blocks each) with pictures and links, several
// megabytes of HTML: what a very large guide page costs the reader.
std::string largePage(const QString& lang, int entries) {
    // Writes its own head, header and footer instead of calling renderPage, and builds a
    // std::string that the route can serve by offset without converting it.
    std::string html = "<!doctype html><html lang=\"" + lang.toStdString() +
                       "\"><head><meta charset=\"utf-8\"><title>Bestiary</title></head><body>"
                       "<header class=\"site-header\"><a href=\"/\">VELTORA</a></header><main><h1>" +
                       kLarge.in(lang).toStdString() + "</h1>";
    // An estimate that saves repeated reallocation: 12,500 entries reserve 4,125,000 bytes. It is
    // no limit, since the string still grows if the entries need more.
    html.reserve(size_t(entries) * 330);
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        html += "<section id=\"beast-" + n + "\" class=\"entry\"><h2>Beast " + n +
                "</h2><p class=\"lore\">Beast number " + n +
                " roams the Ember Coast at dusk; its element shifts with the tides and the moon.</p>";
        // Entries 0, 50, 100 and so on carry a picture, which makes 250 pictures for 12,500
        // entries. They share one source and differ in alt text.
        if (i % 50 == 0) {
            html += "<img src=\"/static/guide/beast.png\" alt=\"Beast " + n + " portrait\">";
        }
        // Even entries are water and odd ones fire. The link leads to the next entry and wraps at
        // the end: with 12,500 entries, number 12,499 points to beast-0, so every fragment has a
        // target on the page.
        html += "<ul><li>Element: " + std::string(i % 2 ? "fire" : "water") + "</li></ul><a href=\"#beast-" +
                std::to_string((i + 1) % entries) + "\">Next: beast " + std::to_string((i + 1) % entries) +
                "</a></section>";
    }
    html += "</main><footer><p>VELTORA</p></footer></body></html>";
    return html;
}

}  // namespace

// The server matches a pattern against the whole path, so /en/guide, /en/guide/ and
// /en/guide/large/ each fit just one route. matches[0] is the full path, and matches[1] is the
// language.
void registerGuideRoutes(httplib::Server& server) {
    // Without the final slash a browser would resolve the index's "beasts/" to /en/beasts/, so
    // this address only redirects.
    server.Get(R"(/(zh|en|ja)/guide)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/" + req.matches[1].str() + "/guide/");
    });
    server.Get(R"(/(zh|en|ja)/guide/)", [](const httplib::Request& req, httplib::Response& res) {
        const QString lang = QString::fromStdString(req.matches[1]);
        // The empty last field is the signed-in name, so guide pages are drawn as for a signed-out
        // visitor.
        sendHtml(res, 200, renderPage({lang, kGuideTitle.in(lang), "/guide/", {}}, indexMain(lang)));
    });
    server.Get(R"(/(zh|en|ja)/guide/large/)", [](const httplib::Request& req, httplib::Response& res) {
        // atoi gives 0 for text that is not a number, and the clamp raises that to 1. So "abc"
        // yields one entry, 50000 yields 40,000, and a missing parameter yields 12,500.
        const int entries = req.has_param("entries")
                                ? std::clamp(std::atoi(req.get_param_value("entries").c_str()), 1, 40'000)
                                : 12'500;
        // Sent as it is, from a sized provider: compressing megabytes would cost the server seconds.
        auto page = std::make_shared<std::string>(largePage(QString::fromStdString(req.matches[1]), entries));
        // The provider runs after this handler has returned. Its copy of the shared pointer keeps
        // the page alive until the server drops the provider; a reference to the local would
        // dangle.
        res.set_content_provider(page->size(), "text/html; charset=utf-8",
                                 [page](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The server asks for one range at a time within the size
                                     // given above, and a false result from write ends the
                                     // transfer.
                                     return sink.write(page->data() + offset, length);
                                 });
    });
    // The captured name selects the content and also forms the frame's path, so the language links
    // in the header lead to the same subpage in the other languages.
    server.Get(R"(/(zh|en|ja)/guide/(beasts|classes|world)/)",
               [](const httplib::Request& req, httplib::Response& res) {
                   const QString lang = QString::fromStdString(req.matches[1]);
                   const QString name = QString::fromStdString(req.matches[2]);
                   sendHtml(res, 200,
                            renderPage({lang, kGuideTitle.in(lang), "/guide/" + name + "/", {}},
                                       subpageMain(lang, name)));
               });
}

}  // namespace veltora::devserver
