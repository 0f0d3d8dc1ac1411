/*
 * Holds what the website's routes share: choosing a translation, escaping text, framing a page,
 * sending it and reading a posted form field. A route builds its main content from escaped text,
 * passes it to renderPage and gives the result to sendHtml. The functions keep no state between
 * calls.
 */
#include "devserver/html_page.h"

#include <httplib.h>

#include <QUrlQuery>

namespace veltora::devserver {

// Any language other than "zh" or "ja" falls back to English, so an unknown code still gives text.
QString Localized::in(const QString& lang) const {
    if (lang == "zh")
        return QString::fromUtf8(zh);
    if (lang == "ja")
        return QString::fromUtf8(ja);
    return QString::fromUtf8(en);
}

// Escapes <, >, & and the double quote but not the single quote, so attributes that hold the
// result must use double quotes.
QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

namespace {
const Localized kSiteName{"VELTORA 官方网站", "VELTORA official website", "VELTORA 公式サイト"};
const Localized kHome{"首页", "Home", "ホーム"};
const Localized kGame{"游戏", "Game", "ゲーム"};
const Localized kNews{"新闻", "News", "ニュース"};
const Localized kGuide{"游戏百科", "Guide", "ゲームガイド"};
const Localized kSupport{"客服中心", "Support", "サポート"};
const Localized kAccount{"账号中心", "Account", "アカウント"};
const Localized kTerms{"服务条款", "Terms of service", "利用規約"};
const Localized kPrivacy{"隐私政策", "Privacy policy", "プライバシーポリシー"};
const Localized kSignedInAs{"已登录：", "Signed in as ", "ログイン中："};
}  // namespace

// Title, name and labels are escaped here, but mainHtml goes in as it is, so callers must escape
// the text within it.
std::string renderPage(const PageFrame& f, const QString& mainHtml) {
    const QString l = "/" + f.lang;
    // Language and path are joined without a separator, "/en" and "/news/" giving "/en/news/", so
    // each path must start with a slash.
    auto link = [&](const QString& path, const Localized& label) {
        return QStringLiteral("<a href=\"%1%2\">%3</a>").arg(l, path, htmlEscape(label.in(f.lang)));
    };
    QString languages;
    for (const char* other : {"zh", "en", "ja"}) {
        // With path "/guide/" and "ja" this links to /ja/guide/. The current language is listed
        // too.
        languages +=
            QStringLiteral("<a href=\"/%1%2\" hreflang=\"%1\">%1</a>").arg(QLatin1String(other), f.path);
    }
    const QString user = f.signedInName.isEmpty()
                             ? QString()
                             : QStringLiteral("<span id=\"signed-in-user\">%1%2</span>")
                                   .arg(htmlEscape(kSignedInAs.in(f.lang)), htmlEscape(f.signedInName));
    // The first arg() call fills %1 to %8 and the second %9 to %14. mainHtml goes in with the last
    // call, so a percent sign followed by a digit in the content is not taken for a marker. A new
    // marker shifts this split.
    const QString page =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<title>%2 · %3</title><link rel=\"stylesheet\" href=\"/static/site.css\"></head><body>"
            "<header class=\"site-header\"><nav>%4%5%6%7%8%9</nav><span "
            "class=\"languages\">%10</span>%11</header>"
            "<main>%12</main>"
            "<footer>%13%14<p>© VELTORA</p></footer></body></html>\n")
            .arg(f.lang, htmlEscape(f.title), htmlEscape(kSiteName.in(f.lang)), link("/", kHome),
                 link("/game/", kGame), link("/news/", kNews), link("/guide/", kGuide),
                 link("/support/", kSupport))
            .arg(link("/support/account/", kAccount), languages, user, mainHtml, link("/terms/", kTerms),
                 link("/corvel-token/privacy/", kPrivacy));
    return page.toStdString();
}

// "no-store" keeps browsers from showing a saved copy, for example one drawn before the user
// signed in or out.
void sendHtml(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, "text/html; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
}

QString formValue(const httplib::Request& req, const char* key) {
    // QUrlQuery does not read "+" as a blank, so it is rewritten before parsing; a real plus
    // arrives as %2B and survives. "a+b%2Bc" becomes "a b+c". A missing field gives an empty
    // string, and of repeated fields the first counts.
    QString body = QString::fromUtf8(QByteArray::fromStdString(req.body));
    body.replace('+', QStringLiteral("%20"));
    return QUrlQuery(body).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

}  // namespace veltora::devserver
