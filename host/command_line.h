#pragma once

#include <QStringList>
#include <optional>

namespace veltora::host {

// The program's command line: --help and --version, nothing more. An answer is the exit code the
// process ends with; none means "start the app".
class CommandLine final {
public:
    // Answers --help and --version before the window system is reached, so both work on a console
    // without a display. Needs the application's name and version set.
    static std::optional<int> answerInformation(int argc, char* argv[]);
    // Refuses whatever is left once Qt has taken its own options (-platform, -style, ...).
    static std::optional<int> refuseUnknown(const QStringList& arguments);
};

}  // namespace veltora::host
