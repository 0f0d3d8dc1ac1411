// The real host window, driven through what a user does, for the figures script: one command a
// line on standard input, one answer line on standard output. Nothing here is part of the app.
//
//   bench_session --seed   stores a bound token (secret, binding) in the keyring, then exits
//   bench_session          opens the window; then, a line each:
//     token | home         choose that tab (the app's own tab shortcuts)
//     minimise | restore   the window
//     browser-open         the token tab's "Official Website" link, until the page has loaded
//     browser-close        the browser's close button
//     quit
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/plugins/plugin_entries.h"
#include "toolkit/platform/secure_storage.h"
#include "toolkit/plugin_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <unistd.h>
#include <cstdio>
#include <functional>

namespace {

using namespace veltora;

void answer(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

// Turns the event loop until `done` holds or `limitMs` pass.
bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QWidget* visible(QWidget& root, const char* name) {
    for (QWidget* widget : root.findChildren<QWidget*>(QLatin1String(name))) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

int seed() {
    toolkit::PlatformServices services;
    toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
    host::registerSecureStoragePlugin(registrar);
    bool done = false;
    bool failed = false;
    auto writing = [&]() -> QCoro::Task<void> {
        const std::pair<const char*, const char*> items[] = {
            {"sentrel.device_id", "bench-device"},
            {"sentrel.binding_code", "BENCH-0001"},
            {"sentrel.binding_status", "ACTIVE"},
            {"totp.binding_id", "bench-device"},
            {"totp.secret.base32", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
        };
        try {
            for (const auto& [key, value] : items) {
                auto write =
                    services.secureStorage->write(QString::fromLatin1(key), QString::fromLatin1(value));
                co_await std::move(write);
            }
        } catch (...) {
            // Reported below as the one answer the script reads.
            failed = true;
        }
        done = true;
    };
    auto running = writing();
    waitFor([&] { return done; }, 10000);
    answer(done && !failed ? "seeded" : "seed-failed");
    return done && !failed ? 0 : 1;
}

// The tab shortcuts the shell makes, in tab order: Home first, the token tab second.
bool chooseTab(host::MainWindow& window, int index) {
    QWidget* shell = window.findChild<QWidget*>(QStringLiteral("appShell"));
    if (!shell) {
        return false;
    }
    const QList<QShortcut*> shortcuts = shell->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly);
    if (index >= shortcuts.size()) {
        return false;
    }
    emit shortcuts.at(index)->activated();
    return true;
}

void handle(host::MainWindow& window, const QByteArray& command) {
    if (command == "token") {
        // Active, so the privacy cover stays off and the code is what the screen shows.
        window.activateWindow();
        const bool chosen = chooseTab(window, 1);
        answer(chosen && waitFor([&] { return visible(window, "codeRing") != nullptr; }, 15000)
                   ? "ok token code"
                   : "failed token");
    } else if (command == "home") {
        answer(chooseTab(window, 0) ? "ok home" : "failed home");
    } else if (command == "minimise") {
        window.showMinimized();
        answer("ok minimise");
    } else if (command == "restore") {
        window.showNormal();
        window.activateWindow();
        answer("ok restore");
    } else if (command == "browser-open") {
        auto* link = qobject_cast<QAbstractButton*>(visible(window, "officialWebsiteLink"));
        if (!link) {
            answer("failed browser-open: no link");
            return;
        }
        link->click();
        const bool opened = waitFor([&] { return visible(window, "webViewClose") != nullptr; }, 15000);
        // The progress line goes when the page has loaded.
        const bool loaded =
            opened && waitFor([&] { return visible(window, "webViewProgress") == nullptr; }, 30000);
        answer(loaded ? "ok browser-open" : "failed browser-open: no page");
    } else if (command == "browser-close") {
        auto* close = qobject_cast<QAbstractButton*>(visible(window, "webViewClose"));
        if (!close) {
            answer("failed browser-close");
            return;
        }
        close->click();
        answer(waitFor([&] { return visible(window, "webViewClose") == nullptr; }, 5000)
                   ? "ok browser-close"
                   : "failed browser-close");
    } else if (command == "quit") {
        answer("ok quit");
        QApplication::quit();
    } else {
        answer("unknown " + command);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    QApplication app(argc, argv);
    host::AppDelegate::configure(app);
    if (QApplication::arguments().contains(QStringLiteral("--seed"))) {
        return seed();
    }

    host::MainWindow window;
    window.awakeFromNib();
    window.show();
    window.activateWindow();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end = -1;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!command.isEmpty()) {
                handle(window, command);
            }
        }
    });
    answer("ready " + QByteArray::number(qint64(getpid())));
    return app.exec();
}
