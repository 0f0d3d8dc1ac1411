#include "host/main_window.h"
#include "tests/support/run_task.h"
#include "toolkit/engine.h"
#include "toolkit/view_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltora;

namespace {

TEST(MainWindow, LoadsTheAppLibraryWithTitleAndMinimumSize) {
    host::MainWindow window;
    window.awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
    window.show();
    auto* engine = window.viewController()->engine();
    if (!engine->isRunning()) {
        QSignalSpy started(engine, &toolkit::Engine::started);
        ASSERT_TRUE(started.wait(5000)) << qPrintable(engine->lastError());
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("澄钥 · VELTORA"));
    EXPECT_EQ(window.minimumSize(), QSize(720, 600));
    ASSERT_NE(engine->rootWidget(), nullptr);
    EXPECT_EQ(engine->rootWidget()->parentWidget(), window.viewController());
}

TEST(MainWindow, MissingAppLibraryShowsTheEngineError) {
    host::MainWindow window;
    window.awakeFromNib("/nonexistent/libveltora_app.so");
    EXPECT_FALSE(window.viewController()->engine()->lastError().isEmpty());
    EXPECT_NE(window.viewController()->findChild<QWidget*>("engineError"), nullptr);
}

}  // namespace
