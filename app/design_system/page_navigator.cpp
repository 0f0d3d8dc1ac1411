#include "app/design_system/page_navigator.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <coroutine>
#include <utility>

namespace veltora {

namespace {

constexpr char kNavigatorProperty[] = "veltora.pageNavigator";
constexpr char kPageProperty[] = "veltora.pageEntry";
constexpr char kCoveredProperty[] = "veltora.coveredByPage";

// The wait of one pushed page: ends once, with the page's result or with none.
class PageEntry final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Going with the navigator (the window closed over its pages) ends the wait as well, at once:
    // a resumption left for the event loop would go with this object, and the push and whoever
    // awaits it would stay suspended for good. The push then finds its navigator gone.
    ~PageEntry() override {
        m_finished = true;
        if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) {
            waiting.resume();
        }
    }

    void finish(std::any result) {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_result = std::move(result);
        // The push goes on from the event loop, after whoever closed the page returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) {
                    waiting.resume();
                }
            },
            Qt::QueuedConnection);
    }
    bool isFinished() const { return m_finished; }
    std::any takeResult() { return std::move(m_result); }

    // Awaits the end of the page; ready at once when it already ended.
    struct Ending {
        PageEntry* entry;
        bool await_ready() const noexcept { return entry->m_finished && !entry->m_waiting; }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept { entry->m_waiting = awaiting; }
        void await_resume() const noexcept {}
    };
    Ending ending() { return Ending{this}; }

private:
    bool m_finished{false};
    std::any m_result;
    std::coroutine_handle<> m_waiting;
};

bool takesKeyboard(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(widget->window()) &&
           widget->isEnabled();
}

bool isTextField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return false;
}

// Where the keyboard goes on a page that chose nothing: its first field to type in, as in a form,
// else its first control after the way back.
QWidget* whereTypingStarts(QWidget* page) {
    QWidget* firstControl = nullptr;
    for (QWidget* widget = page->nextInFocusChain(); widget && widget != page;
         widget = widget->nextInFocusChain()) {
        if (!page->isAncestorOf(widget) || !takesKeyboard(widget)) {
            continue;
        }
        if (isTextField(widget)) {
            return widget;
        }
        if (!firstControl && widget->objectName() != QLatin1String("titleBarBack")) {
            firstControl = widget;
        }
    }
    return firstControl;
}

}  // namespace

PageNavigator::PageNavigator(QWidget* host) : QObject(host), m_host(host) {
    host->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    host->installEventFilter(this);
}

PageNavigator::~PageNavigator() {
    if (m_host) {
        m_host->setProperty(kNavigatorProperty, QVariant());
    }
}

QCoro::Task<std::any> PageNavigator::push(QWidget* page) {
    QPointer<PageNavigator> self(this);
    QPointer<QWidget> pagePointer(page);
    auto* entry = new PageEntry(this);
    QPointer<PageEntry> entryPointer(entry);
    page->setProperty(kPageProperty, QVariant::fromValue(static_cast<QObject*>(entry)));
    connect(page, &QObject::destroyed, entry, [entry] { entry->finish({}); });

    // Where the keyboard was before the page: it goes back there when the page closes.
    QPointer<QWidget> focusBefore(QApplication::focusWidget());
    page->setParent(m_host);
    page->setAutoFillBackground(true);
    page->setGeometry(m_host->rect());
    page->show();
    page->raise();
    // A page that chose where typing starts while it was shown keeps that choice.
    if (!page->isAncestorOf(QApplication::focusWidget())) {
        QWidget* start = page->focusProxy() ? nullptr : whereTypingStarts(page);
        (start ? start : page)->setFocus(Qt::OtherFocusReason);
    }
    m_pages.append(page);
    updateCovering();

    if (!entry->isFinished()) {
        auto ending = entry->ending();
        co_await ending;
    }
    if (!self || !entryPointer) {
        co_return std::any{};
    }
    std::any result = entry->takeResult();
    entry->deleteLater();
    m_pages.removeAll(pagePointer);
    m_pages.removeAll(nullptr);
    if (pagePointer) {
        pagePointer->hide();
        pagePointer->deleteLater();
    }
    updateCovering();
    if (focusBefore && focusBefore->isVisible() && focusBefore->window() == m_host->window()) {
        focusBefore->setFocus(Qt::OtherFocusReason);
    }
    co_return result;
}

bool PageNavigator::close(QWidget* widget, std::any result) {
    for (QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* entry = qobject_cast<PageEntry*>(current->property(kPageProperty).value<QObject*>())) {
            if (entry->isFinished()) {
                return false;
            }
            entry->finish(std::move(result));
            return true;
        }
    }
    return false;
}

void PageNavigator::updateCovering() {
    if (!m_host) {
        return;
    }
    QWidget* top = topPage();
    for (QWidget* child : m_host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Overlays that take no input (a cross-fade) have no part in focus or the tree.
        if (child->isWindow() || child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            continue;
        }
        const bool covered = child->property(kCoveredProperty).toBool();
        if (top && child != top) {
            if (!covered && !child->isHidden()) {
                child->setProperty(kCoveredProperty, true);
                child->hide();
            }
        } else if (covered) {
            child->setProperty(kCoveredProperty, QVariant());
            child->show();
        }
    }
    if (top && !top->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != top) {
        QWidget* start = top->focusProxy() ? nullptr : whereTypingStarts(top);
        (start ? start : top)->setFocus(Qt::OtherFocusReason);
    }
}

PageNavigator* PageNavigator::of(QWidget* widget) {
    for (QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* navigator =
                qobject_cast<PageNavigator*>(current->property(kNavigatorProperty).value<QObject*>())) {
            return navigator;
        }
    }
    return nullptr;
}

QWidget* PageNavigator::topPage() const {
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

int PageNavigator::depth() const {
    return static_cast<int>(
        std::count_if(m_pages.begin(), m_pages.end(), [](const auto& page) { return !page.isNull(); }));
}

bool PageNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) {
        for (const auto& page : m_pages) {
            if (page) {
                page->setGeometry(m_host->rect());
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace veltora

#include "page_navigator.moc"
