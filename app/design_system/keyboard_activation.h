#pragma once

#include <QObject>

namespace veltora {

// Enter and Return press the focused button as Space does, everywhere in the app; Qt leaves
// them to dialogs. Check boxes and switches keep Space alone.
class KeyboardActivation final : public QObject {
    Q_OBJECT
public:
    // Watches the whole application from then on; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace veltora
