/*
 * Stacks an optional title bar over an optional body that takes the remaining height, and turns
 * the bar's back press into closing the page.
 */
#include "app/design_system/token_duo_scaffold.h"

#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"

#include <QVBoxLayout>

namespace veltora {

TokenDuoScaffold::TokenDuoScaffold(TokenTitleBar* titleBar, QWidget* body, QWidget* parent)
    : QWidget(parent), m_titleBar(titleBar), m_body(body) {
    setObjectName("tokenDuoScaffold");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_titleBar) {
        column->addWidget(m_titleBar);
        connect(m_titleBar, &TokenTitleBar::backPressed, this, [this] {
            // Listeners run before the page closes; close() on the widget itself is the fallback
            // when no navigator took the request.
            emit backRequested();
            // A pushed page ends through its navigator, which hands back "no result".
            if (!PageNavigator::close(this)) {
                close();
            }
        });
    }
    if (m_body) {
        column->addWidget(m_body, 1);
    }
}

}  // namespace veltora
