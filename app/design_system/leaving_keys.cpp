/*
 * Lets the keyboard click a button through shortcuts that are its children and so go with it.
 */
#include "app/design_system/leaving_keys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

namespace veltora {

void pressOnLeavingKeys(QAbstractButton* button) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto* shortcut = new QShortcut(keys, button);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
}

}  // namespace veltora
