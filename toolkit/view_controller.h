#pragma once

#include <QPointer>
#include <QWidget>

namespace veltora::toolkit {

class Engine;

// The widget a host window shows: creates the engine, which loads the App library and runs it,
// and fills itself with whatever root the app hands over.
class ViewController final : public QWidget {
    Q_OBJECT
public:
    // Starts the App library found at `appLibraryPath` (default: beside the program).
    explicit ViewController(QWidget* parent = nullptr, const QString& appLibraryPath = {});
    Engine* engine() const { return m_engine; }

private:
    void showRoot(QWidget* root);
    Engine* m_engine;
};

}  // namespace veltora::toolkit
