/*
 * Turns an Enter key press on a focused button into a click, through one event filter on the
 * application object.
 */
#include "app/design_system/keyboard_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

namespace veltora {

void KeyboardActivation::install() {
    static KeyboardActivation* installed = nullptr;
    if (!installed && qApp) {
        installed = new KeyboardActivation(qApp);
        qApp->installEventFilter(installed);
    }
}

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; repeats of a
    // held key are passed on.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat() ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() || qobject_cast<QCheckBox*>(button) ||
        qobject_cast<QRadioButton*>(button)) {
        return false;
    }
    button->animateClick();
    // Returning true keeps the key from the button and its parents.
    return true;
}

}  // namespace veltora
