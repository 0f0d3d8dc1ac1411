#include "app/design_system/token_title_bar.h"

#include "app/design_system/leaving_keys.h"
#include "app/design_system/token_apple_appearance.h"
#include "symbols/system_symbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QToolButton>

namespace veltora {

QString standardBackLabel(const AppLocale& locale) {
    static const QHash<QString, QString> labels{
        {"zh", QStringLiteral("返回")},   {"ja", QStringLiteral("戻る")}, {"ko", QStringLiteral("뒤로")},
        {"fr", QStringLiteral("Retour")}, {"th", QStringLiteral("กลับ")},  {"de", QStringLiteral("Zurück")},
    };
    return labels.value(locale.languageCode, QStringLiteral("Back"));
}

TokenTitleBar::TokenTitleBar(const QString& title, BackButton back, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_actions(new QHBoxLayout) {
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
    row->addWidget(m_title, 1);
    m_actions->setSpacing(4);
    row->addLayout(m_actions);
    retext();
}

void TokenTitleBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString TokenTitleBar::title() const {
    return m_title->text();
}

void TokenTitleBar::addAction(QWidget* action) {
    action->setParent(this);
    m_actions->addWidget(action);
}

void TokenTitleBar::retext() {
    if (!m_back) {
        return;
    }
    const TokenAppleAppearance* carrier = TokenAppleAppearance::of(this);
    const QString label = standardBackLabel(carrier ? carrier->locale() : AppLocale{"en", {}, {}});
    m_back->setAccessibleName(label);
    m_back->setToolTip(label);
    m_back->setIcon(symbolIcon("chevron.backward", palette().color(QPalette::WindowText), 20));
}

bool TokenTitleBar::event(QEvent* event) {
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
