#pragma once

#include "binary_messenger.h"
#include "encodable_value.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace veltora::toolkit {

// Builds the native widget of one view type. Creation parameters arrive encoded with the
// standard message codec and are decoded here.
class PlatformViewFactory {
public:
    virtual ~PlatformViewFactory() = default;
    virtual QWidget* create(int64_t viewId, const EncodableValue& arguments, QWidget* parent) = 0;
};

// Allocates view ids and keeps the native widgets the host built, until the app side lets go.
class PlatformViewRegistry final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void registerFactory(const QString& viewType, std::unique_ptr<PlatformViewFactory> factory);
    bool hasFactory(const QString& viewType) const { return m_factories.contains(viewType); }

    using CreatedCallback = std::function<void(int64_t viewId, QWidget* view)>;
    // The id and widget arrive on a later turn of the event loop; an unknown view type or
    // parameters that do not decode answer with id -1 and no widget.
    void requestView(const QString& viewType, const QByteArray& encodedArguments, CreatedCallback onCreated);
    QWidget* view(int64_t viewId) const;
    void disposeView(int64_t viewId);

private:
    QHash<QString, std::shared_ptr<PlatformViewFactory>> m_factories;
    QHash<int64_t, QPointer<QWidget>> m_views;
    int64_t m_nextId{0};
};

}  // namespace veltora::toolkit
