/*
 * Builds native widgets on request and tracks them by id. A request is queued, then finds its
 * factory, decodes the parameters and records the widget before the callback runs, so the callback
 * may already use view or disposeView with its id.
 */
#include "platform_view_registry.h"

#include "standard_message_codec.h"

#include <QMetaObject>

namespace veltora::toolkit {

void PlatformViewRegistry::registerFactory(const QString& viewType,
                                           std::unique_ptr<PlatformViewFactory> factory) {
    m_factories.insert(viewType, std::shared_ptr<PlatformViewFactory>(std::move(factory)));
}

void PlatformViewRegistry::requestView(const QString& viewType, const QByteArray& encodedArguments,
                                       CreatedCallback onCreated) {
    QPointer<PlatformViewRegistry> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, viewType, encodedArguments, onCreated = std::move(onCreated)] {
            if (!self) {
                return;
            }
            // Looked up on the queued turn, so a factory registered after the request but before
            // that turn still counts.
            auto factory = self->m_factories.value(viewType);
            if (!factory) {
                onCreated(-1, nullptr);
                return;
            }
            EncodableValue arguments;
            if (!encodedArguments.isEmpty()) {
                try {
                    arguments = StandardMessageCodec::decode(encodedArguments);
                } catch (const CodecError&) {
                    onCreated(-1, nullptr);
                    return;
                }
            }
            // Failed lookups and decodes return before this and use up no id: the first two views
            // get 0 and 1.
            const int64_t id = self->m_nextId++;
            QWidget* widget = factory->create(id, arguments, nullptr);
            self->m_views.insert(id, widget);
            onCreated(id, widget);
        },
        Qt::QueuedConnection);
}

QWidget* PlatformViewRegistry::view(int64_t viewId) const {
    return m_views.value(viewId);
}

void PlatformViewRegistry::disposeView(int64_t viewId) {
    // Taking the entry out makes a repeated or unknown id a no-op; a widget already destroyed
    // elsewhere reads as null here.
    QPointer<QWidget> widget = m_views.take(viewId);
    if (widget) {
        widget->deleteLater();
    }
}

}  // namespace veltora::toolkit
