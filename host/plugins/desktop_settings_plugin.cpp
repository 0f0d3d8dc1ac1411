/*
 * Feeds the desktop's colour scheme, locale and animation preference into the toolkit's platform
 * settings. A watcher first applies what Qt knows locally, then subscribes to the settings portal
 * and reads its current values asynchronously. Replies and change signals meet in one function
 * that maps a namespace and key to a setter. The watcher is a child of the settings object and is
 * deleted with it.
 */
#include "host/plugins/plugin_entries.h"

#include "toolkit/platform/platform_settings.h"
#include "toolkit/plugin_registry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <stdexcept>

namespace veltora::host {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";

// An unknown number counts as no preference, and so does a value that is no number, since toUInt()
// then gives 0.
toolkit::ColorScheme schemeFromPortal(uint value) {
    switch (value) {
        case 1:
            return toolkit::ColorScheme::Dark;
        case 2:
            return toolkit::ColorScheme::Light;
        default:
            return toolkit::ColorScheme::NoPreference;
    }
}

// Qt 6.4 has no colour-scheme hint: a dark window colour means a dark desktop theme.
toolkit::ColorScheme schemeFromPalette() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a window colour of lightness 48 gives Dark. One of 240
    // gives NoPreference rather than Light, as a light palette alone does not show that the user
    // chose it.
    return window.lightness() < 128 ? toolkit::ColorScheme::Dark : toolkit::ColorScheme::NoPreference;
}

QVariant unwrap(QVariant value) {
    // The portal nests the value in one or two variants depending on its version.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        // A uint wrapped twice takes two passes; a value that is not wrapped skips the loop.
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Keeps the engine's view of the desktop current: the colour scheme (XDG desktop portal
// "color-scheme", falling back to the palette) and reduce motion (the portal's
// "org.gnome.desktop.interface" "enable-animations" when the desktop exposes it).
class DesktopSettingsWatcher final : public QObject {
    Q_OBJECT
public:
    explicit DesktopSettingsWatcher(toolkit::PlatformSettings* settings)
        : QObject(settings), m_settings(settings) {
        // The palette's answer stands until the portal gives a value, and for good without a
        // session bus.
        m_settings->setColorScheme(schemeFromPalette());
        m_settings->setLocale(QLocale::system());
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        // Subscribed before the reads, so a change made while they are under way is not missed.
        // The slot is found by its text signature, which must keep matching the declared argument
        // types.
        bus.connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged", this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        read(kAppearanceNamespace, "color-scheme");
        read("org.gnome.desktop.interface", "enable-animations");
    }

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        apply(ns, key, unwrap(value.variant()));
    }

private:
    void read(const QString& ns, const QString& key) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
        call << ns << key;
        // Nothing blocks here. The watcher is a child of this object, so a reply still pending at
        // destruction is dropped.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, ns, key] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (!reply.isError()) {
                apply(ns, key, unwrap(reply.value().variant()));
            }
        });
    }

    void apply(const QString& ns, const QString& key, const QVariant& value) {
        if (ns == kAppearanceNamespace && key == "color-scheme") {
            m_settings->setColorScheme(schemeFromPortal(value.toUInt()));
        } else if (ns == "org.gnome.desktop.interface" && key == "enable-animations") {
            // The meaning is inverted: animations enabled (true) becomes reduce motion false.
            m_settings->setReduceMotion(!value.toBool());
        }
    }

    toolkit::PlatformSettings* m_settings;
};

}  // namespace

void registerDesktopSettingsPlugin(toolkit::PluginRegistrar& registrar) {
    // Checked first because the watcher's constructor dereferences the pointer.
    if (!registrar.settings()) {
        throw std::runtime_error("no platform settings to keep");
    }
    new DesktopSettingsWatcher(registrar.settings());
}

}  // namespace veltora::host

#include "desktop_settings_plugin.moc"
