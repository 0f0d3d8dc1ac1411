#include "host/plugins/plugin_entries.h"
#include "host/plugins/web_view_module.h"

#include "toolkit/engine.h"
#include "toolkit/platform/web_view.h"
#include "toolkit/plugin_registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QtDebug>

#include <stdexcept>

// Qt's own hook for the context QtWebEngine shares its GL resources with (QtWebEngine declares it
// the same way); the public attribute for it can only be set before the application exists.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace veltora::host {

namespace {

// Hands out the module's web views, loading the module on the first request. A module that does
// not load gives no view, as a platform without a web view would; it is not tried again.
class LoadOnFirstUseWebViewFactory final : public toolkit::WebViewFactory {
public:
    explicit LoadOnFirstUseWebViewFactory(const QString& modulePath) : m_module(modulePath) {}

    std::unique_ptr<toolkit::WebView> create(QWidget* parent) override {
        toolkit::WebViewFactory* engine = engineFactory();
        return engine ? engine->create(parent) : nullptr;
    }

private:
    toolkit::WebViewFactory* engineFactory() {
        if (m_engine || m_failed) {
            return m_engine;
        }
        // QtWebEngine 6.4 reads the shared context's format whether or not it draws with GL. The web
        // view composes in software (the module turns Chromium's GPU use off), so a context that
        // is never created is enough, and no GL library is loaded for it.
        if (!qt_gl_global_share_context()) {
            qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
        }
        // Nothing of the app draws with GL; without this, QtWebEngine's first question about GL
        // loads the X server's GL integration and a software GL driver.
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        }
        // Never unloaded: QtWebEngine cannot be shut down and started again in one process.
        const auto entry = reinterpret_cast<WebViewFactoryEntry>(m_module.resolve(kWebViewFactoryEntry));
        m_engine = entry ? entry() : nullptr;
        if (!m_engine) {
            m_failed = true;
            qWarning("web view: the module did not load (%s); pages open without a web view",
                     qPrintable(m_module.errorString()));
        }
        return m_engine;
    }

    QLibrary m_module;
    toolkit::WebViewFactory* m_engine{nullptr};
    bool m_failed{false};
};

}  // namespace

void registerWebViewPlugin(toolkit::PluginRegistrar& registrar) {
    const QString modulePath = toolkit::Engine::privateLibraryPath(QString::fromLatin1(kWebViewModuleFile));
    if (!QFileInfo::exists(modulePath)) {
        throw std::runtime_error("the web view module is not installed beside the program");
    }
    static LoadOnFirstUseWebViewFactory factory(modulePath);
    registrar.services().webViewFactory = &factory;
}

}  // namespace veltora::host
