#include <httplib.h>

#include <mutex>

#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/html_page.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

inline constexpr char kWebSessionCookie[] = "veltora_web_session";
constexpr qint64 kWebSessionSeconds = 8 * 3600;

struct SimplePage {
    const char* path;
    Localized title;
    Localized text;
};

const std::vector<SimplePage>& simplePages() {
    static const std::vector<SimplePage> pages{
        {"/",
         {"首页", "Home", "ホーム"},
         {"欢迎来到 VELTORA。", "Welcome to VELTORA.", "VELTORA へようこそ。"}},
        {"/game/",
         {"游戏介绍", "The game", "ゲーム紹介"},
         {"与幻兽一同冒险。", "Adventure together with your phantom beasts.", "幻獣と共に冒険しよう。"}},
        {"/news/",
         {"新闻", "News", "ニュース"},
         {"余烬海岸更新现已上线。", "The Ember Coast update is live.",
          "エンバーコーストのアップデートを配信しました。"}},
        {"/support/",
         {"客服中心", "Support", "サポート"},
         {"需要帮助？请查看常见问题或联系我们。", "Need help? Read the FAQ or contact us.",
          "お困りですか？よくある質問をご覧いただくか、お問い合わせください。"}},
        {"/support/faq/",
         {"常见问题", "FAQ", "よくある質問"},
         {"VELTORA Token 的验证码每 60 秒更新一次。", "VELTORA Token codes change every 60 seconds.",
          "VELTORA Token のコードは 60 秒ごとに変わります。"}},
        {"/terms/",
         {"服务条款", "Terms of service", "利用規約"},
         {"使用本服务即表示您同意本条款。", "Using the service means you accept these terms.",
          "本サービスの利用により本規約に同意したものとみなされます。"}},
        {"/corvel-token/privacy/",
         {"VELTORA Token 隐私政策", "VELTORA Token privacy policy", "VELTORA Token プライバシーポリシー"},
         {"签名密钥从不离开您的设备。", "The signing key never leaves your device.",
          "署名鍵がデバイスの外に出ることはありません。"}},
    };
    return pages;
}

const Localized kNotFound{"页面不存在", "Page not found", "ページが見つかりません"};
const Localized kAccountCenter{"账号中心", "Account Center", "アカウントセンター"};
const Localized kSecurityDevices{"安全设备", "Security devices", "セキュリティデバイス"};
const Localized kEmergency{"紧急解绑", "Emergency unbind", "緊急解除"};
const Localized kForgotPassword{"找回密码", "Forgot password", "パスワードをお忘れの方"};
const Localized kForgotUsername{"找回账号", "Forgot account name", "アカウント名をお忘れの方"};
const Localized kDeletion{"申请删除账号或数据", "Request account or data deletion",
                          "アカウントまたはデータの削除申請"};
const Localized kSignInNeeded{"请在 VELTORA Token 中登录后打开此页面。",
                              "Open this page from the VELTORA Token app while signed in.",
                              "VELTORA Token にログインした状態でこのページを開いてください。"};
const Localized kBindingCode{"绑定码", "Binding code", "バインドコード"};
const Localized kBind{"绑定设备", "Bind device", "デバイスをバインド"};
const Localized kBound{"设备已绑定。", "The device is now bound to your account.",
                       "デバイスをバインドしました。"};
const Localized kNoDevices{"尚无安全设备。", "No security devices yet.",
                           "セキュリティデバイスはまだありません。"};
const Localized kUnbindAll{"解绑全部令牌", "Unbind every token", "すべてのトークンを解除"};
const Localized kUnbound{"已解绑全部令牌。", "Every token was unbound from this account.",
                         "すべてのトークンを解除しました。"};
const Localized kRecoverSent{"如果存在匹配的账号，我们已发送邮件。",
                             "If an account matches, we have sent an e-mail.",
                             "該当するアカウントがあれば、メールを送信しました。"};
const Localized kAccountOrEmail{"账号或邮箱", "Account name or e-mail", "アカウント名またはメールアドレス"};
const Localized kSend{"发送", "Send", "送信"};
const Localized kDeletionSent{"已收到您的删除申请。", "Your deletion request was received.",
                              "削除申請を受け付けました。"};
const Localized kFormExpired{"表单已失效，请刷新页面。", "The form expired. Reload the page.",
                             "フォームの有効期限が切れました。ページを再読み込みしてください。"};
