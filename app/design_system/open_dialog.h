#pragma once

#include <qcoro/qcorotask.h>

class QDialog;

namespace veltora {

// Opens `dialog` window-modal without a nested event loop and yields its result code; a dialog
// destroyed before it finished counts as rejected.
QCoro::Task<int> openDialog(QDialog* dialog);

}  // namespace veltora
