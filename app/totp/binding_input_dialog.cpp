/*
 * Builds a modal dialog with one text field and runs it as a question a coroutine can await. The
 * constructor shapes the field from the two flags, and both buttons end in QDialog's own accept or
 * reject. bindingInput opens the dialog, waits for that result, takes the text and disposes of the
 * dialog.
 */
#include "app/totp/binding_input_dialog.h"

#include "app/design_system/open_dialog.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace veltora {

BindingInputDialog::BindingInputDialog(const QString& title, InputObscured obscured, InputNumeric numeric,
                                       const QString& cancelText, const QString& continueText,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("bindingInputDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new WrappingLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("bindingInputTitle"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("bindingInputField"));
    m_field->setAccessibleName(title);
    // No autofill and no suggestions: nothing typed here is remembered by an input method.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData;
    if (obscured == InputObscured::Yes) {
        m_field->setEchoMode(QLineEdit::Password);
        // The style property takes a Unicode code point; 8226 is U+2022, the bullet.
        m_field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        hints |= Qt::ImhHiddenText;
    }
    if (numeric == InputNumeric::Yes) {
        // The length limit and the validator work together: the pattern keeps out everything but
        // digits, and because it starts at zero, an empty or half-typed code such as "12" stays
        // valid while typing. Continue does not wait for six digits, so callers can receive a
        // shorter text.
        m_field->setMaxLength(kCodeLength);
        m_field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kCodeLength)), m_field));
        hints |= Qt::ImhDigitsOnly;
    }
    // This replaces the field's whole set of hints, including those setEchoMode put there, so
    // every hint needed must be gathered in `hints` first.
    m_field->setInputMethodHints(hints);
    layout->addWidget(m_field);

    if (numeric == InputNumeric::Yes) {
        // Only numeric dialogs get a counter; otherwise m_counter stays null and counter() returns
        // null.
        m_counter = new QLabel(this);
        m_counter->setTextFormat(Qt::PlainText);
        m_counter->setObjectName(QStringLiteral("bindingInputCounter"));
        m_counter->setAlignment(Qt::AlignRight);
        const auto count = [this] {
            m_counter->setText(QStringLiteral("%1/%2").arg(m_field->text().size()).arg(kCodeLength));
        };
        connect(m_field, &QLineEdit::textChanged, this, count);
        // textChanged fires only on a change, so this first call is what shows "0/6"; typing "123"
        // then gives "3/6".
        count();
        layout->addWidget(m_counter);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(cancelText, this);
    m_cancel->setObjectName(QStringLiteral("bindingInputCancel"));
    m_cancel->setAccessibleName(cancelText);
    // With auto-default off, Enter goes to the default Continue button even while Cancel has the
    // focus.
    m_cancel->setAutoDefault(false);
    m_continue = new QPushButton(continueText, this);
    m_continue->setObjectName(QStringLiteral("bindingInputContinue"));
    m_continue->setAccessibleName(continueText);
    m_continue->setDefault(true);
    setButtonStyle(m_continue, ButtonStyle::Filled);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
}

void BindingInputDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<QString>> bindingInput(QWidget* parent, QString title, InputObscured obscured,
                                                 InputNumeric numeric, QString cancelText,
                                                 QString continueText) {
    // The dialog may be destroyed during the wait, for instance along with its parent; the
    // QPointer then turns null and the result is none.
    QPointer<BindingInputDialog> dialog =
        new BindingInputDialog(title, obscured, numeric, cancelText, continueText, parent);
    auto shown = openDialog(dialog);
    const int result = co_await std::move(shown);
    if (!dialog) {
        co_return std::nullopt;
    }
    // The text is copied out while the dialog still exists; deleteLater only destroys it once
    // control is back in the event loop.
    const QString text = dialog->field()->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return text;
}

}  // namespace veltora
