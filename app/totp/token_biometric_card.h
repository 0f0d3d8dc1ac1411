#pragma once

#include "app/localization/app_locale.h"

#include <QFrame>

class QCheckBox;
class QLabel;

namespace veltora {

struct TokenScreenState;

// The biometric-unlock switch row. The switch follows the stored preference and can be used
// only where biometrics are available.
class TokenBiometricCard final : public QFrame {
    Q_OBJECT
public:
    explicit TokenBiometricCard(QWidget* parent = nullptr);
    void render(const TokenScreenState& state, const AppLocale& locale);

    QCheckBox* toggle() const { return m_switch; }
    QLabel* subtitle() const { return m_subtitle; }

signals:
    void toggled(bool enabled);

private:
    QLabel* m_title{nullptr};
    QLabel* m_subtitle{nullptr};
    QCheckBox* m_switch{nullptr};
};

}  // namespace veltora
