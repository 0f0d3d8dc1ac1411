/*
 * Keeps a page's error line in the theme's error colour and its texts in the locale of the nearest
 * appearance carrier. Both are driven from event(): a show, palette or style change repaints the
 * line, while a show or a new parent looks the carrier up again and calls the subclass's retext().
 */
#include "app/design_system/pushed_page.h"

#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/veltora_theme.h"

#include <QEvent>
#include <QLabel>

namespace veltora {

void PushedPage::markErrorLine(QLabel* line) {
    m_errorLine = line;
    paintErrorLine();
}

void PushedPage::paintErrorLine() {
    if (!m_errorLine) {
        return;
    }
    // A style sheet, not the palette: the application's style sheet restores saved palettes.
    m_errorLine->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(currentVeltoraTheme().error.name(QColor::HexArgb)));
}

bool PushedPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            paintErrorLine();
            break;
        default:
            break;
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        auto* carrier = TokenAppleAppearance::of(this);
        // A page shown again under the same carrier keeps its connection; retext() below runs even
        // when no carrier is found.
        if (carrier && carrier != m_localeCarrier) {
            m_localeCarrier = carrier;
            connect(carrier, &TokenAppleAppearance::localeChanged, this, &PushedPage::retext,
                    Qt::UniqueConnection);
        }
        retext();
    }
    return handled;
}

}  // namespace veltora
