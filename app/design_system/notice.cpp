#include "app/design_system/notice.h"

#include "app/design_system/wrapping_label.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace veltora {

namespace {

constexpr char kNoticeName[] = "notice";
constexpr int kBottomMargin = 28;
constexpr int kSideMargin = 24;
constexpr int kPadding = 16;

// Keeps the notice at the bottom, centred on the screen that raised it (the content beside the
// sidebar, not the whole window), while the window changes size.
class NoticePlacer final : public QObject {
public:
    NoticePlacer(QLabel* label, QWidget* anchor) : QObject(label), m_label(label), m_anchor(anchor) {
        place();
    }

    void place() {
        QWidget* window = m_label->parentWidget();
        if (!window) {
            return;
        }
        QRect area = window->rect();
        if (m_anchor && m_anchor != window && m_anchor->isVisible()) {
            const QRect anchor(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
            area.setLeft(std::max(area.left(), anchor.left()));
            area.setRight(std::min(area.right(), anchor.right()));
        }
        const int maxWidth = qMax(120, area.width() - 2 * kSideMargin);
        // One line when it fits; wrapped at the window's width otherwise.
        const int oneLine = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2 * kPadding + 2;
        const int width = qMin(maxWidth, oneLine);
        const int height = m_label->heightForWidth(width);
        m_label->resize(width, height > 0 ? height : m_label->sizeHint().height());
        m_label->move(area.left() + (area.width() - m_label->width()) / 2,
                      window->height() - m_label->height() - kBottomMargin);
        m_label->raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }

private:
    QLabel* m_label;
    QPointer<QWidget> m_anchor;
};

// The screen of the shell or the pushed page that holds `widget`: its topmost ancestor below the
// window that is narrower than the window (the content beside the sidebar); the window itself
// when there is none.
QWidget* anchorOf(QWidget* widget) {
    QWidget* window = widget->window();
    QWidget* anchor = window;
    for (QWidget* current = widget; current && current != window; current = current->parentWidget()) {
        if (current->width() < window->width()) {
            anchor = current;
        }
    }
    return anchor;
}

}  // namespace

QWidget* showNotice(QWidget* anyWidgetInWindow, const QString& text, std::chrono::milliseconds duration) {
    if (!anyWidgetInWindow) {
        return nullptr;
    }
    QWidget* window = anyWidgetInWindow->window();
    for (auto* old : window->findChildren<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* label = new WrappingLabel(text, window);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(kNoticeName));
    label->setAccessibleName(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("QLabel#notice { background: rgba(20, 28, 44, 235); color: white;"
                       " border-radius: 10px; padding: 10px 16px; }"));
    auto* placer = new NoticePlacer(label, anchorOf(anyWidgetInWindow));
    window->installEventFilter(placer);
    label->show();
    placer->place();
    // A reader speaks it as it appears, as a sighted user sees it.
    QAccessibleEvent appeared(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&appeared);
    QPointer<QLabel> pointer(label);
    QTimer::singleShot(duration, label, [pointer] {
        if (pointer) {
            pointer->hide();
            pointer->deleteLater();
        }
    });
    return label;
}

}  // namespace veltora
