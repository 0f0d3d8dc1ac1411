#pragma once

#include "app/localization/app_locale.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QStackedWidget;

namespace veltora::toolkit {
class Engine;
}

namespace veltora {

class AppleGlassNavigation;
class VeltoraBackdrop;

// The keyboard command that selects a tab by index.
struct SelectTokenTabIntent {
    int index;
};

// One tab: the label's string key, its sidebar symbol, and how its screen is made (empty: the
// slot stays an empty placeholder).
struct ShellTab {
    QString labelKey;
    QString symbol;
    std::function<QWidget*(QWidget* parent)> createScreen;
};

// The app's one main screen: the glass sidebar with five tabs, a one-unit divider and the
// selected tab's screen, over the backdrop. A tab's screen is made the first time the tab is
// chosen and lives, with its state, until the shell ends.
class AppShell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;

    // Home, Token, Community, Museum, More: keys and symbols, without screens.
    static std::vector<ShellTab> standardTabs();

    AppShell(toolkit::Engine& engine, std::vector<ShellTab> tabs, AppLocale locale,
             QWidget* parent = nullptr);

    // Indexes outside 0 to 4 change nothing.
    void select(int index);
    void handle(const SelectTokenTabIntent& intent) { select(intent.index); }
    std::function<void(int)> selector();

    void setLocale(const AppLocale& locale);
    const AppLocale& locale() const { return m_locale; }
    int selectedIndex() const { return m_selectedIndex; }
    const QSet<int>& visitedTabs() const { return m_visited; }
    // The tab's screen, or none before its first visit.
    QWidget* screen(int index) const;
    AppleGlassNavigation* sidebar() const { return m_sidebar; }

signals:
    void selectedIndexChanged(int index);

private:
    void redraw();
    QStringList labels() const;
    QStringList symbols() const;

    std::vector<ShellTab> m_tabs;
    AppLocale m_locale;
    int m_selectedIndex{0};
    QSet<int> m_visited{0};
    VeltoraBackdrop* m_backdrop{nullptr};
    AppleGlassNavigation* m_sidebar{nullptr};
    QStackedWidget* m_content{nullptr};
    std::array<QWidget*, kTabCount> m_slots{};
    std::array<QWidget*, kTabCount> m_screens{};
};

}  // namespace veltora
