#pragma once

#include "app/localization/app_locale.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace veltora {

enum class BackButton { Shown, Hidden };

// The standard title bar of a pushed page: a back button, the title, and trailing actions.
// Transparent, with no shadow or tint when content scrolls under it. A title longer than the bar
// ends in an ellipsis; its tooltip and screen readers give it whole.
class TokenTitleBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit TokenTitleBar(const QString& title, BackButton back = BackButton::Shown,
                           QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Trailing controls, in order.
    void addAction(QWidget* action);
    QAbstractButton* backButton() const { return m_back; }

signals:
    void backPressed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retext();
    void fitTitle();

    QAbstractButton* m_back{nullptr};
    QString m_fullTitle;
    QLabel* m_title;
    QHBoxLayout* m_actions;
};

// The toolkit's own word for "back" in the app's eight locales (English elsewhere).
QString standardBackLabel(const AppLocale& locale);

}  // namespace veltora
