#pragma once

#include "toolkit/platform/url_launcher.h"
#include "toolkit/platform/web_view.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace veltora::test {

// A web view whose engine events the test plays by hand: progress steps such as 99 that a real
// engine gives only by chance, and history states on demand.
class ScriptedWebView final : public toolkit::WebView {
public:
    explicit ScriptedWebView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    ~ScriptedWebView() override { delete m_widget.data(); }

    QWidget* widget() override { return m_widget; }
    void setBackgroundColor(QColor color) override { background = color; }
    void setNavigationDelegate(
        std::function<toolkit::NavigationDecision(const toolkit::NavigationRequest&)> d) override {
        delegate = std::move(d);
    }
    void addJavaScriptChannel(const QString& name, std::function<void(const QString&)> onMessage) override {
        channels.insert(name, std::move(onMessage));
    }
    void loadUrl(const QUrl& url) override { loaded << url; }
    void loadHtml(const QString& html, const QUrl& baseUrl) override {
        this->html = html;
        this->baseUrl = baseUrl;
    }
    void runJavaScript(const QString& script) override { scripts << script; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    void reload() override { ++reloads; }
    bool canGoBack() const override { return historyBack; }
    bool canGoForward() const override { return historyForward; }
    QString title() const override { return {}; }
    QUrl url() const override { return loaded.isEmpty() ? QUrl() : loaded.last(); }

    // What the engine would ask before following a link, a redirect or a frame; by default a
    // link the user clicked.
    toolkit::NavigationDecision navigate(const QUrl& url, bool mainFrame = true, bool userStarted = true) {
        return delegate ? delegate({url, mainFrame, userStarted}) : toolkit::NavigationDecision::Navigate;
    }

    QPointer<QWidget> m_widget;
    QColor background;
    std::function<toolkit::NavigationDecision(const toolkit::NavigationRequest&)> delegate;
    QHash<QString, std::function<void(const QString&)>> channels;
    QList<QUrl> loaded;
    QString html;
    QUrl baseUrl;
    QStringList scripts;
    int backs{0};
    int forwards{0};
    int reloads{0};
    bool historyBack{false};
    bool historyForward{false};
};

class ScriptedWebViewFactory final : public toolkit::WebViewFactory {
public:
    std::unique_ptr<toolkit::WebView> create(QWidget* parent) override {
        auto view = std::make_unique<ScriptedWebView>(parent);
        last = view.get();
        return view;
    }
    ScriptedWebView* last{nullptr};
};

// The system browser cannot be started here: this one records what it was handed.
class RecordingUrlLauncher final : public toolkit::UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override {
        launched << url;
        co_return accepts;
    }
    QList<QUrl> launched;
    bool accepts{true};
};

}  // namespace veltora::test
