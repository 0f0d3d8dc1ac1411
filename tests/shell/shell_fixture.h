/*
 * Supplies the shell tests with an engine, five tabs and screens that record what the shell does
 * to them. The tabs' factories log each creation in the fixture, and the shell later passes its
 * inputs to the screens made this way. A fixture must outlive the shells built from it, since they
 * use its engine and their factories point back to it.
 */
#pragma once

#include "app/app_shell.h"
#include "app/shell_tab_screen.h"
#include "tests/support/run_task.h"
#include "toolkit/engine.h"
#include "veltora_apple_ui/app/apple_glass_navigation.h"
#include "veltora_apple_ui/app/apple_glass_view.h"
#include "veltora_apple_ui/glass_protocol.h"
#include "veltora_apple_ui/plugin/glass_controls.h"
#include "veltora_apple_ui/plugin/veltora_apple_ui_plugin.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace veltora::test {

// A tab screen that remembers every input the shell handed it, and holds typed state.
class RecordingScreen final : public QWidget, public ShellTabScreen {
public:
    explicit RecordingScreen(QWidget* parent) : QWidget(parent), field(new QLineEdit(this)) {
        (new QVBoxLayout(this))->addWidget(field);
    }
    void setShellInputs(const ShellInputs& in) override { inputs.push_back(in); }
    // Oldest first, so back() is the current state. Calling back() is valid only once the shell
    // has handed over a first input.
    std::vector<ShellInputs> inputs;
    QLineEdit* field;
};

// An engine with the real glass plug-in, and the five standard tabs with recording screens
// (or none where `withScreen` is false).
struct ShellFixture {
    explicit ShellFixture(std::array<bool, AppShell::kTabCount> withScreen = {true, true, true, true, true}) {
        // Registered before a shell is built, so that the sidebar's glass view can get its native
        // view.
        engine.plugins().registerPlugin(glass::kPluginName, host::registerVeltoraAppleUiPlugin);
        tabs = AppShell::standardTabs();
        for (int i = 0; i < AppShell::kTabCount; ++i) {
            if (withScreen[size_t(i)]) {
                // The factory captures this, so the fixture must not be copied or moved once it is
                // built. A tab without a screen keeps an empty createScreen.
                tabs[size_t(i)].createScreen = [this, i](QWidget* parent) {
                    created.push_back(i);
                    return new RecordingScreen(parent);
                };
            }
        }
    }

    std::unique_ptr<AppShell> makeShell(AppLocale locale = {"en", {}, {}}) {
        auto shell = std::make_unique<AppShell>(engine, tabs, locale);
        shell->resize(900, 640);
        shell->show();
        // Lets queued events run, so the sidebar's native view can be inspected as soon as the
        // shell is returned.
        spinEventLoop(std::chrono::milliseconds(10));
        return shell;
    }

    // Gives null for a tab with no screen yet. RecordingScreen has no Q_OBJECT macro, so
    // qobject_cast cannot be used here.
    static RecordingScreen* recording(const AppShell& shell, int index) {
        return dynamic_cast<RecordingScreen*>(shell.screen(index));
    }
    static host::GlassControls* sidebarNative(const AppShell& shell) {
        return qobject_cast<host::GlassControls*>(shell.sidebar()->glassView()->nativeView());
    }

    toolkit::Engine engine;
    std::vector<ShellTab> tabs;
    // Tab indexes in order of creation; a screen made twice would appear twice.
    std::vector<int> created;
};

}  // namespace veltora::test
