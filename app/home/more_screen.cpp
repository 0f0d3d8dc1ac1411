/*
 * Builds a scrolling page of three cards: account management, links to the website, and settings
 * for language and appearance with the version shown. Clicks on rows start coroutines that open a
 * page and share the flag m_pageOpen. A language choice is passed out through m_onLocaleChanged
 * and comes back through setShellInputs(), which calls retext(). An appearance choice goes to the
 * carrier that event() looks up once the screen is shown or given a parent, and the carrier's
 * modeChanged signal leads back to showAppearance(). restyle() renews the colours that are stored
 * in labels, while rows and cards read the theme as they paint.
 */
#include "app/home/more_screen.h"

#include "app/auth/auth_web_sign_on.h"
#include "app/core/logging/app_log.h"
#include "app/core/navigation/website_locale_router.h"
#include "app/core/navigation/website_navigator.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/token_brand_header.h"
#include "app/design_system/veltora_theme.h"
#include "app/home/label_color.h"
#include "app/localization/app_strings.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"

#include "build_settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <algorithm>

namespace veltora {

namespace {

constexpr int kMargin = 24;
constexpr int kHeadingPixels = 30;
constexpr int kRowHeight = 54;
constexpr int kRowPadding = 18;
constexpr int kIconSize = 22;
constexpr int kTrailingSize = 18;
constexpr int kCardGap = 18;
constexpr int kWashInset = 6;
constexpr int kWashRadius = 10;

// One website row. titleKey is the text key and also ends the row's object name, as in
// "moreWebsite_news".
struct WebsiteRowSpec {
    const char* titleKey;
    WebsiteRouteKey key;
    const char* symbol;
};

// The order here is the order on the page, and retext() finds each row's title by the same index.
const WebsiteRowSpec kWebsiteRows[] = {
    {"news", WebsiteRouteKey::news, "newspaper"},
    {"support", WebsiteRouteKey::support, "headphones"},
    {"faq", WebsiteRouteKey::faq, "questionmark.circle"},
    {"official_game_website", WebsiteRouteKey::gameHome, "gamecontroller"},
    {"privacy_policy", WebsiteRouteKey::privacyPolicy, "hand.raised"},
};

// The position in this table is the index in the appearance menu: 0 is System, 1 Light, 2 Dark.
// Filling, labelling, showing and choosing all go through it, so a new order needs a change only
// here.
constexpr AppearanceMode kAppearanceModes[] = {AppearanceMode::System, AppearanceMode::Light,
                                               AppearanceMode::Dark};

// A whole-width row that is one button: its symbol, its title and a trailing symbol.
class MoreRow final : public QAbstractButton {
public:
    MoreRow(QString symbol, QString trailingSymbol, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_trailing(std::move(trailingSymbol)) {
        // WA_Hover makes Qt repaint the row when the pointer enters or leaves; without it the wash
        // that paintEvent() draws from underMouse() could appear late or stay behind.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The button's own text holds the title, and paintEvent() draws from it. The accessible name
    // keeps the full title even where the drawn one is cut short.
    void setTitle(const QString& title) {
        setText(title);
        setAccessibleName(title);
    }

    QSize sizeHint() const override { return {320, kRowHeight}; }

protected:
    // Paints from back to front: the wash, the focus ring, then the symbols and the title, so that
    // neither of the first two covers the content. The theme is fetched on each paint, so a
    // repaint is all a theme change needs here.
    void paintEvent(QPaintEvent*) override {
        const VeltoraTheme& theme = currentVeltoraTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset and rounded, so the wash of the first and last row stays inside the card's corners.
        const QRectF washArea = QRectF(rect()).adjusted(kWashInset, 2, -kWashInset, -2);
        if (underMouse() || isDown()) {
            QColor wash = theme.primary;
            // A pressed row gets twice the strength of a hovered one. The colour is a copy, so the
            // theme's own primary keeps its alpha.
            wash.setAlphaF(isDown() ? 0.12f : 0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(washArea, kWashRadius, kWashRadius);
        }
        if (hasFocus()) {
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            ring.rect = washArea.toRect();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
        }
        const qreal ratio = devicePixelRatioF();
        // Both symbols are centred on this line: in a row 54 high it is 27, which puts the 22
        // pixel symbol at 16 and the 18 pixel one at 18.
        const int middle = height() / 2;
        painter.drawPixmap(kRowPadding, middle - kIconSize / 2,
                           symbolPixmap(m_symbol, theme.primary, kIconSize, ratio));
        painter.drawPixmap(width() - kRowPadding - kTrailingSize, middle - kTrailingSize / 2,
                           symbolPixmap(m_trailing, theme.onSurfaceVariant, kTrailingSize, ratio));
        // The title starts at 18 + 22 + 14 = 54. In a row 400 wide it gets 400 - 54 - 18 - 18 - 10
        // = 300, so it ends at 354, 10 short of the trailing symbol at 364. A longer title is cut
        // with an ellipsis.
        const int textLeft = kRowPadding + kIconSize + 14;
        const QRect textRect(textLeft, 0, width() - textLeft - kRowPadding - kTrailingSize - 10, height());
        painter.setPen(theme.onSurface);
        painter.setFont(font());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString m_symbol;
    QString m_trailing;
};

// A rounded card holding rows, with a hairline between them.
class MoreCard final : public QWidget {
public:
    explicit MoreCard(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this)) {
        m_rows->setContentsMargins(0, 4, 0, 4);
        m_rows->setSpacing(0);
    }

    // Puts a separator before each row but the first, so five rows get four lines. The separator
    // widget only reserves one pixel of height in the layout; the card paints the hairline itself
    // where that widget lies.
    void addRow(QWidget* row) {
        if (m_rows->count() > 0) {
            auto* line = new QWidget(this);
            line->setObjectName(QStringLiteral("moreSeparator"));
            line->setFixedHeight(1);
            m_lines.append(line);
            m_rows->addWidget(line);
        }
        m_rows->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VeltoraTheme& theme = currentVeltoraTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset puts the outline on pixel centres: a pen one pixel wide then fills
        // the outermost pixels exactly instead of being half cut off by the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.cardRadius,
                             theme.cardRadius);
        painter.fillPath(shape, theme.cardFill);
        painter.setPen(QPen(theme.cardBorder, theme.cardBorderWidth));
        painter.drawPath(shape);
        painter.setPen(Qt::NoPen);
        for (QWidget* line : m_lines) {
            const QRect at = line->geometry();
            // The separator widget spans the whole card, but only its vertical position is used.
            // The line is drawn 18 in from either side, which in a card 400 wide makes it 364
            // long, in line with the rows' content.
            painter.fillRect(QRect(kRowPadding, at.top(), width() - 2 * kRowPadding, 1), theme.cardBorder);
        }
    }

private:
    QVBoxLayout* m_rows;
    QList<QWidget*> m_lines;
};

}  // namespace

// The locale is resolved before it is stored, because setShellInputs() compares it with a resolved
// one. build() comes first, as retext() and restyle() use its widgets. No carrier is known yet, so
// the appearance menu starts disabled and on System.
MoreScreen::MoreScreen(AccountScreenServices services, AppLocale locale, LocaleChange onLocaleChanged,
                       QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_locale(AppStrings::resolveLocale(locale))
    , m_onLocaleChanged(std::move(onLocaleChanged)) {
    setObjectName(QStringLiteral("moreScreen"));
    build();
    retext();
    restyle();
}

MoreScreen::~MoreScreen() = default;

void MoreScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("moreScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // There is no sideways scrolling, so a column wider than the viewport would be cut off;
    // eventFilter() fits its width at each viewport resize.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("morePage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("moreColumn"));
    pageLayout->addWidget(m_column, 0, Qt::AlignHCenter | Qt::AlignTop);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    // Must follow setWidget(), which turns automatic background filling on for the page. Set
    // earlier, the page's value would be overwritten and it would paint over what lies behind it.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    m_viewport = scroll->viewport();
    m_viewport->installEventFilter(this);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCardGap);
    m_heading = new QLabel(m_column);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setObjectName(QStringLiteral("moreHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(kHeadingPixels);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    column->addWidget(m_heading);

    auto* accountCard = new MoreCard(m_column);
    accountCard->setObjectName(QStringLiteral("moreAccountCard"));
    m_accountRow = new MoreRow(QStringLiteral("person.2.badge.gearshape"), QStringLiteral("chevron.forward"),
                               accountCard);
    m_accountRow->setObjectName(QStringLiteral("moreAccountManagement"));
    connect(m_accountRow, &QAbstractButton::clicked, this,
            [this] { toolkit::runDetached(openAccountManagement(), lcHome, "opening account management"); });
    accountCard->addRow(m_accountRow);
    column->addWidget(accountCard);

    auto* websiteCard = new MoreCard(m_column);
    websiteCard->setObjectName(QStringLiteral("moreWebsiteCard"));
    for (const WebsiteRowSpec& rowEntry : kWebsiteRows) {
        auto* row = new MoreRow(QString::fromLatin1(rowEntry.symbol),
                                QStringLiteral("arrow.up.forward.square"), websiteCard);
        row->setObjectName(QStringLiteral("moreWebsite_%1").arg(QLatin1String(rowEntry.titleKey)));
        const WebsiteRouteKey key = rowEntry.key;
        connect(row, &QAbstractButton::clicked, this,
                [this, key] { toolkit::runDetached(website(key), lcHome, "opening a website page"); });
        websiteCard->addRow(row);
        m_websiteRows.append({key, row});
    }
    column->addWidget(websiteCard);

    auto* settingsCard = new MoreCard(m_column);
    settingsCard->setObjectName(QStringLiteral("moreSettingsCard"));
    // Makes one settings row around a control that was created without a parent and is adopted by
    // the row here. The label is passed as a reference to the member pointer, which this call
    // sets, so retext() and restyle() can reach it later.
    auto settingRow = [this, settingsCard](const char* name, const char* symbol, QLabel*& label,
                                           QWidget* control) {
        auto* row = new QWidget(settingsCard);
        row->setObjectName(QLatin1String(name));
        row->setFixedHeight(kRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
        line->setSpacing(14);
        auto* icon = new QLabel(row);
        icon->setTextFormat(Qt::PlainText);
        icon->setFixedSize(kIconSize, kIconSize);
        // Keeps the symbol's name on the label, since a pixmap can't be recoloured: restyle()
        // reads the name back and draws the symbol again in the theme's colour.
        icon->setProperty("symbol", QLatin1String(symbol));
        m_settingIcons.append(icon);
        label = new QLabel(row);
        label->setTextFormat(Qt::PlainText);
        // A reader on this desktop names a menu by the label it is labelled by, not by its value.
        label->setBuddy(control);
        line->addWidget(icon);
        line->addWidget(label, 1);
        control->setParent(row);
        line->addWidget(control);
        settingsCard->addRow(row);
    };
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("moreLanguageMenu"));
    for (const LanguageMenuEntry& entry : TokenBrandHeader::languageMenuEntries()) {
        m_language->addItem(entry.label);
    }
    // activated is emitted for a choice by the user, not for setCurrentIndex(). That lets retext()
    // and showAppearance() move the selection without the move being reported as a new choice.
    connect(m_language, &QComboBox::activated, this, &MoreScreen::chooseLanguage);
    settingRow("moreLanguageRow", "globe", m_languageLabel, m_language);

    m_appearance = new QComboBox;
    m_appearance->setObjectName(QStringLiteral("moreAppearanceMenu"));
    // Adds empty items just to fix their number; retext() writes the names and can rewrite them
    // for another language without touching the selection.
    for (int i = 0; i < int(std::size(kAppearanceModes)); ++i) {
        m_appearance->addItem(QString());
    }
    connect(m_appearance, &QComboBox::activated, this, &MoreScreen::chooseAppearance);
    settingRow("moreAppearanceRow", "circle.lefthalf.filled", m_appearanceLabel, m_appearance);

    m_version = new QLabel;
    m_version->setTextFormat(Qt::PlainText);
    m_version->setObjectName(QStringLiteral("moreVersion"));
    m_version->setText(QString::fromLatin1(build::kAppVersion));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingRow("moreVersionRow", "info.circle", m_versionLabel, m_version);
    column->addWidget(settingsCard);

    for (QComboBox* menu : {m_language, m_appearance}) {
        menu->setMinimumWidth(150);
        menu->setMinimumHeight(34);
        // As wide as its longest choice in the language shown now, not in the first one shown.
        menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        menu->setCursor(Qt::PointingHandCursor);
        menu->installEventFilter(this);
    }
}

// Only the locale matters to this screen. Comparing resolved values means that two inputs which
// resolve to the same language cause no new texts.
void MoreScreen::setShellInputs(const ShellInputs& inputs) {
    const AppLocale locale = AppStrings::resolveLocale(inputs.locale);
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    retext();
}

// Returns null for a key that has no row in kWebsiteRows.
QAbstractButton* MoreScreen::websiteRow(WebsiteRouteKey key) const {
    for (const auto& [rowKey, row] : m_websiteRows) {
        if (rowKey == key) {
            return row;
        }
    }
    return nullptr;
}

void MoreScreen::retext() {
    auto text = [this](const char* key) { return AppStrings::text(m_locale, QLatin1String(key)); };
    m_heading->setText(text("home_more"));
    m_heading->setAccessibleName(m_heading->text());
    // The member is typed as a plain button, but build() stores only a MoreRow in it, and likewise
    // in m_websiteRows, so the casts hold.
    static_cast<MoreRow*>(m_accountRow)->setTitle(text("account_management"));
    for (int i = 0; i < m_websiteRows.size(); ++i) {
        static_cast<MoreRow*>(m_websiteRows[i].second)->setTitle(text(kWebsiteRows[i].titleKey));
    }

    m_languageLabel->setText(text("language"));
    m_language->setAccessibleName(m_languageLabel->text());
    const AppLocale current = AppStrings::resolveLocale(m_locale);
    const QList<LanguageMenuEntry>& entries = TokenBrandHeader::languageMenuEntries();
    // Selects the entry for the current language; if none matches, the selection stays where it
    // was.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].locale == current) {
            m_language->setCurrentIndex(i);
        }
    }

    m_appearanceLabel->setText(tokenAppearanceText(m_locale, AppearanceWord::Title));
    m_appearance->setAccessibleName(m_appearanceLabel->text());
    for (int i = 0; i < int(std::size(kAppearanceModes)); ++i) {
        m_appearance->setItemText(i, tokenAppearanceText(m_locale, appearanceWordFor(kAppearanceModes[i])));
    }
    m_versionLabel->setText(text("version"));
    // An accessible name replaces the label's visible text for a reader, so the version itself has
    // to be part of it.
    m_version->setAccessibleName(m_versionLabel->text() + QLatin1Char(' ') + m_version->text());
    showAppearance();
}

// Works through the colours that were baked into style sheets and pixmaps. Styling can itself
// raise style events, and event() answers those with this method, so the flag ends any nested
// call.
void MoreScreen::restyle() {
    if (m_restyling) {
        return;
    }
    m_restyling = true;
    const VeltoraTheme& theme = currentVeltoraTheme();
    setLabelColor(m_heading, theme.onSurface);
    for (QLabel* label : {m_languageLabel, m_appearanceLabel, m_versionLabel}) {
        setLabelColor(label, theme.onSurface);
    }
    setLabelColor(m_version, theme.onSurfaceVariant);
    for (QLabel* icon : m_settingIcons) {
        icon->setPixmap(
            symbolPixmap(icon->property("symbol").toString(), theme.primary, kIconSize, devicePixelRatioF()));
    }
    update();
    m_restyling = false;
}

// Brings the menu in line with the carrier, which owns the mode; the screen keeps no copy. It
// serves as the slot for modeChanged and also runs after retext() and whenever the screen is
// shown.
void MoreScreen::showAppearance() {
    const AppearanceMode mode = m_carrier ? m_carrier->mode() : AppearanceMode::System;
    for (int i = 0; i < int(std::size(kAppearanceModes)); ++i) {
        if (kAppearanceModes[i] == mode) {
            m_appearance->setCurrentIndex(i);
        }
    }
    // Without a carrier above it there is nobody to hand a choice to.
    m_appearance->setEnabled(m_carrier != nullptr);
}

bool MoreScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        // As wide as the viewport allows, never wider than the column's limit.
        m_column->setFixedWidth(std::clamp(m_viewport->width() - 2 * kMargin, 0, kMaxColumnWidth));
    }
    // A closed menu would take each arrow key or wheel step as a choice and redraw the whole app
    // in it: the keys open the list instead, where the choice is made with Enter, and the wheel
    // scrolls the page.
    if (watched == m_language || watched == m_appearance) {
        // The filter sits on the closed menus only. Once the list is open, it is a widget of its
        // own that gets the keys and the wheel directly, so choosing there works as usual.
        auto* menu = static_cast<QComboBox*>(watched);
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                case Qt::Key_Home:
                case Qt::Key_End:
                    menu->showPopup();
                    return true;
                // Space, Tab and Enter produce text that trims to nothing, so they pass through to
                // the menu's own handling, and so do combinations with Ctrl.
                default:
                    // Typing a letter picks by name in a closed menu, as an arrow does.
                    if (!key->text().trimmed().isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
                        menu->showPopup();
                        return true;
                    }
                    break;
            }
        } else if (event->type() == QEvent::Wheel) {
            // Delivered to the viewport at once, which scrolls the page. Returning true afterwards
            // keeps the menu from also taking the step as a choice.
            QCoreApplication::sendEvent(m_viewport, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MoreScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
            // The carrier can be found only when the screen stands in its widget tree, which the
            // constructor can't count on, so it is looked up on showing and on a change of parent.
            // Moving to another carrier first cuts the old one's signals; the same carrier is not
            // connected twice.
            if (auto* carrier = TokenAppleAppearance::of(this); carrier && carrier != m_carrier) {
                if (m_carrier) {
                    disconnect(m_carrier, nullptr, this, nullptr);
                }
                m_carrier = carrier;
                connect(carrier, &TokenAppleAppearance::modeChanged, this, &MoreScreen::showAppearance);
            }
            showAppearance();
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            restyle();
            break;
        default:
            break;
    }
    return handled;
}

// Changes nothing here itself. The choice goes to the callback, and the page's texts follow when
// the shell sends the new locale to setShellInputs().
void MoreScreen::chooseLanguage(int index) {
    const QList<LanguageMenuEntry>& entries = TokenBrandHeader::languageMenuEntries();
    if (index < 0 || index >= entries.size() || !m_onLocaleChanged) {
        return;
    }
    m_onLocaleChanged(entries[index].locale);
}

// Asks the carrier for the mode that stands at this index; its modeChanged signal then updates the
// menu.
void MoreScreen::chooseAppearance(int index) {
    if (index < 0 || index >= int(std::size(kAppearanceModes)) || !m_carrier) {
        return;
    }
    m_carrier->requestChange(kAppearanceModes[index]);
}

// The pages get the locale as a function that reads m_locale when called, so they follow a later
// change of language. If this screen is gone by then, the guarded pointer is null and English is
// used.
AccountScreenServices MoreScreen::pageServices() {
    QPointer<MoreScreen> self(this);
    return servicesForPagesOf(this, m_services, [self] {
        return self ? self->m_locale : AppLocale{QStringLiteral("en"), {}, {}};
    });
}

toolkit::ObjectTask<void> MoreScreen::website(WebsiteRouteKey key) {
    QPointer<MoreScreen> self(this);
    // The flag is shared with openAccountManagement(), so a second click on any row does nothing
    // while a page is open. This return comes before the guard is made and so leaves the flag to
    // the call that set it.
    if (m_pageOpen || !m_services.website) {
        co_return;
    }
    m_pageOpen = true;
    // However the page ends, the rows answer again afterwards.
    // It also runs when the frame ends because the screen is gone.
    const auto reopen = qScopeGuard([self] {
        if (self) {
            self->m_pageOpen = false;
        }
    });
    // The address is worked out at the click from the language shown then; a later change of
    // language doesn't alter a page that is already opening.
    const QUrl address = WebsiteLocaleRouter::shared().route(m_locale, key);
    auto opening = m_services.website->open(this, address, webSignOn(m_services.auth));
    co_await std::move(opening);
}

toolkit::ObjectTask<void> MoreScreen::openAccountManagement() {
    QPointer<MoreScreen> self(this);
    AccountScreenServices services = pageServices();
    if (m_pageOpen || !services.pages || !services.openers.accountManagement) {
        co_return;
    }
    m_pageOpen = true;
    // However the page ends, the rows answer again afterwards.
    // It also runs when the frame ends because the screen is gone.
    const auto reopen = qScopeGuard([self] {
        if (self) {
            self->m_pageOpen = false;
        }
    });
    QWidget* page = services.openers.accountManagement(services);
    auto shown = services.pages->push(page);
    // The page's result is dropped, as nothing on this screen depends on the account. The wait is
    // still needed: it keeps the frame, and with it the guard, alive until the page ends.
    co_await std::move(shown);
}

}  // namespace veltora
