// The web view on QtWebEngine, built as a module of its own (host/plugins/web_view_module.h): the
// host loads it when the first web page opens, so a start-up maps none of Chromium.
#include "host/plugins/web_view_module.h"

#include "build_settings.h"
#include "host/chromium_flags.h"
#include "host/plugins/development_backend.h"
#include "toolkit/platform/web_view.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtDebug>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

#include <memory>
#include <optional>
#include <stdexcept>

namespace veltora::host {

namespace {

constexpr std::chrono::milliseconds kTrimAfterClose{1500};
// As long as Chromium counts a click as the user's for a new window.
constexpr std::chrono::seconds kUserGestureLifespan{5};
constexpr char kChannelScriptName[] = "veltora-javascript-channels";
constexpr char kWebChannelLibrary[] = ":/qtwebchannel/qwebchannel.js";

// Chromium's resolver sends every official host, and the human-check provider, to the reference
// backend; TLS still runs against the original host name.
QString hostResolverRules(const QString& backend) {
    QStringList rules;
    for (const char* domain : kOfficialDomains) {
        rules << QStringLiteral("MAP %1 %2").arg(QLatin1String(domain), backend);
        rules << QStringLiteral("MAP *.%1 %2").arg(QLatin1String(domain), backend);
    }
    rules << QStringLiteral("MAP %1 %2").arg(QLatin1String(kHumanCheckHost), backend);
    return QStringLiteral("--host-resolver-rules=\"%1\"").arg(rules.join(','));
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr toX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()), &X509_free);
}

// True only when the chain Chromium rejected leads to the development authority and its leaf
// names `host`. Chromium reports one error for a certificate with several faults, the unknown
// authority before a wrong name, so the name is checked here as well.
bool chainsToAuthority(const QList<QSslCertificate>& chain, const QSslCertificate& authority,
                       const QString& host) {
    if (chain.isEmpty()) {
        return false;
    }
    X509Ptr root = toX509(authority);
    X509Ptr leaf = toX509(chain.first());
    if (!root || !leaf) {
        return false;
    }
    const QByteArray name = host.toLatin1();
    const bool named = QHostAddress(host).isNull()
                           ? X509_check_host(leaf.get(), name.constData(), size_t(name.size()),
                                             X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1
                           : X509_check_ip_asc(leaf.get(), name.constData(), 0) == 1;
    if (host.isEmpty() || !named) {
        return false;
    }
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    if (!store || !intermediates || !context || X509_STORE_add_cert(store.get(), root.get()) != 1) {
        return false;
    }
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (X509Ptr link = toX509(chain.at(i))) {
            sk_X509_push(intermediates.get(), link.release());
        }
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) {
        return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

// Scripts reach each channel as window.<name>.postMessage(text). Messages posted before the
// channel's transport is connected are queued, so a page may post from its first script.
QString channelScript(const QStringList& names) {
    QFile library(QString::fromLatin1(kWebChannelLibrary));
    if (!library.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the web channel library is missing");
    }
    const QString namesJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(library.readAll()) + QStringLiteral(R"JS(
;(function () {
  var names = %1;
  var targets = {};
  var queues = {};
  names.forEach(function (name) {
    queues[name] = [];
    window[name] = {
      postMessage: function (text) {
        text = String(text);
        if (targets[name]) { targets[name].postMessage(text); } else { queues[name].push(text); }
      }
    };
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    names.forEach(function (name) {
      targets[name] = channel.objects[name];
      queues[name].forEach(function (text) { targets[name].postMessage(text); });
      queues[name] = [];
    });
  });
})();
)JS")
                                                      .arg(namesJson);
}

// After a page closed, Chromium frees what the page held over the next moments. Then the heap
// hands its free pages back, and the engine's code, read from its library file, is given back to
// the kernel too: a later page reads it again from the file (mostly from the page cache).
void giveBackEngineMemory() {
    malloc_trim(0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray engineLibrary = QByteArrayLiteral("libQt6WebEngineCore");
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // "start-end perms offset dev inode path": only the library's pages that are never written.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).contains(engineLibrary) || fields.at(1).contains('w')) {
            continue;
        }
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false;
        bool endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start) {
            // Kernels before 5.4 do not know the advice and refuse it; the pages then simply stay.
            madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
        }
    }
}

class ChannelEndpoint final : public QObject {
    Q_OBJECT
public:
    ChannelEndpoint(std::function<void(const QString&)> onMessage, QObject* parent)
        : QObject(parent), m_onMessage(std::move(onMessage)) {}

public slots:
    void postMessage(const QString& text) {
        if (m_onMessage) {
            m_onMessage(text);
        }
    }

private:
    std::function<void(const QString&)> m_onMessage;
};

