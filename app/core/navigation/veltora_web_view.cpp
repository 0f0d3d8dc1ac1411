/*
 * Shows a web engine's view under a title bar and decides which addresses it may open. Each
 * navigation request passes the rule set in the constructor: official addresses go on, other links
 * the user followed in the main frame are stopped and put to openExternal, and the rest is
 * dropped. Signals from the engine update the address, progress and history members, and redraw
 * copies those into the widgets. The title bar has to be built first, because its layout receives
 * the page view and because retext and redraw use its widgets without null checks.
 */
#include "app/core/navigation/veltora_web_view.h"

#include "app/core/logging/app_log.h"
#include "app/design_system/leaving_keys.h"
#include "app/design_system/open_dialog.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "build_settings.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"
#include "toolkit/platform/url_launcher.h"
#include "toolkit/platform/web_view.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kTitleBarHeight = 52;
constexpr int kIconSize = 20;
constexpr int kProgressLineHeight = 2;

// Builds a flat button for the bar. When no icon comes back for the symbol, the fallback glyph
// becomes its text, so the button is not left blank.
QToolButton* titleBarButton(const char* objectName, const QString& symbol, const QString& fallback,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoRaise(true);
    // A QToolButton takes focus by Tab only by default; this lets a click focus it as well.
    button->setFocusPolicy(Qt::StrongFocus);
    const QIcon icon = symbolIcon(symbol, parent->palette().color(QPalette::WindowText), kIconSize);
    if (icon.isNull()) {
        button->setText(fallback);
    } else {
        button->setIcon(icon);
        button->setIconSize(QSize(kIconSize, kIconSize));
    }
    return button;
}

}  // namespace

// Both services are borrowed and either may be null. The factory is used only during construction,
// but the launcher is kept as a plain pointer and must outlive the page.
VeltoraWebView::VeltoraWebView(QUrl initialAddress, toolkit::WebViewFactory* webViews,
                               toolkit::UrlLauncher* launcher, AppLocale locale, QWidget* parent)
    : QWidget(parent), m_locale(std::move(locale)), m_launcher(launcher), m_currentUri(initialAddress) {
    setObjectName(QStringLiteral("veltoraWebView"));
    buildTitleBar();

    if (webViews) {
        m_controller = webViews->create(this);
    }
    if (m_controller) {
        m_controller->setBackgroundColor(QColor::fromRgba(kBackgroundColor));
        // The rule and the work it queues hold a weak pointer, so that neither depends on the
        // widget still being there when it runs.
        QPointer<VeltoraWebView> self(this);
        m_controller->setNavigationDelegate([self](const toolkit::NavigationRequest& request) {
            const QUrl& url = request.url;
            // A script address is never run as a navigation, nor handed to the system.
            if (!url.isValid() || url.scheme().isEmpty() ||
                url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0) {
                return toolkit::NavigationDecision::Prevent;
            }
            // Tested before the questions of who started the navigation and in which frame, so
            // scripts and frames may move freely among official addresses.
            if (isOfficialUri(url)) {
                return toolkit::NavigationDecision::Navigate;
            }
            // Only the user may be asked to leave, for a link of the page they see: what a page's
            // script or a frame starts is stopped without a word.
            if (!request.userStarted || !request.isMainFrame) {
                return toolkit::NavigationDecision::Prevent;
            }
            // Asked outside the engine's callback; the navigation is stopped either way.
            QTimer::singleShot(0, self, [self, url] {
                if (self) {
                    toolkit::runDetached(self->openExternal(url), lcNavigation, "opening an outside address");
                }
            });
            return toolkit::NavigationDecision::Prevent;
        });
        connect(m_controller.get(), &toolkit::WebView::loadStarted, this, [this](const QUrl& url) {
            // The engine announces a navigation before the rule above refuses it: the title names
            // only what may be shown, so a refused address never reaches it.
            if (url.isValid() && isOfficialUri(url)) {
                // The button that opens the page outside uses this member too, so a refused
                // address does not become the one it offers.
                m_currentUri = url;
                redraw();
            }
        });
        // The success flag is ignored: back and forward are read again after a failed load as
        // well.
        connect(m_controller.get(), &toolkit::WebView::loadFinished, this, [this](bool) {
            toolkit::runDetached(refreshHistoryState(), lcNavigation, "reading the history");
        });
        connect(m_controller.get(), &toolkit::WebView::loadProgress, this, [this](int percent) {
            // Kept within the range of the progress bar, because QProgressBar ignores values
            // outside it: 120 becomes 100.
            m_progress = qBound(0, percent, 100);
            redraw();
        });
        QWidget* view = m_controller->widget();
        view->setObjectName(QStringLiteral("webViewContent"));
        // Typing starts in the page, as in a browser, rather than on the bar above it.
        setFocusProxy(view);
        // The cast holds because buildTitleBar installed a QVBoxLayout on this widget. Stretch 1
        // gives the view the height left over by the bar and the progress line.
        static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
        // Loading starts only after the rule and the signal handlers are in place, so the first
        // navigation goes through them too.
        m_controller->loadUrl(initialAddress);
    } else {
        // Without an engine view, a blank panel of the same colour and object name takes its
        // place, and the title bar keeps its layout.
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("webViewContent"));
        empty->setAutoFillBackground(true);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kBackgroundColor));
        empty->setPalette(palette);
        static_cast<QVBoxLayout*>(layout())->addWidget(empty, 1);
    }
    retext();
    redraw();
}

