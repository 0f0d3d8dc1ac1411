/*
 * Moves the keyboard on from a line edit when Enter is pressed, walking Qt's circular focus chain
 * from it.
 */
#include "app/design_system/enter_moves_on.h"

#include <QLineEdit>

namespace veltora {

void enterMovesOn(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] {
        // Coming back round to `field` ends the walk and leaves the focus where it was.
        for (QWidget* next = field->nextInFocusChain(); next && next != field;
             next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() &&
                next->window() == field->window()) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
}

}  // namespace veltora