const Localized kSsoFailed{"登录链接已失效或已被使用。", "This sign-in link has expired or was already used.",
                           "このログインリンクは期限切れか、すでに使用されています。"};

struct WebContext {
    QString lang;
    QString path;
    WebSession* session{nullptr};
    Account* account{nullptr};
    QString sessionKey;
};

WebContext contextOf(DevState& state, const httplib::Request& req) {
    WebContext ctx;
    ctx.lang = QString::fromStdString(req.matches[1]);
    ctx.path = QString::fromStdString(req.matches[2]);
    const std::string cookie = cookieValue(req, kWebSessionCookie);
    if (!cookie.empty()) {
        ctx.sessionKey = QString::fromStdString(sha256Hex(cookie));
        auto it = state.webSessions.find(ctx.sessionKey);
        if (it != state.webSessions.end() && it->expiresAt > state.now()) {
            ctx.session = &it.value();
            ctx.account = state.accountById(it->accountId);
        }
    }
    if (!ctx.account) {
        ctx.session = nullptr;
    }
    return ctx;
}

std::string page(const WebContext& ctx, const QString& title, const QString& html) {
    return renderPage({ctx.lang, title, ctx.path, ctx.account ? ctx.account->username : QString()}, html);
}

QString notice(const QString& text, bool error = false) {
    return QStringLiteral("<p id=\"result\" class=\"notice%1\">%2</p>")
        .arg(error ? " error" : "", htmlEscape(text));
}

QString csrfField(const WebContext& ctx) {
    return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">")
        .arg(htmlEscape(ctx.session->csrf));
}

bool csrfMatches(const WebContext& ctx, const httplib::Request& req) {
    const QByteArray given = formValue(req, "csrf").toUtf8();
    const QByteArray expected = ctx.session->csrf.toUtf8();
    return !given.isEmpty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.constData(), expected.constData(), given.size()) == 0;
}

QString accountLink(const WebContext& ctx, const QString& view, const Localized& label) {
    return QStringLiteral("<li><a href=\"/%1/support/account/?view=%2\">%3</a></li>")
        .arg(ctx.lang, view, htmlEscape(label.in(ctx.lang)));
}

QString securityDevicesHtml(DevState& state, const WebContext& ctx, const QString& message, bool error) {
    QString html = QStringLiteral("<h1>%1</h1>").arg(htmlEscape(kSecurityDevices.in(ctx.lang)));
    if (!message.isEmpty()) {
        html += notice(message, error);
    }
    if (!ctx.account) {
        return html + notice(kSignInNeeded.in(ctx.lang));
    }
    QString rows;
    for (const auto& device : state.devices) {
        if (device.accountId == ctx.account->id && device.status != kStatusRevoked) {
            rows += QStringLiteral("<li class=\"device\" data-status=\"%1\">%2 · %3 · %1</li>")
                        .arg(htmlEscape(device.status), htmlEscape(device.displayName),
                             htmlEscape(device.platform));
        }
    }
    html += rows.isEmpty() ? QStringLiteral("<p>%1</p>").arg(htmlEscape(kNoDevices.in(ctx.lang)))
                           : QStringLiteral("<ul id=\"devices\">%1</ul>").arg(rows);
    html +=
        QStringLiteral(
            "<form id=\"binding-form\" method=\"post\" action=\"/%1/support/account/bind\">%2"
            "<label for=\"binding-code\">%3</label>"
            "<input type=\"text\" id=\"binding-code\" name=\"binding_code\" autocomplete=\"off\" required>"
            "<button type=\"submit\" id=\"bind-submit\">%4</button></form>")
            .arg(ctx.lang, csrfField(ctx), htmlEscape(kBindingCode.in(ctx.lang)),
                 htmlEscape(kBind.in(ctx.lang)));
    return html;
}

