#pragma once

#include "app/localization/app_locale.h"
#include "toolkit/object_task.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QProgressBar;
class QToolButton;

namespace veltora {

namespace toolkit {
class UrlLauncher;
class WebView;
class WebViewFactory;
}  // namespace toolkit

// The app's own browser page for the official website. Anything that leaves the official hosts,
// in the page or in one of its frames, is stopped and offered to the system browser.
class VeltoraWebView final : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kBackgroundColor = 0xFF07152F;

    VeltoraWebView(QUrl initialAddress, toolkit::WebViewFactory* webViews, toolkit::UrlLauncher* launcher,
                   AppLocale locale, QWidget* parent = nullptr);
    ~VeltoraWebView() override;

    // https on the official host or any subdomain of it, or exactly one of the two alternative
    // domains; the host compared in lower case.
    static bool isOfficialUri(const QUrl& address);

    // Asks the user, and on consent hands the address to the system. Nothing is reported.
    toolkit::ObjectTask<void> openExternal(QUrl address);
    toolkit::ObjectTask<void> refreshHistoryState();

    void setLocale(AppLocale locale);

    int progress() const { return m_progress; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    const QUrl& currentUri() const { return m_currentUri; }
    toolkit::WebView* controller() const { return m_controller.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTitleBar();
    void retext();
    void redraw();

    AppLocale m_locale;
    toolkit::UrlLauncher* m_launcher;
    std::unique_ptr<toolkit::WebView> m_controller;
    int m_progress{0};
    bool m_canGoBack{false};
    bool m_canGoForward{false};
    QUrl m_currentUri;

    QToolButton* m_close{nullptr};
    QLabel* m_title{nullptr};
    QLabel* m_host{nullptr};
    QToolButton* m_back{nullptr};
    QToolButton* m_forward{nullptr};
    QToolButton* m_reload{nullptr};
    QToolButton* m_openExternally{nullptr};
    QProgressBar* m_progressLine{nullptr};
};

}  // namespace veltora
