/*
 * Keeps the label apart from the shown text, so label and busy state may be set in either order: a
 * label set while busy appears once the button is idle again.
 */
#include "app/design_system/busy_button.h"

#include "app/design_system/veltora_theme.h"

#include <QProgressBar>

namespace veltora {

BusyButton::BusyButton(QWidget* parent) : QPushButton(parent), m_spinner(new QProgressBar(this)) {
    setDefault(true);
    setButtonStyle(this, ButtonStyle::Filled);
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    // An empty range makes QProgressBar show endless activity instead of a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedHeight(4);
    m_spinner->hide();
}

void BusyButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    if (!m_busy) {
        setText(label);
    }
}

void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    setText(busy ? QString() : m_label);
    m_spinner->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // Centred, a third of the width: a 300-pixel button gets a 100-pixel bar at x = 100.
    const int spinnerWidth = width() / 3;
    m_spinner->setGeometry((width() - spinnerWidth) / 2, (height() - m_spinner->height()) / 2, spinnerWidth,
                           m_spinner->height());
}

}  // namespace veltora
