#include "app/design_system/notice.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace veltora {

namespace {

constexpr char kNoticeName[] = "notice";
constexpr int kBottomMargin = 28;
constexpr int kSideMargin = 24;
constexpr int kPadding = 16;

// Keeps the notice at the bottom centre while the window changes size.
class NoticePlacer final : public QObject {
public:
    explicit NoticePlacer(QLabel* label) : QObject(label), m_label(label) { place(); }

    void place() {
        QWidget* window = m_label->parentWidget();
        if (!window) {
            return;
        }
        const int maxWidth = qMax(120, window->width() - 2 * kSideMargin);
        // One line when it fits; wrapped at the window's width otherwise.
        const int oneLine = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2 * kPadding + 2;
        const int width = qMin(maxWidth, oneLine);
        const int height = m_label->heightForWidth(width);
        m_label->resize(width, height > 0 ? height : m_label->sizeHint().height());
        m_label->move((window->width() - m_label->width()) / 2,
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
};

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
    auto* label = new QLabel(text, window);
    label->setObjectName(QLatin1String(kNoticeName));
    label->setAccessibleName(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("QLabel#notice { background: rgba(20, 28, 44, 235); color: white;"
                       " border-radius: 10px; padding: 10px 16px; }"));
    auto* placer = new NoticePlacer(label);
    window->installEventFilter(placer);
    label->show();
    placer->place();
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
