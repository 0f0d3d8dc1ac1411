#pragma once

#include "app/core/navigation/website_route_key.h"
#include "app/localization/app_locale.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace veltora {

// The privacy summary and the links to the privacy policy, the terms and the official website.
class TokenPrivacyFooter final : public QWidget {
    Q_OBJECT
public:
    explicit TokenPrivacyFooter(QWidget* parent = nullptr);
    void retext(const AppLocale& locale);

signals:
    void linkChosen(veltora::WebsiteRouteKey key);

private:
    QLabel* m_summary{nullptr};
    QPushButton* m_privacy{nullptr};
    QPushButton* m_terms{nullptr};
    QPushButton* m_website{nullptr};
};

}  // namespace veltora
