#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace veltora::toolkit {

// What a web view asks before it follows a navigation, for main frame and sub-frames alike, and
// before it opens a new window (a target="_blank" link, window.open), which it asks as a
// main-frame navigation. `userStarted`: the user clicked a link of the main frame (or pressed a
// key on it) a moment ago, as opposed to a page's script, a redirect, a frame or the app's own load.
struct NavigationRequest {
    QUrl url;
    bool isMainFrame{true};
    bool userStarted{false};
};

enum class NavigationDecision { Navigate, Prevent };

// An embedded web view with a JavaScript channel. The App library never sees the engine behind it.
class WebView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WebView() override = default;

    virtual QWidget* widget() = 0;
    virtual void setBackgroundColor(QColor color) = 0;
    virtual void setNavigationDelegate(
        std::function<NavigationDecision(const NavigationRequest&)> delegate) = 0;
    // Scripts call `<name>.postMessage(text)`; each message reaches `onMessage`.
    virtual void addJavaScriptChannel(const QString& name, std::function<void(const QString&)> onMessage) = 0;
    virtual void loadUrl(const QUrl& url) = 0;
    virtual void loadHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void runJavaScript(const QString& script) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;

signals:
    void loadStarted(const QUrl& url);
    void loadProgress(int percent);
    void loadFinished(bool ok);
    void titleChanged(const QString& title);
    void urlChanged(const QUrl& url);
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> create(QWidget* parent) = 0;
};

}  // namespace veltora::toolkit
