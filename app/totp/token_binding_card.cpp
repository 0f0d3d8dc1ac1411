/*
 * Builds the binding code card once in the constructor and fills it on each render from the screen
 * state and the locale. Texts and chip colours are set only in render, so the card is blank until
 * the first call, and a change of state, language or theme needs another. Clicks leave as
 * copyRequested and bindRequested; the card itself neither copies nor binds.
 */
#include "app/totp/token_binding_card.h"

#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "app/totp/token_screen_state.h"
#include "app/totp/token_view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltora {

using namespace token_view;

TokenBindingCard::TokenBindingCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("bindingCard"));
    // This frame only wraps the styled one edge to edge; the card's widgets are created as
    // children of the inner frame.
    auto* styled = newCard(QStringLiteral("bindingCardFrame"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(styled);

    auto* column = new QVBoxLayout(styled);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    m_title = newText(QStringLiteral("bindingCodeTitle"), styled, 0, true);
    m_chip = newText(QStringLiteral("bindingStatusChip"), styled, -1, true);
    m_chip->setWordWrap(false);
    m_chip->setAlignment(Qt::AlignCenter);
    // The title takes the spare width, which keeps the chip at its own size on the right edge.
    row->addWidget(m_title, 1);
    row->addWidget(m_chip, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(row);

    m_code = newText(QStringLiteral("bindingCodeLabel"), styled, 10, true);
    m_code->setWordWrap(false);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // QLabel picks a focus policy of its own when its text interaction flags are set, so this call
    // has to come after them; otherwise Tab would not reach the code.
    m_code->setFocusPolicy(Qt::TabFocus);
    QFont codeFont = m_code->font();
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    codeFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono")});
    // font() was copied above, so the changes count only once the font is set back.
    m_code->setFont(codeFont);
    column->addWidget(m_code);

    m_help = newText(QStringLiteral("bindingCodeHelp"), styled, -1);
    m_help->setAlignment(Qt::AlignCenter);
    column->addWidget(m_help);

    m_copy = newButton(QStringLiteral("copyBindingCodeButton"), QStringLiteral("doc.on.doc"),
                       ButtonKind::Secondary, styled);
    column->addWidget(m_copy);
    m_bind = newButton(QStringLiteral("bindOnDeviceButton"), QStringLiteral("checkmark.shield"),
                       ButtonKind::Primary, styled);
    column->addWidget(m_bind);

    connect(m_copy, &QPushButton::clicked, this, &TokenBindingCard::copyRequested);
    connect(m_bind, &QPushButton::clicked, this, &TokenBindingCard::bindRequested);
}

void TokenBindingCard::render(const TokenScreenState& state, const AppLocale& locale) {
    const AppStrings strings(locale);
    m_title->setText(strings.text(QStringLiteral("binding_code")));
    const bool bound = state.isActive();
    m_chip->setText(strings.text(bound ? QStringLiteral("bound") : QStringLiteral("waiting_binding")));
    // A token the signed-in account cannot call its own is not "bound" for it.
    m_chip->setVisible(!state.otherAccountBinding && !state.unrecognisedBinding);
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QColor fill = bound ? theme.primaryContainer : theme.secondaryContainer;
    const QColor ink = bound ? theme.onPrimaryContainer : theme.onSecondaryContainer;
    // QColor::name() gives #rrggbb, so any transparency in a theme colour is not carried into the
    // chip.
    setStyleSheetIfChanged(
        m_chip,
        QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 8px; padding: 3px 10px; }")
            .arg(fill.name(), ink.name()));
    // Without a code the label is emptied, so that one from an earlier state does not stay on
    // screen.
    m_code->setText(state.bindingCode.value_or(QString()));
    // The code itself is part of the name (a label's name replaces its text for a reader).
    const QString spoken =
        strings.text(QStringLiteral("binding_code")) + QStringLiteral(": ") + m_code->text();
    // Set only when it differs, so a redraw with the same code gives a screen reader no new name
    // to announce.
    if (m_code->accessibleName() != spoken) {
        m_code->setAccessibleName(spoken);
    }
    m_help->setText(strings.text(QStringLiteral("binding_code_help")));
    setControlText(m_copy, strings.text(QStringLiteral("copy_binding_code")));
    setControlText(m_bind, strings.text(QStringLiteral("bind_on_device")));
    // Visible and enabled are separate questions: a pending binding shows the button, but it stays
    // disabled while the state is busy or holds no secret, since bindCurrentDevice needs a TOTP
    // code.
    m_bind->setVisible(state.isPendingBind());
    m_bind->setEnabled(!state.busy && state.secret.has_value());
}

}  // namespace veltora
