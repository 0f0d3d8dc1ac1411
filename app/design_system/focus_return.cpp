#include "app/design_system/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace veltora {

void FocusReturn::install() {
    static FocusReturn* installed = nullptr;
    if (!installed && qApp) {
        installed = new FocusReturn(qApp);
        qApp->installEventFilter(installed);
    }
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here, also those Qt Quick and the web engine send to
    // objects of their own that are not whole yet or no longer: the two kinds wanted are picked
    // before the receiver is looked at.
    const QEvent::Type type = event->type();
    if ((type != QEvent::FocusOut && type != QEvent::EnabledChange) || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (type) {
        case QEvent::FocusOut:
            // Qt marks the widget disabled before it hands the keyboard on, so a focus lost while
            // disabled is one taken by the disabling.
            if (!widget->isEnabled()) {
                // A page disables its buttons one after another, and the keyboard runs along
                // them: the one to return to is the first.
                if (!m_lost || widget != m_movedTo) {
                    m_lost = widget;
                }
                m_movedTo = QApplication::focusWidget();
            }
            break;
        case QEvent::EnabledChange:
            if (widget == m_lost && widget->isEnabled()) {
                const bool untouched = QApplication::focusWidget() == m_movedTo;
                QPointer<QWidget> lost = m_lost;
                m_lost.clear();
                m_movedTo.clear();
                if (untouched && lost->isVisible() && lost->focusPolicy() != Qt::NoFocus) {
                    lost->setFocus(Qt::OtherFocusReason);
                }
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace veltora
