#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace veltora {

namespace toolkit {
class WebView;
class WebViewFactory;
}  // namespace toolkit

// The human check failed, or cannot run now; the message names which.
class TurnstileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller waited the whole time limit for a proof.
class TurnstileTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The human check: a small web view that hosts the provider's challenge and hands out, on
// request, a one-time proof for a named action.
class TurnstileChallenge final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "TokenBridge";
    static constexpr char kActionRegister[] = "register";
    static constexpr char kActionRegisterEmail[] = "register_email";
    static constexpr char kNotReady[] = "Security verification is not ready";
    static constexpr char kUnavailable[] = "Security verification unavailable";
    static constexpr int kHeight = 100;
    static constexpr std::chrono::milliseconds kDefaultProofTimeout{std::chrono::seconds(45)};

    // The provider's published script address.
    static QUrl defaultProviderScript();
    // The official web origin the page is loaded under.
    static QUrl pageBaseUrl();
    static QString pageHtml(const QString& siteKey, const QUrl& providerScript);

    explicit TurnstileChallenge(toolkit::WebViewFactory* webViews, QWidget* parent = nullptr,
                                std::chrono::milliseconds proofTimeout = kDefaultProofTimeout,
                                QUrl providerScript = defaultProviderScript());
    ~TurnstileChallenge() override;

    // A proof token for "register" or "register_email". Fails with std::invalid_argument for any
    // other action, TurnstileError (not ready / unavailable) or TurnstileTimeout.
    QCoro::Task<QString> proof(QString action);

    bool isLoaded() const { return m_loaded; }
    bool hasPendingRequest() const { return !m_pending.isNull(); }

private:
    void onMessage(const QString& message);

    std::chrono::milliseconds m_proofTimeout;
    std::unique_ptr<toolkit::WebView> m_controller;
    QPointer<QObject> m_pending;
    bool m_loaded{false};
};

}  // namespace veltora