QString accountHtml(DevState& state, const WebContext& ctx, const QString& view) {
    if (view == "security-devices") {
        return securityDevicesHtml(state, ctx, {}, false);
    }
    if (view == "emergency") {
        QString html = QStringLiteral("<h1>%1</h1>").arg(htmlEscape(kEmergency.in(ctx.lang)));
        if (!ctx.account) {
            return html + notice(kSignInNeeded.in(ctx.lang));
        }
        return html + QStringLiteral(
                          "<form id=\"emergency-form\" method=\"post\" "
                          "action=\"/%1/support/account/emergency-unbind\">%2"
                          "<button type=\"submit\" id=\"emergency-submit\">%3</button></form>")
                          .arg(ctx.lang, csrfField(ctx), htmlEscape(kUnbindAll.in(ctx.lang)));
    }
    if (view == "forgot-password" || view == "forgot-username") {
        const Localized& title = view == "forgot-password" ? kForgotPassword : kForgotUsername;
        return QStringLiteral(
                   "<h1>%1</h1><form id=\"recovery-form\" method=\"post\" "
                   "action=\"/%2/support/account/recover\"><input type=\"hidden\" name=\"view\" value=\"%3\">"
                   "<label for=\"recovery-identity\">%4</label>"
                   "<input type=\"text\" id=\"recovery-identity\" name=\"identity\" required>"
                   "<button type=\"submit\">%5</button></form>")
            .arg(htmlEscape(title.in(ctx.lang)), ctx.lang, view, htmlEscape(kAccountOrEmail.in(ctx.lang)),
                 htmlEscape(kSend.in(ctx.lang)));
    }
    QString html = QStringLiteral("<h1>%1</h1>").arg(htmlEscape(kAccountCenter.in(ctx.lang)));
    if (ctx.account) {
        html += QStringLiteral("<p id=\"account-name\">%1</p><p id=\"account-email\">%2</p>")
                    .arg(htmlEscape(ctx.account->username), htmlEscape(ctx.account->email));
    } else {
        html += notice(kSignInNeeded.in(ctx.lang));
    }
    html += "<ul>" + accountLink(ctx, "security-devices", kSecurityDevices) +
            accountLink(ctx, "emergency", kEmergency) + accountLink(ctx, "forgot-password", kForgotPassword) +
            accountLink(ctx, "forgot-username", kForgotUsername) +
            QStringLiteral("<li><a href=\"/%1/corvel-token/account-deletion/\">%2</a></li>")
                .arg(ctx.lang, htmlEscape(kDeletion.in(ctx.lang))) +
            "</ul>";
    return html;
}

// The website side of binding: the signed-in owner types the code the device shows.
QString bindByCode(DevState& state, const WebContext& ctx, const QString& code, bool& error) {
    error = true;
    Device* device = nullptr;
    for (auto& candidate : state.devices) {
        if (candidate.status != kStatusRevoked && !normaliseBindingCode(code).isEmpty() &&
            normaliseBindingCode(candidate.bindingCode) == normaliseBindingCode(code)) {
            device = &candidate;
        }
    }
    if (!device) {
        return QStringLiteral("device_not_found");
    }
    if (device->accountId != ctx.account->id) {
        return QStringLiteral("cross_account_device_binding_forbidden");
    }
    if (device->status == kStatusActive) {
        return QStringLiteral("device_already_bound");
    }
    if (device->bindingCodeExpiresAt <= state.now()) {
        return QStringLiteral("binding_code_expired");
    }
    if (state.activeDeviceOf(ctx.account->id)) {
        return QStringLiteral("device_replacement_required");
    }
    device->status = kStatusActive;
    device->boundAt = state.now();
    error = false;
    return kBound.in(ctx.lang);
}

void notFound(httplib::Response& res, const QString& lang, const QString& path) {
    sendHtml(res, 404,
             renderPage({lang, kNotFound.in(lang), path, {}},
                        QStringLiteral("<h1>%1</h1>").arg(htmlEscape(kNotFound.in(lang)))));
}

}  // namespace

