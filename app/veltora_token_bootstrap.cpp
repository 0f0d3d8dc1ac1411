#include "app/veltora_token_bootstrap.h"

#include "toolkit/engine.h"

namespace veltora {

VeltoraTokenBootstrap::VeltoraTokenBootstrap(toolkit::Engine& engine, QWidget* parent)
    : QWidget(parent), m_engine(engine) {
    setObjectName("veltoraTokenBootstrap");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF07152F));
    setPalette(p);
}

}  // namespace veltora
