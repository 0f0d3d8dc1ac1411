/*
 * Shows a centred privacy summary above three text buttons, and reports a pressed button as a
 * WebsiteRouteKey through linkChosen, leaving the opening of the page to the receiver. The
 * constructor gives the buttons no wording; retext() supplies it and can run again for another
 * locale. On every resize rowWidth() decides whether the buttons lie in a row or stack.
 */
#include "app/totp/token_privacy_footer.h"

#include "app/localization/app_strings.h"
#include "app/totp/token_view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltora {

using namespace token_view;

TokenPrivacyFooter::TokenPrivacyFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("privacyFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    m_summary = newText(QStringLiteral("privacySummary"), this, -2);
    m_summary->setAlignment(Qt::AlignCenter);
    column->addWidget(m_summary);
    // The layout puts no minimum of its own on the widget; minimumSizeHint() answers for the
    // width, so the footer may become narrower than the row.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    auto* links = new QHBoxLayout;
    m_links = links;
    links->addStretch(1);
    const auto link = [&](const char* name, WebsiteRouteKey key) {
        QPushButton* button = newButton(QString::fromLatin1(name), QString(), ButtonKind::Text, this);
        connect(button, &QPushButton::clicked, this, [this, key] { emit linkChosen(key); });
        links->addWidget(button);
        return button;
    };
    m_privacy = link("privacyPolicyLink", WebsiteRouteKey::privacyPolicy);
    m_terms = link("termsOfServiceLink", WebsiteRouteKey::terms);
    m_website = link("officialWebsiteLink", WebsiteRouteKey::officialHome);
    links->addStretch(1);
    column->addLayout(links);
}

int TokenPrivacyFooter::rowWidth() const {
    int width = 0;
    for (const QPushButton* link : {m_privacy, m_terms, m_website}) {
        // One spacing is counted per link: widths 100, 80 and 120 with a spacing of 6 make 318.
        width += link->sizeHint().width() + m_links->spacing();
    }
    return width;
}

QSize TokenPrivacyFooter::minimumSizeHint() const {
    int widest = m_summary->minimumSizeHint().width();
    for (const QPushButton* link : {m_privacy, m_terms, m_website}) {
        widest = std::max(widest, link->sizeHint().width());
    }
    // The height follows the present direction, so it grows once the links stack.
    return {widest, layout()->minimumSize().height()};
}

void TokenPrivacyFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto direction = width() >= rowWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Only a real change of direction asks the parent for a new layout; other resizes end here.
    if (m_links->direction() != direction) {
        m_links->setDirection(direction);
        updateGeometry();
    }
}

void TokenPrivacyFooter::retext(const AppLocale& locale) {
    const AppStrings strings(locale);
    m_summary->setText(strings.text(QStringLiteral("privacy_summary")));
    setControlText(m_privacy, strings.text(QStringLiteral("privacy_policy")));
    setControlText(m_terms, strings.text(QStringLiteral("terms_of_service")));
    setControlText(m_website, strings.text(QStringLiteral("official_website")));
}

}  // namespace veltora