class GuardedPage final : public QWebEnginePage {
    Q_OBJECT
public:
    GuardedPage(QWebEngineProfile* profile, const DevelopmentBackend* backend, QObject* parent)
        : QWebEnginePage(profile, parent), m_backend(backend) {
        if constexpr (build::kIsDevelopment) {
            connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
                if (m_backend && error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                    chainsToAuthority(error.certificateChain(), m_backend->authority, error.url().host())) {
                    error.acceptCertificate();
                    return;
                }
                error.rejectCertificate();
            });
        }
    }

    void setDelegate(std::function<toolkit::NavigationDecision(const toolkit::NavigationRequest&)> delegate) {
        m_delegate = std::move(delegate);
    }

    // A new window is never made: its address is asked like a main-frame navigation, and an
    // address the delegate allows opens in this page.
    void askForNewWindow(const QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        // Chromium knows the gesture here; the click it used is spent like one used below.
        const bool userStarted = request.isUserInitiated() && takeUserGesture();
        if (m_delegate && m_delegate({url, true, userStarted}) == toolkit::NavigationDecision::Navigate) {
            load(url);
        }
    }

    void noteUserGesture() { m_lastGesture = std::chrono::steady_clock::now(); }

    // The next main-frame load is the app's own document: it arrives as a data: URL, and the
    // delegate is shown the base address the document was given instead.
    void expectOwnDocument(QUrl baseUrl) { m_ownDocumentBase = std::move(baseUrl); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        QUrl reported = url;
        if (isMainFrame && m_ownDocumentBase && url.scheme() == QLatin1String("data")) {
            reported = *m_ownDocumentBase;
            m_ownDocumentBase.reset();
        }
        if (!m_delegate) {
            return true;
        }
        // Chromium reports a script's navigation as a link click too, and QtWebEngine does not tell
        // whether a gesture led to it: only a click or key of the user's on this page, a moment ago
        // and not yet spent on another navigation, makes it the user's.
        const bool userStarted = type == NavigationTypeLinkClicked && isMainFrame && takeUserGesture();
        return m_delegate({reported, isMainFrame, userStarted}) == toolkit::NavigationDecision::Navigate;
    }

private:
    bool takeUserGesture() {
        if (!m_lastGesture || std::chrono::steady_clock::now() - *m_lastGesture > kUserGestureLifespan) {
            return false;
        }
        m_lastGesture.reset();
        return true;
    }

    const DevelopmentBackend* m_backend;
    std::function<toolkit::NavigationDecision(const toolkit::NavigationRequest&)> m_delegate;
    std::optional<QUrl> m_ownDocumentBase;
    std::optional<std::chrono::steady_clock::time_point> m_lastGesture;
};

