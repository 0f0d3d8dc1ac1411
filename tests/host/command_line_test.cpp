#include "host/command_line.h"

#include <gtest/gtest.h>

using veltora::host::CommandLine;

namespace {

// What is left once Qt has taken its own options: only an empty command line starts the app.
struct Case {
    const char* name;
    QStringList arguments;
    std::optional<int> exitCode;
};

class CommandLineRefusal : public testing::TestWithParam<Case> {};

TEST_P(CommandLineRefusal, StartsOnlyWithoutLeftovers) {
    const Case& c = GetParam();
    testing::internal::CaptureStderr();
    const auto exitCode = CommandLine::refuseUnknown(QStringList{"veltora-token"} + c.arguments);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, c.exitCode);
    if (c.exitCode) {
        EXPECT_NE(message.find("--help"), std::string::npos) << message;
    } else {
        EXPECT_TRUE(message.empty()) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusal,
    testing::Values(Case{"nothing", {}, std::nullopt}, Case{"unknownLongOption", {"--bogus"}, 2},
                    // A single dash word is one option, never a bundle that happens to hold -v.
                    Case{"unknownSingleDashWord", {"-verbose"}, 2},
                    Case{"positionalArgument", {"net.veltora.token"}, 2},
                    Case{"afterDoubleDash", {"--", "--version"}, 2}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
