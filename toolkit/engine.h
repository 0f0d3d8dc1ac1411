#pragma once

#include "binary_messenger.h"
#include "platform/platform_services.h"
#include "platform/platform_settings.h"
#include "platform_view_registry.h"
#include "plugin_registry.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace veltora::toolkit {

class Engine;

// The entry every App library exports; it builds the root and hands it to setRootWidget.
extern "C" {
using AppEntryFunction = int (*)(Engine* engine);
}
inline constexpr const char kAppEntrySymbol[] = "veltora_app_main";

// Runs one App library: loads it, starts its entry, and carries what both sides share — the
// messenger's two ends, the platform views, the platform services and the desktop's settings.
class Engine final : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    // Loads the library and runs its entry on the next turn of the event loop, so that plug-ins
    // registered right after start() are in place before the app's first line runs.
    bool start(const QString& libraryPath);
    // Runs an entry linked into this process (tests).
    void startWithEntry(AppEntryFunction entry);
    QString lastError() const { return m_lastError; }
    bool isRunning() const { return m_entryRan; }

    BinaryMessenger* appMessenger() const { return m_hub->appSide(); }
    BinaryMessenger* hostMessenger() const { return m_hub->hostSide(); }
    PlatformViewRegistry* platformViews() const { return m_views; }
    PlatformServices& services() { return m_services; }
    PlatformSettings* settings() const { return m_settings; }
    PluginRegistry& plugins() { return m_plugins; }

    void setRootWidget(QWidget* root);
    QWidget* rootWidget() const { return m_root; }

    // The default place of the App library beside the running program.
    static QString defaultAppLibraryPath();
    // Where one of the program's own libraries or modules is: installed in its private folder, or
    // in the build tree's lib/ or beside the program. The bare name when none is found.
    static QString privateLibraryPath(const QString& fileName);

signals:
    void rootWidgetChanged(QWidget* root);
    void started();

private:
    MessengerHub* m_hub;
    PlatformViewRegistry* m_views;
    PlatformSettings* m_settings;
    PlatformServices m_services;
    PluginRegistry m_plugins;
    std::unique_ptr<QLibrary> m_library;
    QPointer<QWidget> m_root;
    QString m_lastError;
    bool m_entryRan{false};
};

}  // namespace veltora::toolkit
