#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace veltora::host {

// Hides the window's content behind a blurred copy of it while the app is in the background. It
// sits on top of everything in the window and follows the window's size; showing it takes a fresh
// picture of the content, so the cover never shows an old state when the app comes back.
class PrivacyCover final : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyCover(QWidget* window);

    void showCover();
    void hideCover();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void captureContent();

    QPointer<QWidget> m_window;
    QImage m_blurred;
};

}  // namespace veltora::host
