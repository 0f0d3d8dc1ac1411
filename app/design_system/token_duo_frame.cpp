/*
 * Shows the one page its builder returns, filling the frame without margins; the constructor
 * builds it, and rebuild() replaces it.
 */
#include "app/design_system/token_duo_frame.h"

#include <QVBoxLayout>

namespace veltora {

TokenDuoFrame::TokenDuoFrame(Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)) {
    setObjectName("tokenDuoFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

void TokenDuoFrame::rebuild() {
    if (m_page) {
        layout()->removeWidget(m_page);
        // Deletion waits for the event loop, so a handler running inside the old page may call
        // rebuild().
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (!m_builder) {
        return;
    }
    m_page = m_builder(this);
    if (m_page) {
        m_page->setParent(this);
        layout()->addWidget(m_page);
    }
}

}  // namespace veltora
