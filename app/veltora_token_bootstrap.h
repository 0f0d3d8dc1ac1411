#pragma once

#include <QWidget>

namespace veltora::toolkit {
class Engine;
}

namespace veltora {

// The root of everything the app shows: creates the long-lived services once and hands them to
// the shell.
class VeltoraTokenBootstrap final : public QWidget {
    Q_OBJECT
public:
    explicit VeltoraTokenBootstrap(toolkit::Engine& engine, QWidget* parent = nullptr);

private:
    toolkit::Engine& m_engine;
};

}  // namespace veltora
