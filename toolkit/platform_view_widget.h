#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace veltora::toolkit {

class PlatformViewRegistry;

// The app side of an embedded native view: asks the registry for a view of `viewType`, learns its
// id asynchronously (created), embeds the native widget filling this one, and frees it when gone.
class PlatformViewWidget final : public QWidget {
    Q_OBJECT
public:
    PlatformViewWidget(PlatformViewRegistry* registry, const QString& viewType,
                       const QByteArray& creationParams, QWidget* parent = nullptr);
    ~PlatformViewWidget() override;

    int64_t viewId() const { return m_viewId; }
    QWidget* nativeView() const { return m_native; }

signals:
    void created(int64_t viewId);

private:
    QPointer<PlatformViewRegistry> m_registry;
    int64_t m_viewId{-1};
    QPointer<QWidget> m_native;
};

}  // namespace veltora::toolkit
