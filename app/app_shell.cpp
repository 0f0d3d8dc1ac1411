/*
 * Lays out a glass sidebar, a divider and a stack of five slots, and keeps them in step with the
 * selected tab. The sidebar, the keyboard shortcuts and selector() all lead to select(), which
 * records the visit and calls redraw(). That method builds the screens still owed to visited tabs,
 * then passes selection and locale on to the sidebar, the stack and the screens. m_tabs and
 * m_locale must be filled in before the page is built, because labels() reads both.
 */
#include "app/app_shell.h"

#include "app/design_system/token_duo_frame.h"
#include "app/design_system/veltora_backdrop.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "app/shell_tab_screen.h"
#include "toolkit/engine.h"
#include "veltora_apple_ui/app/apple_glass_navigation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kSidebarInset = 10;

// One unit wide, in the cards' border colour.
class ShellDivider final : public QWidget {
public:
    explicit ShellDivider(QWidget* parent) : QWidget(parent) {
        setObjectName("shellDivider");
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), currentVeltoraTheme().cardBorder);
    }
};

}  // namespace

std::vector<ShellTab> AppShell::standardTabs() {
    return {
        {"home", "house", {}},
        {"home_security", "shield", {}},
        {"community", "bubble.left.and.bubble.right", {}},
        {"museum", "books.vertical", {}},
        {"home_more", "ellipsis.circle", {}},
    };
}

AppShell::AppShell(toolkit::Engine& engine, std::vector<ShellTab> tabs, AppLocale locale, QWidget* parent)
    : QWidget(parent), m_tabs(std::move(tabs)), m_locale(std::move(locale)) {
    setObjectName("appShell");
    const std::vector<ShellTab> standard = standardTabs();
    // Fills the list up by position, then cuts it to size: two given tabs gain the standard ones
    // at indexes 2, 3 and 4, while seven lose the last two. redraw() can then index m_tabs with
    // any tab number.
    while (m_tabs.size() < size_t(kTabCount)) {
        m_tabs.push_back(standard[m_tabs.size()]);
    }
    m_tabs.resize(kTabCount);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TokenDuoFrame([this, &engine](QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName("shellPage");
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto* sidebarColumn = new QWidget(page);
        sidebarColumn->setObjectName("shellSidebarColumn");
        auto* column = new QVBoxLayout(sidebarColumn);
        column->setContentsMargins(kSidebarInset, kSidebarInset, kSidebarInset, kSidebarInset);
        m_sidebar = new AppleGlassNavigation(
            engine.platformViews(), engine.appMessenger(), labels(), symbols(), m_selectedIndex,
            [this](int index) { select(index); }, GlassNavigationAxis::Vertical, sidebarColumn);
        column->addWidget(m_sidebar);
        row->addWidget(sidebarColumn);
        row->addWidget(new ShellDivider(page));

        m_content = new QStackedWidget(page);
        m_content->setObjectName("shellContent");
        for (int i = 0; i < kTabCount; ++i) {
            auto* slot = new QWidget(m_content);
            slot->setObjectName(QStringLiteral("shellSlot%1").arg(i));
            auto* slotLayout = new QVBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            m_slots[size_t(i)] = slot;
            m_content->addWidget(slot);
        }
        row->addWidget(m_content, 1);
        return page;
    });
    m_backdrop = new VeltoraBackdrop(frame, std::nullopt, this);
    outer->addWidget(m_backdrop);

    for (int i = 0; i < kTabCount; ++i) {
        // The digit keys have consecutive codes, so i = 0 gives Key_1 and i = 4 gives Key_5. The
        // context limits them to times when focus lies within the shell.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] { handle(SelectTokenTabIntent{i}); });
    }
    // m_visited starts with 0 in it, so this call makes the first tab's screen. It dereferences
    // m_sidebar and m_content, so the page function above must have run by now.
    redraw();
}

std::function<void(int)> AppShell::selector() {
    // The returned function may outlive the shell; the QPointer turns a late call into nothing.
    QPointer<AppShell> self(this);
    return [self](int index) {
        if (self) {
            self->select(index);
        }
    };
}

QWidget* AppShell::screen(int index) const {
    if (index < 0 || index >= kTabCount) {
        return nullptr;
    }
    return m_screens[size_t(index)];
}

void AppShell::select(int index) {
    if (index < 0 || index >= kTabCount) {
        return;
    }
    // The visit has to be recorded before redraw(), which makes screens for visited tabs only.
    m_visited.insert(index);
    const bool changed = index != m_selectedIndex;
    m_selectedIndex = index;
    redraw();
    // Listeners hear of the change after redraw(), when screen(index) already returns whatever
    // screen the tab makes. Choosing the current tab again redraws without a signal.
    if (changed) {
        emit selectedIndexChanged(index);
    }
}

void AppShell::setLocale(const AppLocale& locale) {
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    redraw();
}

QStringList AppShell::labels() const {
    QStringList texts;
    for (const ShellTab& tab : m_tabs) {
        texts.append(AppStrings::text(m_locale, tab.labelKey));
    }
    return texts;
}

QStringList AppShell::symbols() const {
    QStringList names;
    for (const ShellTab& tab : m_tabs) {
        names.append(tab.symbol);
    }
    return names;
}

void AppShell::redraw() {
    for (const int index : m_visited) {
        const auto i = size_t(index);
        // A factory that returned null leaves its entry empty and is asked again at the next
        // redraw.
        if (m_screens[i] || !m_tabs[i].createScreen) {
            continue;
        }
        m_screens[i] = m_tabs[i].createScreen(m_slots[i]);
        if (m_screens[i]) {
            m_screens[i]->setParent(m_slots[i]);
            m_slots[i]->layout()->addWidget(m_screens[i]);
        }
    }
    m_sidebar->setDestinations(labels(), symbols(), m_selectedIndex);
    m_content->setCurrentIndex(m_selectedIndex);
    for (int i = 0; i < kTabCount; ++i) {
        // Hidden screens are told too, so they learn of a new locale and of losing the selection.
        // The cast skips empty entries and screens without this interface.
        if (auto* screen = dynamic_cast<ShellTabScreen*>(m_screens[size_t(i)])) {
            screen->setShellInputs(ShellInputs{m_locale, i == m_selectedIndex});
        }
    }
}

}  // namespace veltora
