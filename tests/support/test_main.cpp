#include <gtest/gtest.h>
#include <QApplication>

// Every suite runs with a QApplication so coroutines, timers and widgets have their event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
