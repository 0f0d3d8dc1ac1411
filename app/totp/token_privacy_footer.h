#pragma once

#include "app/core/navigation/website_route_key.h"
#include "app/localization/app_locale.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace veltora {

// The privacy summary and the links to the privacy policy, the terms and the official website.
class TokenPrivacyFooter final : public QWidget {
    Q_OBJECT
public:
    explicit TokenPrivacyFooter(QWidget* parent = nullptr);
    void retext(const AppLocale& locale);
    // As narrow as the widest link: the links stack when the row does not fit.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void linkChosen(veltora::WebsiteRouteKey key);

private:
    int rowWidth() const;

    QLabel* m_summary{nullptr};
    QBoxLayout* m_links{nullptr};
    QPushButton* m_privacy{nullptr};
    QPushButton* m_terms{nullptr};
    QPushButton* m_website{nullptr};
};

}  // namespace veltora
