#pragma once

#include <QPushButton>

class QProgressBar;

namespace veltora {

// A primary button that shows a progress spinner instead of its label while its operation runs.
class BusyButton final : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_label;
    bool m_busy{false};
    QProgressBar* m_spinner;
};

}  // namespace veltora
