#pragma once

#include <gtest/gtest.h>
#include <QtGlobal>

// A part the test needs (X server, swtpm, Secret Service, the reference backend …) is not there.
// Under scripts/test, which starts every part and sets VELTORA_TEST_SERVICES, that is a failure;
// anywhere else the test is skipped. `...` is what gtest streams after it, e.g. `"needs swtpm"`.
#define VELTORA_NEEDS_SERVICE(...)                                \
    do {                                                          \
        if (qEnvironmentVariableIsSet("VELTORA_TEST_SERVICES")) { \
            FAIL() << __VA_ARGS__;                                \
        }                                                         \
        GTEST_SKIP() << __VA_ARGS__;                              \
    } while (false)
