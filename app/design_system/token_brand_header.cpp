/*
 * Shows the brand logo beside a language menu and keeps the logo fitted to the window. An event
 * filter on the top-level window feeds fitToWindow(), which picks one of two boxes and fixes the
 * heights; scaleLogo() then renders the image for the width the layout really gives. Picking a
 * language only calls the callback; the texts and the ticked entry change when retext() is called
 * with a locale.
 */
#include "app/design_system/token_brand_header.h"

#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "symbols/system_symbol.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace veltora {

namespace {

// Above this shortest window side the header uses its large logo.
constexpr int kLargeWindowSide = 600;
constexpr int kHeaderExtraHeight = 12;

}  // namespace

const QList<LanguageMenuEntry>& TokenBrandHeader::languageMenuEntries() {
    static const QList<LanguageMenuEntry> entries = [] {
        const QStringList labels{QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
                                 QStringLiteral("English"),  QStringLiteral("日本語"),
                                 QStringLiteral("한국어"),   QStringLiteral("Français"),
                                 QStringLiteral("ภาษาไทย"),  QStringLiteral("Deutsch")};
        QList<LanguageMenuEntry> list;
        const QList<AppLocale>& locales = AppStrings::supportedLocales();
        // Labels and locales are paired by position, so the label order must follow
        // supportedLocales(); the shorter list sets the number of entries.
        for (qsizetype i = 0; i < locales.size() && i < labels.size(); ++i) {
            list.append({locales.at(i), labels.at(i)});
        }
        return list;
    }();
    return entries;
}

// A window of 1000 by 600 gets the 620 by 150 box, since a shortest side of exactly 600 counts as
// large; 1000 by 599 gets 420 by 112.
QSize TokenBrandHeader::logoBox(int shortestSide) {
    return shortestSide >= kLargeWindowSide ? QSize(620, 150) : QSize(420, 112);
}

TokenBrandHeader::TokenBrandHeader(std::function<void(AppLocale)> onLocaleChanged, QWidget* parent)
    : QWidget(parent), m_onLocaleChanged(std::move(onLocaleChanged)) {
    setObjectName(QStringLiteral("brandHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    // Balances the language button so that the logo stays centred.
    auto* balance = new QWidget(this);
    balance->setFixedWidth(36);
    row->addWidget(balance, 0, Qt::AlignTop);

    m_logo = new QLabel(this);
    m_logo->setTextFormat(Qt::PlainText);
    m_logo->setObjectName(QStringLiteral("brandLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // The logo gives way to a narrow window instead of pushing the column past its edge.
    m_logo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_logo->setMinimumWidth(1);
    row->addWidget(m_logo, 1);

    m_language = new QToolButton(this);
    m_language->setObjectName(QStringLiteral("languageMenuButton"));
    m_language->setAutoRaise(true);
    m_language->setPopupMode(QToolButton::InstantPopup);
    m_language->setFixedSize(36, 36);
    m_language->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menu = new QMenu(m_language);
    m_menu->setObjectName(QStringLiteral("languageMenu"));
    m_languages = new QActionGroup(m_menu);
    m_languages->setExclusive(true);
    for (const LanguageMenuEntry& entry : languageMenuEntries()) {
        QAction* action = m_menu->addAction(entry.label);
        action->setCheckable(true);
        // The tag is what retext() compares to find the entry to tick.
        action->setData(AppStrings::localeTag(entry.locale));
        m_languages->addAction(action);
        const AppLocale locale = entry.locale;
        // Listens to triggered, which setChecked() does not emit, so ticking an entry in retext()
        // never calls the callback back.
        connect(action, &QAction::triggered, this, [this, locale] {
            if (m_onLocaleChanged) {
                m_onLocaleChanged(locale);
            }
        });
    }
    m_language->setMenu(m_menu);
    row->addWidget(m_language, 0, Qt::AlignTop);
    // Gives the header a height before it is first shown; the Show event measures again, once the
    // real window is known.
    fitToWindow();
}

void TokenBrandHeader::retext(const AppLocale& locale) {
    const QString token = AppStrings::text(locale, QStringLiteral("token"));
    // The name is set only when it differs, which spares screen readers a repeated change.
    if (m_logo->accessibleName() != token) {
        m_logo->setAccessibleName(token);
    }
    // The locale is resolved first, so that its tag can be matched with those stored on the menu
    // actions.
    const QString current = AppStrings::localeTag(AppStrings::resolveLocale(locale));
    for (QAction* action : m_languages->actions()) {
        action->setChecked(action->data().toString() == current);
    }
    const QString language = AppStrings::text(locale, QStringLiteral("language"));
    m_language->setToolTip(language);
    if (m_language->accessibleName() != language) {
        m_language->setAccessibleName(language);
    }
    m_language->setIcon(symbolIcon(QStringLiteral("globe"), currentVeltoraTheme().onSurface, 22));
    m_language->setIconSize(QSize(22, 22));
}

bool TokenBrandHeader::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The top-level window can differ after a move to another parent, so it is looked up on
        // each show and reparenting, and the filter moves along with it.
        QWidget* top = window();
        if (top != m_watchedWindow) {
            if (m_watchedWindow) {
                m_watchedWindow->removeEventFilter(this);
            }
            m_watchedWindow = top;
            m_watchedWindow->installEventFilter(this);
        }
        fitToWindow();
    } else if (event->type() == QEvent::Resize) {
        // The header's own width can change while the box stays the same, so only the image needs
        // scaling here.
        scaleLogo();
    } else if (event->type() == QEvent::PaletteChange) {
        // The icon is rendered in a fixed colour and has to be made again to follow the theme.
        m_language->setIcon(symbolIcon(QStringLiteral("globe"), currentVeltoraTheme().onSurface, 22));
    }
    return QWidget::event(event);
}

bool TokenBrandHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        // A window can change height without resizing the header, yet its shortest side decides
        // the box.
        fitToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void TokenBrandHeader::fitToWindow() {
    const QSize windowSize = window()->size();
    const QSize box = logoBox(std::min(windowSize.width(), windowSize.height()));
    // The two boxes differ in height, so the height alone tells whether the choice changed. The
    // initial 0 matches neither, which lets the first call through.
    if (box.height() == m_logoHeight) {
        return;
    }
    m_logoHeight = box.height();
    m_logoBox = box;
    // Forgets the last width, because a new box height needs a new image even when the width is
    // unchanged.
    m_scaledForWidth = -1;
    m_logo->setFixedHeight(box.height());
    m_logo->setMaximumWidth(box.width());
    setFixedHeight(box.height() + kHeaderExtraHeight);
    scaleLogo();
}

void TokenBrandHeader::scaleLogo() {
    const int width = std::min(m_logo->width(), m_logoBox.width());
    // A width of 1 is the label's minimum and leaves no room to draw; an unchanged width would
    // only repeat the same smooth scaling.
    if (m_logoBox.isEmpty() || width <= 1 || width == m_scaledForWidth) {
        return;
    }
    // Recorded before the image is loaded, so a resource that fails to load is not tried again at
    // the same width.
    m_scaledForWidth = width;
    const qreal ratio = devicePixelRatioF();
    QPixmap source(QString::fromLatin1(kLogoResource));
    if (source.isNull()) {
        return;
    }
    // Scales in device pixels: with 300 available in a 112 high box and a ratio of 2, the image
    // must fit 600 by 224. Setting the ratio on the result brings it back to at most 300 by 112 in
    // layout units, with full sharpness.
    QPixmap scaled = source.scaled(QSize(width, m_logoBox.height()) * ratio, Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_logo->setPixmap(scaled);
}

}  // namespace veltora
