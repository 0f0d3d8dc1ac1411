#pragma once

#include "app/localization/app_locale.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QActionGroup;
class QLabel;
class QMenu;
class QToolButton;

namespace veltora {

// One entry of the language menu: the locale and its name in its own language.
struct LanguageMenuEntry {
    AppLocale locale;
    QString label;
};

// The token tab's header: the brand logo, sized by the window's shortest side, and the language
// menu at its top right.
class TokenBrandHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kLogoResource[] = ":/assets/brand/token-v2/official-logo-transparent.png";

    // The eight entries, in menu order, whatever the current locale.
    static const QList<LanguageMenuEntry>& languageMenuEntries();
    // Logo height and its widest allowed width for a window whose shortest side is `shortestSide`.
    static QSize logoBox(int shortestSide);

    TokenBrandHeader(std::function<void(AppLocale)> onLocaleChanged, QWidget* parent = nullptr);

    void retext(const AppLocale& locale);
    QLabel* logo() const { return m_logo; }
    QToolButton* languageButton() const { return m_language; }
    QMenu* languageMenu() const { return m_menu; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToWindow();
    // The logo at the box's height, narrowed to the width the column leaves it.
    void scaleLogo();

    std::function<void(AppLocale)> m_onLocaleChanged;
    QLabel* m_logo{nullptr};
    QToolButton* m_language{nullptr};
    QMenu* m_menu{nullptr};
    QActionGroup* m_languages{nullptr};
    QWidget* m_watchedWindow{nullptr};
    int m_logoHeight{0};
    QSize m_logoBox;
    int m_scaledForWidth{-1};
};

}  // namespace veltora
