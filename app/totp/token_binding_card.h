#pragma once

#include "app/localization/app_locale.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace veltora {

struct TokenScreenState;

// The binding code with its status chip, help, copy control and, while a binding is pending,
// the control that finishes it on this device.
class TokenBindingCard final : public QFrame {
    Q_OBJECT
public:
    explicit TokenBindingCard(QWidget* parent = nullptr);
    void render(const TokenScreenState& state, const AppLocale& locale);

    QLabel* statusChip() const { return m_chip; }
    QLabel* codeLabel() const { return m_code; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* bindButton() const { return m_bind; }

signals:
    void copyRequested();
    void bindRequested();

private:
    QLabel* m_title{nullptr};
    QLabel* m_chip{nullptr};
    QLabel* m_code{nullptr};
    QLabel* m_help{nullptr};
    QPushButton* m_copy{nullptr};
    QPushButton* m_bind{nullptr};
};

}  // namespace veltora
