/*
 * Lays out an optional back button, a title cut to the room it gets, and trailing actions. The
 * whole title stays in m_fullTitle, and fitTitle() derives the shown text from it whenever the
 * title, its width or its font changes. The back button's words and icon come from retext(), which
 * event() runs again on show, reparenting and palette changes.
 */
#include "app/design_system/token_title_bar.h"

#include "app/design_system/elided_line.h"
#include "app/design_system/leaving_keys.h"
#include "app/design_system/token_apple_appearance.h"
#include "symbols/system_symbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace veltora {

QString standardBackLabel(const AppLocale& locale) {
    static const QHash<QString, QString> labels{
        {"zh", QStringLiteral("返回")},   {"ja", QStringLiteral("戻る")}, {"ko", QStringLiteral("뒤로")},
        {"fr", QStringLiteral("Retour")}, {"th", QStringLiteral("กลับ")},  {"de", QStringLiteral("Zurück")},
    };
    // Only the language code is looked up, so every Chinese script gets the same word, and a
    // language without a row gets "Back".
    return labels.value(locale.languageCode, QStringLiteral("Back"));
}

TokenTitleBar::TokenTitleBar(const QString& title, BackButton back, QWidget* parent)
    : QWidget(parent), m_fullTitle(title), m_title(new QLabel(this)), m_actions(new QHBoxLayout) {
    setObjectName("tokenTitleBar");
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 12, 4);
    row->setSpacing(8);
    if (back == BackButton::Shown) {
        auto* button = new QToolButton(this);
        button->setObjectName("titleBarBack");
        button->setAutoRaise(true);
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, &TokenTitleBar::backPressed);
        // Must come before retext() at the end of the constructor only in that m_back has to be
        // set by then; without a button retext() returns at once.
        pressOnLeavingKeys(button);
        m_back = button;
        row->addWidget(button);
    }
    m_title->setObjectName("titleBarTitle");
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setTextFormat(Qt::PlainText);
    // The title takes the room the buttons leave; its own length never widens the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width is set by the layout, so its own resize and font events tell when the
    // title has to be cut again.
    m_title->installEventFilter(this);
    row->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    // The layout was created without a parent; adding it to the row hands over its ownership and
    // keeps the actions after the title.
    row->addLayout(m_actions);
    retext();
    fitTitle();
}

void TokenTitleBar::setTitle(const QString& title) {
    m_fullTitle = title;
    fitTitle();
}

// Returns the whole title, not the text with an ellipsis that the label may be showing.
QString TokenTitleBar::title() const {
    return m_fullTitle;
}

void TokenTitleBar::fitTitle() {
    const QString shown = elidedLine(m_title->fontMetrics(), m_fullTitle, std::max(0, m_title->width()));
    // Every resize comes here; a reader hears a name only when it really changed.
    if (m_title->text() != shown) {
        m_title->setText(shown);
    }
    // The tooltip appears only when something was cut off; the accessible name below is the whole
    // title either way.
    m_title->setToolTip(shown == m_fullTitle ? QString() : tooltipExcerpt(m_fullTitle));
    if (m_title->accessibleName() != m_fullTitle) {
        m_title->setAccessibleName(m_fullTitle);
    }
}

bool TokenTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_title && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        fitTitle();
    }
    // The event is only observed and goes on to the label, which still has to handle its own
    // resize.
    return QWidget::eventFilter(watched, event);
}

void TokenTitleBar::addAction(QWidget* action) {
    action->setParent(this);
    m_actions->addWidget(action);
}

void TokenTitleBar::retext() {
    if (!m_back) {
        return;
    }
    // Searched at each call, since the bar may be built before it is placed under a carrier;
    // English stands in until one is found.
    const TokenAppleAppearance* carrier = TokenAppleAppearance::of(this);
    const QString label = standardBackLabel(carrier ? carrier->locale() : AppLocale{"en", {}, {}});
    m_back->setAccessibleName(label);
    m_back->setToolTip(label);
    m_back->setIcon(symbolIcon("chevron.backward", palette().color(QPalette::WindowText), 20));
}

bool TokenTitleBar::event(QEvent* event) {
    // The base class goes first, so retext() works after QWidget has dealt with the change.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::Show:
            retext();
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace veltora
