#pragma once

#include "platform/platform_services.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace veltora::toolkit {

class BinaryMessenger;
class PlatformSettings;
class PlatformViewRegistry;

// What a plug-in sees while it registers: the host side of the messenger, the view registry, the
// service slots it may fill and the desktop settings it may keep current.
class PluginRegistrar final {
public:
    PluginRegistrar(BinaryMessenger* messenger, PlatformViewRegistry* views, PlatformServices* services,
                    PlatformSettings* settings = nullptr)
        : m_messenger(messenger), m_views(views), m_services(services), m_settings(settings) {}
    BinaryMessenger* messenger() const { return m_messenger; }
    PlatformViewRegistry* platformViews() const { return m_views; }
    PlatformServices& services() const { return *m_services; }
    PlatformSettings* settings() const { return m_settings; }

private:
    BinaryMessenger* m_messenger;
    PlatformViewRegistry* m_views;
    PlatformServices* m_services;
    PlatformSettings* m_settings;
};

using PluginRegisterFunction = std::function<void(PluginRegistrar& registrar)>;

// Registers plug-ins by name, in the order given. A plug-in that throws is reported on the debug
// console and skipped; the next one still registers.
class PluginRegistry final {
public:
    explicit PluginRegistry(PluginRegistrar registrar) : m_registrar(registrar) {}
    bool registerPlugin(const QString& name, const PluginRegisterFunction& registerWith);
    const QStringList& registeredPlugins() const { return m_registered; }

private:
    PluginRegistrar m_registrar;
    QStringList m_registered;
};

}  // namespace veltora::toolkit
