#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace veltora {

// A pressed button that its page disables while the work runs loses the keyboard to the next
// control in the chain; once the button is enabled again it gets the keyboard back, unless the
// user or the page has moved it meanwhile. Everywhere in the app.
class FocusReturn final : public QObject {
    Q_OBJECT
public:
    // Watches the whole application from then on; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    QPointer<QWidget> m_lost;
    QPointer<QWidget> m_movedTo;
};

}  // namespace veltora
