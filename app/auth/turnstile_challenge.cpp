/*
 * Runs the provider's human check in an embedded web page and turns its answer into an awaited
 * token. The constructor opens the message channel and loads the page; proof() then registers a
 * pending request, calls the page's requestProof() and waits. The page answers over the channel,
 * onMessage() settles the request, and the waiting coroutine returns the token or throws. Both
 * sides share m_pending: while it is set, a further proof() is refused.
 */
#include "app/auth/turnstile_challenge.h"

#include "build_settings.h"
#include "toolkit/platform/web_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include <qcoro/qcorosignal.h>

namespace veltora {

namespace {

constexpr char kProviderHost[] = "challenges.cloudflare.com";
constexpr char kProviderScriptPath[] = "/turnstile/v0/api.js";
constexpr char kProviderScriptQuery[] = "render=explicit";
constexpr char kErrorPrefix[] = "error:";

// One request for a proof: settles once, with a token or with a failure.
class PendingProof final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The token is stored before the signal because listeners read it through token(); nullopt
    // stands for a failure.
    void settle(std::optional<QString> token) {
        m_token = std::move(token);
        emit settled();
    }
    const std::optional<QString>& token() const { return m_token; }

signals:
    void settled();

private:
    std::optional<QString> m_token;
};

// One caller's wait: ends when the request settles, when the time limit passes, or when the view
// goes, whichever comes first.
class ProofWait final : public QObject {
    Q_OBJECT
public:
    enum class End { Settled, TimedOut, ViewGone };
    // The first cause wins: a time limit that fires after the answer changes nothing, and ended()
    // is emitted at most once.
    void end(End how) {
        if (m_ended) {
            return;
        }
        m_ended = true;
        m_how = how;
        emit ended();
    }
    bool hasEnded() const { return m_ended; }
    End how() const { return m_how; }

signals:
    void ended();

private:
    bool m_ended{false};
    End m_how{End::Settled};
};

// Wraps the text in a one-element array, ["abc"], and strips the brackets, which leaves "abc" with
// its quotes. The page template therefore adds no quotes around these values.
QString jsonString(const QString& text) {
    // A JSON string literal is a JavaScript string literal: the value cannot leave its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

}  // namespace

QUrl TurnstileChallenge::defaultProviderScript() {
    QUrl script;
    script.setScheme(QStringLiteral("https"));
    script.setHost(QLatin1String(kProviderHost));
    script.setPath(QLatin1String(kProviderScriptPath));
    script.setQuery(QLatin1String(kProviderScriptQuery));
    return script;
}

QUrl TurnstileChallenge::pageBaseUrl() {
    return QUrl(QStringLiteral("https://") + QLatin1String(build::kOfficialHost) + QLatin1Char('/'));
}

QString TurnstileChallenge::pageHtml(const QString& siteKey, const QUrl& providerScript) {
    const QString bridge = QLatin1String(kChannelName);
    // One arg() call with three values replaces the markers in a single pass. Chained calls could
    // mistake a percent escape in the script address for another marker.
    return QStringLiteral(R"HTML(<!DOCTYPE html>
<html>
<head>
<meta name="viewport" content="width=device-width,initial-scale=1">
<script src=%1 async defer></script>
<meta name="color-scheme" content="light">
<style>html,body{margin:0;padding:0;background:#ffffff;color:#1b1b1f;overflow:hidden}#challenge{min-height:70px}</style>
</head>
<body>
<div id="challenge"></div>
<script>
window.requestProof = function (action) {
  if (!window.turnstile) {
    %2.postMessage('error:unavailable');
    return;
  }
  document.getElementById('challenge').innerHTML = '';
  try {
    var widget = window.turnstile.render('#challenge', {
      sitekey: %3,
      action: action,
      theme: 'light',
      execution: 'execute',
      callback: function (token) { %2.postMessage(token); },
      'error-callback': function () { %2.postMessage('error:challenge'); }
    });
    window.turnstile.execute(widget);
  } catch (e) {
    %2.postMessage('error:render');
  }
};
</script>
</body>
</html>
)HTML")
        .arg(jsonString(providerScript.toString(QUrl::FullyEncoded)), bridge, jsonString(siteKey));
}

TurnstileChallenge::TurnstileChallenge(toolkit::WebViewFactory* webViews, QWidget* parent,
                                       std::chrono::milliseconds proofTimeout, QUrl providerScript)
    : QWidget(parent), m_proofTimeout(proofTimeout) {
    setObjectName(QStringLiteral("turnstileChallenge"));
    setFixedHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (webViews) {
        m_controller = webViews->create(this);
    }
    // Without a web view the widget stays an empty strip of fixed height, and proof() fails as not
    // ready.
    if (!m_controller) {
        return;
    }
    layout->addWidget(m_controller->widget());
    // The channel and the loadFinished connection come before loadHtml(), so the page finds its
    // bridge and the load signal is not missed. The channel callback has no context object that
    // would disconnect it, hence the guarded pointer.
    QPointer<TurnstileChallenge> self(this);
    m_controller->addJavaScriptChannel(QLatin1String(kChannelName), [self](const QString& message) {
        if (self) {
            self->onMessage(message);
        }
    });
    connect(m_controller.get(), &toolkit::WebView::loadFinished, this, [this](bool) { m_loaded = true; });
    // The check is drawn light on a light surface of its own, whatever the app's appearance: on a
    // dark page its dark text would not read.
    m_controller->setBackgroundColor(Qt::white);
    m_controller->loadHtml(pageHtml(QLatin1String(build::kTurnstileSiteKey), providerScript), pageBaseUrl());
}

// Defined here because destroying m_controller needs the complete WebView type, which the header
// only forward-declares.
TurnstileChallenge::~TurnstileChallenge() = default;

void TurnstileChallenge::onMessage(const QString& message) {
    auto* pending = qobject_cast<PendingProof*>(m_pending.data());
    if (!pending) {
        return;
    }
    // Cleared before settling, because settle() emits synchronously and may resume a caller that
    // asks for another proof at once, which a set m_pending would refuse. deleteLater() keeps the
    // request alive while its own signal is being delivered.
    m_pending.clear();
    pending->deleteLater();
    if (message.startsWith(QLatin1String(kErrorPrefix))) {
        pending->settle(std::nullopt);
        return;
    }
    pending->settle(message);
}

QCoro::Task<QString> TurnstileChallenge::proof(QString action) {
    if (action != QLatin1String(kActionRegister) && action != QLatin1String(kActionRegisterEmail)) {
        throw std::invalid_argument("not a human-check action: " + action.toStdString());
    }
    // m_pending survives a timeout, so new requests are refused until the page has answered the
    // old one. A late token can then not be taken for the answer to a newer request.
    if (!m_loaded || m_pending || !m_controller) {
        throw TurnstileError(kNotReady);
    }
    auto* pending = new PendingProof(this);
    m_pending = pending;

    ProofWait wait;
    std::optional<QString> token;
    // The token is copied out because the request is deleted soon after it settles. With &wait as
    // context the connection ends together with this wait, so a late answer cannot write to locals
    // that are gone.
    connect(pending, &PendingProof::settled, &wait, [&wait, &token, pending] {
        token = pending->token();
        wait.end(ProofWait::End::Settled);
    });
    // Destroying the view also destroys its child request, which then never settles; this ends the
    // wait at once instead of at the time limit. The code after the await must not touch members,
    // as the view may be gone by then.
    connect(this, &QObject::destroyed, &wait, [&wait] { wait.end(ProofWait::End::ViewGone); });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &wait, [&wait] { wait.end(ProofWait::End::TimedOut); });
    limit.start(m_proofTimeout);

    // The action is put between quotes unescaped, which relies on the check at the top admitting
    // just two plain words.
    m_controller->runJavaScript(QStringLiteral("window.requestProof('%1')").arg(action));
    // The answer may arrive while runJavaScript() is still running, and awaiting ended() after it
    // was emitted would not resume.
    if (!wait.hasEnded()) {
        auto ending = qCoro(&wait, &ProofWait::ended);
        co_await std::move(ending);
    }
    switch (wait.how()) {
        case ProofWait::End::TimedOut:
            // Only this wait ends; the request stays pending until the page answers.
            throw TurnstileTimeout("Security verification timed out");
        case ProofWait::End::ViewGone:
            throw TurnstileError(kUnavailable);
        case ProofWait::End::Settled:
            break;
    }
    if (!token) {
        throw TurnstileError(kUnavailable);
    }
    co_return *token;
}

}  // namespace veltora

#include "turnstile_challenge.moc"
