#pragma once

#include <QString>
#include <chrono>

class QWidget;

namespace veltora {

// A short message at the bottom of the window that holds `anyWidgetInWindow`; it goes by itself
// after `duration` and replaces the notice shown before. The label is named "notice".
QWidget* showNotice(QWidget* anyWidgetInWindow, const QString& text,
                    std::chrono::milliseconds duration = std::chrono::milliseconds(3500));

}  // namespace veltora