void registerWebsiteRoutes(httplib::Server& server, DevState& state) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/en/"); });
    server.Get(R"(/(zh|en|ja))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/" + req.matches[1].str() + "/");
    });

    server.Get("/account/sso/exchange", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string ticket = req.has_param("ticket") ? req.get_param_value("ticket") : std::string();
        std::lock_guard lock(state.mutex);
        auto it = state.webSsoTickets.find(QString::fromStdString(sha256Hex(ticket)));
        if (ticket.empty() || it == state.webSsoTickets.end() || it->expiresAt <= state.now() ||
            !state.accountById(it->accountId)) {
            if (it != state.webSsoTickets.end()) {
                state.webSsoTickets.erase(it);
            }
            const QString lang = "en";
            sendHtml(res, 400,
                     renderPage({lang, kSsoFailed.in(lang), "/", {}}, notice(kSsoFailed.in(lang), true)));
            return;
        }
        const WebSsoTicket entry = it.value();
        state.webSsoTickets.erase(it);
        const std::string cookie = randomToken();
        WebSession session;
        session.accountId = entry.accountId;
        session.csrf = QString::fromStdString(randomToken(24));
        session.expiresAt = state.now() + kWebSessionSeconds;
        state.webSessions.insert(QString::fromStdString(sha256Hex(cookie)), session);
        res.set_header("Set-Cookie", std::string(kWebSessionCookie) + "=" + cookie +
                                         "; Path=/; Max-Age=" + std::to_string(kWebSessionSeconds) +
                                         "; HttpOnly; Secure; SameSite=Lax");
        res.set_redirect(entry.targetPath.toStdString());
    });

    server.Get(R"(/(zh|en|ja)(/.*))", [&state](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(state.mutex);
        const WebContext ctx = contextOf(state, req);
        if (ctx.path == "/support/account/") {
            const QString view =
                QString::fromStdString(req.has_param("view") ? req.get_param_value("view") : "");
            sendHtml(res, 200, page(ctx, kAccountCenter.in(ctx.lang), accountHtml(state, ctx, view)));
            return;
        }
        if (ctx.path == "/corvel-token/account-deletion/") {
            QString html = QStringLiteral("<h1>%1</h1>").arg(htmlEscape(kDeletion.in(ctx.lang)));
            if (ctx.account) {
                html += QStringLiteral(
                            "<form id=\"deletion-form\" method=\"post\" "
                            "action=\"/%1/corvel-token/account-deletion/\">%2"
                            "<select name=\"scope\"><option value=\"account\">account</option>"
                            "<option value=\"data\">data</option></select>"
                            "<button type=\"submit\">%3</button></form>")
                            .arg(ctx.lang, csrfField(ctx), htmlEscape(kSend.in(ctx.lang)));
            } else {
                html += notice(kSignInNeeded.in(ctx.lang));
            }
            sendHtml(res, 200, page(ctx, kDeletion.in(ctx.lang), html));
            return;
        }
        for (const SimplePage& p : simplePages()) {
            if (ctx.path == p.path) {
                const QString html =
                    QStringLiteral("<h1>%1</h1><p>%2</p>")
                        .arg(htmlEscape(p.title.in(ctx.lang)), htmlEscape(p.text.in(ctx.lang)));
                sendHtml(res, 200, page(ctx, p.title.in(ctx.lang), html));
                return;
            }
        }
        notFound(res, ctx.lang, ctx.path);
    });

    server.Post(
        R"(/(zh|en|ja)(/support/account/(bind|emergency-unbind|recover)|/corvel-token/account-deletion/))",
        [&state](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(state.mutex);
            const WebContext ctx = contextOf(state, req);
            const std::string action = req.matches[3].str();
            if (action == "recover") {
                // Says the same whether or not the account exists.
                sendHtml(res, 200, page(ctx, kAccountCenter.in(ctx.lang), notice(kRecoverSent.in(ctx.lang))));
                return;
            }
            if (!ctx.account) {
                sendHtml(res, 401,
                         page(ctx, kAccountCenter.in(ctx.lang), notice(kSignInNeeded.in(ctx.lang), true)));
                return;
            }
            if (!csrfMatches(ctx, req)) {
                sendHtml(res, 403,
                         page(ctx, kAccountCenter.in(ctx.lang), notice(kFormExpired.in(ctx.lang), true)));
                return;
            }
            if (action == "bind") {
                bool error = false;
                const QString message = bindByCode(state, ctx, formValue(req, "binding_code"), error);
                sendHtml(res, error ? 409 : 200,
                         page(ctx, kSecurityDevices.in(ctx.lang),
                              securityDevicesHtml(state, ctx, message, error)));
                return;
            }
            if (action == "emergency-unbind") {
                for (auto& device : state.devices) {
                    if (device.accountId == ctx.account->id && device.status != kStatusRevoked) {
                        device.status = kStatusRevoked;
                    }
                }
                sendHtml(res, 200, page(ctx, kEmergency.in(ctx.lang), notice(kUnbound.in(ctx.lang))));
                return;
            }
            state.sendMail(ctx.account->email, ctx.account->username, "account_deletion", QString());
            sendHtml(res, 200, page(ctx, kDeletion.in(ctx.lang), notice(kDeletionSent.in(ctx.lang))));
        });
}

}  // namespace veltora::devserver
