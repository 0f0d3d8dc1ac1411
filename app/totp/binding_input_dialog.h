#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace veltora {

enum class InputObscured { No, Yes };
enum class InputNumeric { No, Yes };

// The one-field dialog of the on-device binding: the account password (hidden, no suggestions)
// or the e-mailed code (digits only, at most six, with a counter).
class BindingInputDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 6;

    BindingInputDialog(const QString& title, InputObscured obscured, InputNumeric numeric,
                       const QString& cancelText, const QString& continueText, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* counter() const { return m_counter; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field{nullptr};
    QLabel* m_counter{nullptr};
    QPushButton* m_continue{nullptr};
    QPushButton* m_cancel{nullptr};
};

// Shows the dialog over `parent` and yields the text typed (empty when nothing was) after
// "continue", or none after "cancel" or any other way of closing it.
QCoro::Task<std::optional<QString>> bindingInput(QWidget* parent, QString title, InputObscured obscured,
                                                 InputNumeric numeric, QString cancelText,
                                                 QString continueText);

}  // namespace veltora
