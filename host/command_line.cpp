#include "host/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace veltora::host {

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "The authenticator and account companion for VELTORA. Started while it runs, it brings the "
        "open window to the front."));
    // Qt's own options are single-dash words (-platform, -reverse): never read them as bundles of
    // short options such as -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
}

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace

std::optional<int> CommandLine::answerInformation(int argc, char* argv[]) {
    QCommandLineParser probe;
    describe(probe);
    // Unknown options are refused later, once Qt has removed the ones it knows.
    probe.parse(argumentsOf(argc, argv));
    const bool help = probe.isSet(QStringLiteral("help")) || probe.isSet(QStringLiteral("help-all"));
    if (!help && !probe.isSet(QStringLiteral("version"))) {
        return std::nullopt;
    }
    // A core application only: it names the program in the usage line and needs no display. The
    // process ends here, so no GUI application follows it.
    QCoreApplication information(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    parser.parse(QCoreApplication::arguments());
    if (help) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return 0;
}

std::optional<int> CommandLine::refuseUnknown(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    QString error;
    if (!parser.parse(arguments)) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    }
    if (error.isEmpty()) {
        return std::nullopt;
    }
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(error), qPrintable(arguments.value(0)));
    return 2;
}

}  // namespace veltora::host