class QtWebEngineWebView final : public toolkit::WebView {
    Q_OBJECT
public:
    // Each page has a profile of its own, off the record and gone with the page: closing the
    // browser ends the website's session and gives back the memory and renderer the page held.
    QtWebEngineWebView(QWidget* parent, const DevelopmentBackend* backend)
        : m_profile(std::make_unique<QWebEngineProfile>()), m_view(new QWebEngineView(parent)) {
        m_view->setObjectName(QStringLiteral("webEngineView"));
        m_page = new GuardedPage(m_profile.get(), backend, m_view);
        auto* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        m_view->setPage(m_page);
        // Input reaches the widget QtWebEngine puts inside the view (its focus proxy), made later.
        m_view->installEventFilter(this);

        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                emit loadStarted(info.url());
            }
        });
        connect(m_page, &QWebEnginePage::loadProgress, this, &WebView::loadProgress);
        connect(m_page, &QWebEnginePage::loadFinished, this, &WebView::loadFinished);
        connect(m_page, &QWebEnginePage::titleChanged, this, &WebView::titleChanged);
        connect(m_page, &QWebEnginePage::urlChanged, this, &WebView::urlChanged);
        connect(
            m_page, &QWebEnginePage::newWindowRequested, m_page,
            [page = m_page.data()](QWebEngineNewWindowRequest& request) { page->askForNewWindow(request); });
    }

    ~QtWebEngineWebView() override {
        // The widget may already have gone with its parent; otherwise it goes with this handle.
        // Either way the page is gone before its profile, as QtWebEngine requires.
        delete m_view.data();
        m_profile.reset();
        QTimer::singleShot(kTrimAfterClose, QCoreApplication::instance(), &giveBackEngineMemory);
    }

    QWidget* widget() override { return m_view; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
                if (watched == m_view) {
                    static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
                }
                break;
            case QEvent::KeyPress: {
                // As in Chromium, Escape and a modifier on its own do not count as the user acting.
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape || key == Qt::Key_Shift || key == Qt::Key_Control ||
                    key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr) {
                    break;
                }
                [[fallthrough]];
            }
            case QEvent::MouseButtonRelease:
            case QEvent::TouchEnd:
                if (m_page && watched != m_view) {
                    m_page->noteUserGesture();
                }
                break;
            default:
                break;
        }
        return false;
    }

    void setBackgroundColor(QColor color) override {
        if (m_page) {
            m_page->setBackgroundColor(color);
        }
    }

    void setNavigationDelegate(
        std::function<toolkit::NavigationDecision(const toolkit::NavigationRequest&)> delegate) override {
        if (m_page) {
            m_page->setDelegate(std::move(delegate));
        }
    }

    void addJavaScriptChannel(const QString& name, std::function<void(const QString&)> onMessage) override {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
        if (!identifier.match(name).hasMatch() || m_channelNames.contains(name)) {
            throw std::invalid_argument("a JavaScript channel needs a new identifier as its name");
        }
        if (!m_page) {
            return;
        }
        if (!m_channel) {
            m_channel = new QWebChannel(m_page);
            m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
        }
        m_channel->registerObject(name, new ChannelEndpoint(std::move(onMessage), m_channel));
        m_channelNames << name;

        auto& scripts = m_page->scripts();
        for (const auto& old : scripts.find(QString::fromLatin1(kChannelScriptName))) {
            scripts.remove(old);
        }
        QWebEngineScript script;
        script.setName(QString::fromLatin1(kChannelScriptName));
        script.setSourceCode(channelScript(m_channelNames));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        scripts.insert(script);
    }

    void loadUrl(const QUrl& url) override {
        if (m_view) {
            m_view->load(url);
        }
    }

    void loadHtml(const QString& html, const QUrl& baseUrl) override {
        if (m_page) {
            m_page->expectOwnDocument(baseUrl);
            m_page->setHtml(html, baseUrl);
        }
    }

    void runJavaScript(const QString& script) override {
        if (m_page) {
            m_page->runJavaScript(script, QWebEngineScript::MainWorld);
        }
    }

    void goBack() override {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Back);
        }
    }
    void goForward() override {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Forward);
        }
    }
    void reload() override {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Reload);
        }
    }
    bool canGoBack() const override { return m_page && m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page && m_page->history()->canGoForward(); }
    QString title() const override { return m_page ? m_page->title() : QString(); }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view;
    QPointer<GuardedPage> m_page;
    QPointer<QWebChannel> m_channel;
    QStringList m_channelNames;
};

class QtWebEngineWebViewFactory final : public toolkit::WebViewFactory {
public:
    explicit QtWebEngineWebViewFactory(std::optional<DevelopmentBackend> backend)
        : m_backend(std::move(backend)) {}

    std::unique_ptr<toolkit::WebView> create(QWidget* parent) override {
        return std::make_unique<QtWebEngineWebView>(parent, m_backend ? &*m_backend : nullptr);
    }

private:
    std::optional<DevelopmentBackend> m_backend;
};

// Called once, before the first page: Chromium reads its flags when that page starts it.
toolkit::WebViewFactory* createWebViewFactory() {
    if (!QFile::exists(QString::fromLatin1(kWebChannelLibrary))) {
        qWarning("web view: QtWebChannel's script library is not available");
        return nullptr;
    }
    ChromiumFlags flags =
        chromiumFlagsFor(qEnvironmentVariable(kChromiumFlagsVariable), kThisBuild, geteuid() == 0);
    // Qt Quick draws the pages in software too; left to itself it would make a GL context and
    // load a software GL driver (some 40 MB) that no page needs.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    std::optional<DevelopmentBackend> backend;
    if constexpr (build::kIsDevelopment) {
        backend = developmentBackendFromEnvironment("web view");
        if (backend && !flags.flags.contains(QLatin1String("--host-resolver-rules"))) {
            flags.flags += QLatin1Char(' ') + hostResolverRules(backend->address());
        }
    }
    applyChromiumFlags(flags, kThisBuild);
    static QtWebEngineWebViewFactory factory(std::move(backend));
    return &factory;
}

}  // namespace

}  // namespace veltora::host

extern "C" Q_DECL_EXPORT veltora::toolkit::WebViewFactory* veltora_web_view_factory() {
    return veltora::host::createWebViewFactory();
}

#include "web_view_plugin.moc"