// Defined here because the header only forward-declares toolkit::WebView, and the unique_ptr needs
// the complete type to delete it.
VeltoraWebView::~VeltoraWebView() = default;

bool VeltoraWebView::isOfficialUri(const QUrl& address) {
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString host = address.host().toLower();
    const QString official = QString::fromLatin1(build::kOfficialHost).toLower();
    if (host == official || host.endsWith(QLatin1Char('.') + official)) {
        return true;
    }
    return host == QString::fromLatin1(build::kAlternativeDomain1).toLower() ||
           host == QString::fromLatin1(build::kAlternativeDomain2).toLower();
}

// Creates the page's column with the bar and the progress line. The constructor appends the page
// view afterwards, so it comes below both.
void VeltoraWebView::buildTitleBar() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("webViewTitleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);

    m_close = titleBarButton("webViewClose", QStringLiteral("xmark"), QStringLiteral("✕"), bar);
    connect(m_close, &QToolButton::clicked, this, [this] { PageNavigator::close(this); });
    pressOnLeavingKeys(m_close);
    row->addWidget(m_close);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(bar);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("webViewTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_host = new QLabel(bar);
    // QLabel's default format guesses whether a text is markup; plain text shows the host exactly
    // as it is.
    m_host->setTextFormat(Qt::PlainText);
    m_host->setObjectName(QStringLiteral("webViewHost"));
    QFont small = m_host->font();
    small.setPointSizeF(small.pointSizeF() * 0.82);
    m_host->setFont(small);
    m_host->setMinimumWidth(1);
    // Ignoring the size hint keeps a long host from widening the page. The label takes whatever
    // width is left, and redraw shortens the text to fit.
    m_host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_title);
    titles->addWidget(m_host);
    row->addLayout(titles, 1);

    // One glyph pair, mirrored, so that back and forward read as one size.
    m_back = titleBarButton("webViewBack", QStringLiteral("chevron.left"), QStringLiteral("‹"), bar);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The bar is built before the engine view and also exists without one, so the handlers
        // test the controller at each click.
        if (m_controller) {
            m_controller->goBack();
        }
    });
    m_forward = titleBarButton("webViewForward", QStringLiteral("chevron.right"), QStringLiteral("›"), bar);
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->goForward();
        }
    });
    m_reload = titleBarButton("webViewReload", QStringLiteral("arrow.clockwise"), QStringLiteral("⟳"), bar);
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->reload();
        }
    });
    m_openExternally = titleBarButton("webViewOpenExternal", QStringLiteral("arrow.up.forward.square"),
                                      QStringLiteral("↗"), bar);
    // Asked like a link that leaves: the page may have changed its address since it was opened.
    connect(m_openExternally, &QToolButton::clicked, this, [this] {
        toolkit::runDetached(openExternal(m_currentUri), lcNavigation, "opening the page outside");
    });
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_reload);
    row->addWidget(m_openExternally);
    column->addWidget(bar);

    m_progressLine = new QProgressBar(this);
    m_progressLine->setObjectName(QStringLiteral("webViewProgress"));
    m_progressLine->setRange(0, 100);
    m_progressLine->setTextVisible(false);
    m_progressLine->setFixedHeight(kProgressLineHeight);
    column->addWidget(m_progressLine);
}

