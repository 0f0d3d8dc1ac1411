#pragma once

class QLineEdit;

namespace veltora {

// Enter in `field` goes on to the next control a Tab would reach, as in a form: for fields whose
// Enter sends nothing by itself.
void enterMovesOn(QLineEdit* field);

}  // namespace veltora
