#include "host/plugins/plugin_entries.h"

#include "toolkit/platform/platform_service_error.h"
#include "toolkit/platform/preference_store.h"
#include "toolkit/plugin_registry.h"

#include <QSettings>

namespace veltora::host {

namespace {

constexpr char kNotSaved[] = "preferences_not_saved";

// QSettings writes when it syncs and only records a failure (a read-only or misplaced file) in
// its status; without this check a change would apply now and be gone after a restart.
void requireSaved(QSettings& settings) {
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw toolkit::PlatformServiceError(QString::fromLatin1(kNotSaved),
                                            QStringLiteral("cannot write %1").arg(settings.fileName()));
    }
}

// The user-defaults store: QSettings in its native format under the XDG config folder.
class SettingsPreferenceStore final : public toolkit::PreferenceStore {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override {
        QSettings settings;
        if (!settings.contains(key)) {
            co_return std::nullopt;
        }
        co_return settings.value(key).toString();
    }
    QCoro::Task<void> setString(QString key, QString value) override {
        QSettings settings;
        settings.setValue(key, value);
        requireSaved(settings);
        co_return;
    }
    QCoro::Task<std::optional<QStringList>> getStringList(QString key) override {
        QSettings settings;
        if (!settings.contains(key)) {
            co_return std::nullopt;
        }
        // A one-item list reads back as a plain string; toStringList() covers both.
        co_return settings.value(key).toStringList();
    }
    QCoro::Task<void> setStringList(QString key, QStringList value) override {
        QSettings settings;
        // QSettings cannot tell an empty list from no value; an empty list is stored as absent.
        if (value.isEmpty()) {
            settings.remove(key);
        } else {
            settings.setValue(key, value);
        }
        requireSaved(settings);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        QSettings settings;
        settings.remove(key);
        requireSaved(settings);
        co_return;
    }
};

}  // namespace

void registerPreferenceStorePlugin(toolkit::PluginRegistrar& registrar) {
    static SettingsPreferenceStore store;
    registrar.services().preferenceStore = &store;
}

}  // namespace veltora::host