// Only the bar is reworded here; a dialog of openExternal that is already open keeps the language
// it was built with.
void VeltoraWebView::setLocale(AppLocale locale) {
    m_locale = std::move(locale);
    retext();
}

void VeltoraWebView::retext() {
    // The buttons normally show only an icon, so each gets its words twice: as a tooltip for the
    // pointer and as an accessible name for screen readers.
    const auto text = [this](const char* key) { return AppStrings::text(m_locale, QLatin1String(key)); };
    m_close->setToolTip(text("close"));
    m_close->setAccessibleName(text("close"));
    m_back->setToolTip(text("web_back"));
    m_back->setAccessibleName(text("web_back"));
    m_forward->setToolTip(text("web_forward"));
    m_forward->setAccessibleName(text("web_forward"));
    m_reload->setToolTip(text("refresh_status"));
    m_reload->setAccessibleName(text("refresh_status"));
    m_openExternally->setToolTip(text("open_external_browser"));
    m_openExternally->setAccessibleName(text("open_external_browser"));
    m_title->setText(text("official_browser"));
    m_progressLine->setAccessibleName(text("official_browser"));
}

// Copies the state members into the widgets, so callers change the members first and then call
// this.
void VeltoraWebView::redraw() {
    const QString host = m_currentUri.host();
    m_host->setAccessibleName(host);
    // The text is cut to the label's present width, while the tooltip and the accessible name keep
    // the full host. The lower bound of 1 covers a label that has no width yet.
    m_host->setText(m_host->fontMetrics().elidedText(host, Qt::ElideRight, qMax(1, m_host->width())));
    m_host->setToolTip(host);
    m_back->setEnabled(m_canGoBack);
    m_forward->setEnabled(m_canGoForward);
    m_progressLine->setValue(m_progress);
    // The line shows from the initial 0 up to 99 and disappears at 100.
    m_progressLine->setVisible(m_progress <= 99);
}

void VeltoraWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The host was shortened for the old width, so it has to be cut again from the full text.
    redraw();
}

toolkit::ObjectTask<void> VeltoraWebView::refreshHistoryState() {
    // Without an engine view both flags keep their initial false, so back and forward stay
    // disabled.
    if (!m_controller) {
        co_return;
    }
    const bool back = m_controller->canGoBack();
    const bool forward = m_controller->canGoForward();
    m_canGoBack = back;
    m_canGoForward = forward;
    redraw();
    co_return;
}

// The address is taken by value because the coroutine suspends while the dialog is open, and by
// then m_currentUri may have changed or the caller's copy may be gone.
toolkit::ObjectTask<void> VeltoraWebView::openExternal(QUrl address) {
    // An address without a host has only its scheme to show: for a mailto: link the dialog names
    // "mailto".
    const QString destination = address.host().isEmpty() ? address.scheme() : address.host();

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("externalWebsiteDialog"));
    // The dialog deletes itself when it closes, so neither it nor its children may be used after
    // the await below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(AppStrings::text(m_locale, QStringLiteral("external_website_title")));
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* content = new QLabel(AppStrings::text(m_locale, QStringLiteral("external_website_domain")) +
                                   QLatin1Char('\n') + destination,
                               dialog);
    // The destination can come from a link in a page, so it is shown literally and never read as
    // markup.
    content->setTextFormat(Qt::PlainText);
    content->setObjectName(QStringLiteral("externalWebsiteDestination"));
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(AppStrings::text(m_locale, QStringLiteral("cancel")),
                                      QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("externalWebsiteCancel"));
    auto* open = buttons->addButton(AppStrings::text(m_locale, QStringLiteral("open_external_browser")),
                                    QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("externalWebsiteOpen"));
    // Return accepts the dialog unless another button has the focus.
    open->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(heading);
    column->addWidget(content);
    column->addWidget(buttons);

    auto answer = openDialog(dialog);
    const int code = co_await std::move(answer);
    // Cancelling and a missing launcher end the same way: nothing is opened and the page stays
    // where it was.
    if (code != QDialog::Accepted || !m_launcher) {
        co_return;
    }
    auto launched = m_launcher->launch(address);
    co_await std::move(launched);
}

}  // namespace veltora
