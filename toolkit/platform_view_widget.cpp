/*
 * Embeds a native widget that arrives later: the constructor sends the request, the callback
 * adopts the view and emits created, and whichever of callback and destructor runs last has the
 * registry dispose of it.
 */
#include "platform_view_widget.h"

#include "platform_view_registry.h"

#include <QVBoxLayout>

namespace veltora::toolkit {

PlatformViewWidget::PlatformViewWidget(PlatformViewRegistry* registry, const QString& viewType,
                                       const QByteArray& creationParams, QWidget* parent)
    : QWidget(parent), m_registry(registry) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!registry) {
        return;
    }
    QPointer<PlatformViewWidget> self(this);
    registry->requestView(viewType, creationParams, [self, registry = m_registry](int64_t id, QWidget* view) {
        if (!self) {
            // Nobody wants the view any more.
            if (registry && id >= 0) {
                // The destructor ran while the id was still -1 and released nothing, so the late
                // view is released here.
                registry->disposeView(id);
            }
            return;
        }
        if (id < 0 || !view) {
            return;
        }
        self->m_viewId = id;
        self->m_native = view;
        view->setParent(self);
        self->layout()->addWidget(view);
        view->show();
        emit self->created(id);
    });
}

PlatformViewWidget::~PlatformViewWidget() {
    if (m_registry && m_viewId >= 0) {
        // The adopted view is normally also a child and dies with this widget; Qt then discards
        // the pending deferred delete.
        m_registry->disposeView(m_viewId);
    }
}

}  // namespace veltora::toolkit
