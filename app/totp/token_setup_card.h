#pragma once

#include "app/localization/app_locale.h"

#include <QColor>
#include <QFrame>

class QLabel;
class QPushButton;

namespace veltora {

struct TokenScreenState;

// The outcome of the last device setup, its reference, the control that tries again (or signs
// in again) and, for a device the account cannot take, the two website links.
class TokenSetupCard final : public QFrame {
    Q_OBJECT
public:
    explicit TokenSetupCard(QWidget* parent = nullptr);
    void render(const TokenScreenState& state, const AppLocale& locale);

    // Message keys that come with the two website links.
    static bool offersWebsiteLinks(const QString& messageKey);

    QLabel* messageLabel() const { return m_message; }
    QLabel* referenceLabel() const { return m_reference; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* manageDevicesLink() const { return m_manage; }
    QPushButton* emergencyUnbindLink() const { return m_unbind; }

signals:
    void retrySetupRequested();
    void signInAgainRequested();
    void manageDevicesRequested();
    void emergencyUnbindRequested();

private:
    QLabel* m_title{nullptr};
    QLabel* m_message{nullptr};
    QLabel* m_reference{nullptr};
    QPushButton* m_main{nullptr};
    QPushButton* m_manage{nullptr};
    QPushButton* m_unbind{nullptr};
    bool m_signInAgain{false};
    QColor m_unlinkColour;
};

}  // namespace veltora
