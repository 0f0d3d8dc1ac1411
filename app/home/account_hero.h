#pragma once

#include "app/design_system/veltora_theme.h"
#include "app/home/home_layout.h"
#include "app/localization/app_locale.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace veltora {

// What the account card shows: whether someone is signed in on this machine and whether the
// token holds a shared secret.
struct AccountStatus {
    bool signedIn{false};
    bool bound{false};
    bool operator==(const AccountStatus&) const = default;
};

// The account card of Home: title and badge, the introduction for the status, and two buttons
// whose meaning the status decides (the screen acts on them).
class AccountHero final : public QWidget {
    Q_OBJECT
public:
    explicit AccountHero(QWidget* parent = nullptr);

    static QString introKey(const AccountStatus& status);
    static QString badgeKey(const AccountStatus& status);
    static QString primaryKey(const AccountStatus& status);
    static QString secondaryKey(const AccountStatus& status);

    void present(const AccountStatus& status, const AppLocale& locale);
    const AccountStatus& status() const { return m_status; }
    void setWidth(HomeWidth width, int minimumHeight);
    // Also after the theme changed under the same brightness.
    void setBrightness(Brightness brightness);

    QLabel* titleLabel() const { return m_title; }
    QLabel* badge() const { return m_badge; }
    QLabel* intro() const { return m_intro; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }

signals:
    void primaryActivated();
    void secondaryActivated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    AccountStatus m_status;
    Brightness m_brightness{Brightness::Light};
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_badge;
    QLabel* m_intro;
    QPushButton* m_primary;
    QPushButton* m_secondary;
};

}  // namespace veltora
