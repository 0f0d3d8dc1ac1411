/*
 * Shows the biometric switch with its title and a line of help. State flows in through render,
 * which sets the texts and the switch; a click flows out as toggled, and the card stores nothing
 * itself. A listener that refuses the change has to render again, because the click has already
 * moved the switch.
 */
#include "app/totp/token_biometric_card.h"

#include "app/design_system/toggle_switch.h"
#include "app/localization/app_strings.h"
#include "app/totp/token_screen_state.h"
#include "app/totp/token_view_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace veltora {

using namespace token_view;

TokenBiometricCard::TokenBiometricCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("biometricCard"));
    auto* styled = newCard(QStringLiteral("biometricCardFrame"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(styled);

    auto* row = new QHBoxLayout(styled);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(14);
    row->addWidget(newSymbol(QStringLiteral("touchid"), 28, styled), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_title = newText(QStringLiteral("biometricTitle"), styled, 0, true);
    m_subtitle = newText(QStringLiteral("biometricSubtitle"), styled, -1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // Kept through a QCheckBox pointer, whose clicked signal carries the new checked state on into
    // toggled(bool).
    m_switch = new ToggleSwitch(styled);
    m_switch->setObjectName(QStringLiteral("biometricSwitch"));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Only the user's click counts; redraws set the box without asking for a change.
    connect(m_switch, &QCheckBox::clicked, this, &TokenBiometricCard::toggled);
}

void TokenBiometricCard::render(const TokenScreenState& state, const AppLocale& locale) {
    const AppStrings strings(locale);
    const QString title = strings.text(QStringLiteral("biometric_unlock_setting"));
    m_title->setText(title);
    m_subtitle->setText(strings.text(state.biometricAvailable ? QStringLiteral("biometric_unlock_help")
                                                              : QStringLiteral("biometric_unavailable")));
    m_switch->setAccessibleName(title);
    // setChecked raises the check box's own toggled signal when the value changes; the blocker
    // holds signals back until render returns, so no listener takes a redraw for a user's change.
    const QSignalBlocker quiet(m_switch);
    // The preference is shown even where it cannot be used: enabled but unavailable gives a
    // checked switch that is disabled, with the "biometric_unavailable" text beside it.
    m_switch->setChecked(state.biometricEnabled);
    m_switch->setEnabled(state.biometricAvailable);
}

}  // namespace veltora
