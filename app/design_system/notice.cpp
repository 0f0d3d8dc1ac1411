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
        m_label->setMaximumWidth(maxWidth);
        m_label->adjustSize();
        const QSize size = m_label->sizeHint().boundedTo(QSize(maxWidth, window->height()));
        m_label->resize(size.width(), m_label->heightForWidth(size.width()) > 0
                                          ? m_label->heightForWidth(size.width())
                                          : size.height());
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
