#pragma once

#include "host/main_window.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/software_tpm.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"
#include "toolkit/platform/secure_storage.h"
#include "toolkit/view_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace veltora::test {

// The reference backend for a whole suite, reached as the development build reaches the official
// hosts.
class AppBackend final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!server.start()) {
            return;
        }
        server.exportEnvironment();
        // The device key of the token tab lives in a TPM of this suite's own.
        if (!suiteTpmTcti().isEmpty()) {
            qputenv("VELTORA_TPM_TCTI", suiteTpmTcti().toUtf8());
        }
        // Chromium refuses to start as root with its sandbox; the CI machine runs as root.
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        }
        running = true;
    }
    void TearDown() override { server.stop(); }

    DevServerFixture server;
    bool running{false};
};

// The whole program as a user meets it: the host's window with its real plug-ins, the App library
// loaded by the engine, the reference backend behind it.
class AppInUse : public ::testing::Test {
public:
    static AppBackend* backend;

protected:
    void SetUp() override {
        if (!backend || !backend->running) {
            FAIL() << "the reference backend did not start: " << backend->server.error().toStdString();
        }
        window.awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
        window.resize(1280, 800);
        window.show();
        auto* engine = window.viewController()->engine();
        if (!engine->isRunning()) {
            QSignalSpy started(engine, &toolkit::Engine::started);
            ASSERT_TRUE(started.wait(5000)) << qPrintable(engine->lastError());
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Shortcuts and focus need the active window; Xvfb has no window manager to give it.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }

    // The language and appearance chosen here are stored for the next start; the suites that
    // come after start in the defaults.
    void TearDown() override {
        if (auto* storage = window.viewController()->engine()->services().secureStorage) {
            auto removing = storage->remove(QStringLiteral("preferences.locale"));
            runTask(std::move(removing));
        }
        QSettings().clear();
        // The root's services live as long as the program and keyring calls may still be under
        // way: a window done with is hidden and kept, never torn down mid-call.
        window.hide();
    }

    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300)) {
        spinEventLoop(time);
    }

    // The visible widget of that name, or null.
    template <typename T = QWidget>
    T* visible(const char* name) const {
        for (T* widget : window.findChildren<T*>(QLatin1String(name))) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // The back button of the page on top.
    void back() {
        QAbstractButton* top = nullptr;
        for (auto* button : window.findChildren<QAbstractButton*>(QStringLiteral("titleBarBack"))) {
            if (button->isVisible()) {
                top = button;
            }
        }
        ASSERT_NE(top, nullptr);
        QTest::mouseClick(top, Qt::LeftButton);
        settle();
    }

    // Waits (under load the app may take a while) for the visible widget of that name.
    template <typename T = QWidget>
    T* await(const char* name) const {
        T* found = nullptr;
        waitFor([&] { return (found = visible<T>(name)) != nullptr; }, std::chrono::seconds(10));
        return found;
    }
    // A click on the visible button of that name; false when none appeared.
    bool press(const char* name) {
        auto* button = await<QAbstractButton>(name);
        if (!button) {
            QStringList shown;
            if (auto* frame = window.findChild<QWidget*>(QStringLiteral("appFrame"))) {
                for (auto* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (child->isVisible()) {
                        shown << describe(child);
                    }
                }
            }
            ADD_FAILURE() << "no visible " << name << "; on screen: " << shown.join(", ").toStdString();
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return true;
    }

    // By the sidebar, as a pointer would: key presses need the active window, which other
    // programs on a shared display can take away.
    void selectTab(int index) {
        press(QStringLiteral("navigationButton%1").arg(index).toLatin1().constData());
    }

    // Keys go where they would for a user only in the active window: take it back first.
    void activate() {
        if (QApplication::activeWindow() != &window) {
            window.activateWindow();
            // A window that stays inactive shows in what the key then fails to do.
            static_cast<void>(QTest::qWaitForWindowActive(&window));
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        activate();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key, modifiers);
        spinEventLoop(std::chrono::milliseconds(30));
    }

    // Through the More tab's menus, as a user changes them.
    void chooseFromMore(const char* menuName, int index) {
        selectTab(4);
        auto* menu = await<QComboBox>(menuName);
        ASSERT_NE(menu, nullptr) << menuName;
        menu->setCurrentIndex(index);
        emit menu->activated(index);
        settle(std::chrono::milliseconds(600));
    }
    // 0 zh-CN, 1 zh-Hant, 2 en, 3 ja, 4 ko, 5 fr, 6 th, 7 de.
    void chooseLanguage(int index) { chooseFromMore("moreLanguageMenu", index); }
    // 0 system, 1 light, 2 dark.
    void chooseAppearance(int index) { chooseFromMore("moreAppearanceMenu", index); }

    // Every visible widget that sticks out sideways from what holds it, and every scroll area that
    // would scroll sideways: what a user sees cut at the window's edge.
    QStringList horizontalOverflow() const {
        QStringList found;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isWindow()) {
                continue;
            }
            if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget()) {
                // With its scroll bar switched off an area still cuts what is wider than it.
                const int excess = area->widget()->width() - area->viewport()->width();
                if (excess > 0) {
                    found << QStringLiteral("%1 is %2 too narrow for its content")
                                 .arg(describe(widget))
                                 .arg(excess);
                }
            }
            QWidget* parent = widget->parentWidget();
            if (!parent || qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) {
                continue;  // a scroll area's content is measured by its scroll bar
            }
            const QRect box = widget->geometry();
            if (box.left() < 0 || box.right() > parent->width() - 1) {
                found << QStringLiteral("%1 spans x %2..%3 in %4 of width %5")
                             .arg(describe(widget))
                             .arg(box.left())
                             .arg(box.right())
                             .arg(describe(parent))
                             .arg(parent->width());
            }
        }
        return found;
    }
    // Every visible text that has less room than it needs: a button or a one-line label narrower
    // than its text, a wrapping label shorter than its lines.
    QStringList clippedText() const {
        QStringList found;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isWindow() || widget->width() <= 0) {
                continue;
            }
            // Buttons that draw their text as the style does; a card draws its own, in its own box.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button && !qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button) &&
                !qobject_cast<QToolButton*>(button)) {
                continue;
            }
            if (button && !button->text().isEmpty()) {
                const QSize wanted = button->sizeHint();
                if (button->width() < wanted.width() || button->height() < wanted.height() - 4) {
                    found << QStringLiteral("%1 \"%2\" is %3x%4 for %5x%6")
                                 .arg(describe(widget), button->text())
                                 .arg(button->width())
                                 .arg(button->height())
                                 .arg(wanted.width())
                                 .arg(wanted.height());
                }
            } else if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
                const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                    : label->width() >= label->sizeHint().width();
                if (!fits) {
                    found << QStringLiteral("%1 \"%2\" is %3x%4 for %5x%6")
                                 .arg(describe(widget), label->text().left(40))
                                 .arg(label->width())
                                 .arg(label->height())
                                 .arg(label->sizeHint().width())
                                 .arg(label->wordWrap() ? label->heightForWidth(label->width())
                                                        : label->sizeHint().height());
                }
            }
        }
        return found;
    }
    static QString describe(const QWidget* widget) {
        return QStringLiteral("%1 \"%2\"")
            .arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    }

    // From the sign-in page: signs in as the demo user with the e-mailed code, binds this computer on
    // the website with the code the token tab shows, and reads the shared secret the tab then keeps.
    void signInAndBind(QString& secret) {
        visible<QLineEdit>("loginUsername")->setText(QStringLiteral("demo"));
        visible<QLineEdit>("loginPassword")->setText(QStringLiteral("demo-pass-2024"));
        ASSERT_TRUE(press("loginSignIn"));
        auto* mailed = await<QLineEdit>("loginCode");
        ASSERT_NE(mailed, nullptr);
        mailed->setText(backend->server.latestCode(QStringLiteral("demo@mail.veltora.test")));
        ASSERT_TRUE(press("loginComplete"));
        QLabel* bindingCode = nullptr;
        ASSERT_TRUE(waitFor([&] {
            bindingCode = visible<QLabel>("bindingCodeLabel");
            return bindingCode && !bindingCode->text().isEmpty();
        }));
        auto* storage = window.viewController()->engine()->services().secureStorage;
        auto readingToken = storage->read(QStringLiteral("auth.access_token"));
        backend->server.bindOnTheWebsite(runTask(std::move(readingToken)).value_or(QString()),
                                         bindingCode->text());
        ASSERT_NE(await("codeRing"), nullptr) << "the poll finds the binding";
        auto readingSecret = storage->read(QStringLiteral("totp.secret.base32"));
        secret = runTask(std::move(readingSecret)).value_or(QString());
        ASSERT_FALSE(secret.isEmpty());
    }

    void save(const QString& name) {
        const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    host::MainWindow& window{*new host::MainWindow};
};

inline AppBackend* AppInUse::backend = nullptr;

}  // namespace veltora::test
