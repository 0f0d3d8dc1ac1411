#include "host/app_delegate.h"
#include "host/app_identity.h"
#include "host/plugins/keychain_secure_storage.h"
#include "host/security/token_mac_platform_security.h"
#include "host/single_instance.h"
#include "tests/host/app_in_use_fixture.h"
#include "tests/support/needs_service.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screen_reader.h"

#include <QAccessible>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

// At the window's least size, in the languages with the longest words (German) and the
// tallest script (Thai), no screen or pushed page is cut at the side.
TEST_F(AppInUse, NothingOverflowsSidewaysAtTheLeastSize) {
    window.resize(window.minimumSize());
    settle();
    ASSERT_EQ(window.size(), QSize(720, 600));
    for (int language : {7, 6}) {
        chooseLanguage(language);
        for (int tab : {0, 1, 4}) {
            selectTab(tab);
            EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", tab " << tab;
        }
        selectTab(0);
        ASSERT_TRUE(press("accountHeroPrimary"));
        EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", sign-in";
        ASSERT_TRUE(press("loginRegister"));
        settle(800ms);
        EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", registration";
        back();
        back();
    }
}

// At the least size, in every language, no text on a tab or on the sign-in pages is cut: not the
// code stage's buttons, not a label. Tabs that load from the service are checked once loaded.
TEST_F(AppInUse, NoTextIsCutAtTheLeastSizeInAnyLanguage) {
    window.resize(window.minimumSize());
    settle();
    ASSERT_EQ(window.size(), QSize(720, 600));
    const char* const tags[] = {"zh-CN", "zh-Hant", "en", "ja", "ko", "fr", "th", "de"};
    const auto check = [this](const QString& where) {
        settle();
        save(QStringLiteral("least-") + QString(where)
                                            .replace(QLatin1String(", "), QLatin1String("-"))
                                            .replace(QLatin1Char(' '), QLatin1Char('_')));
        EXPECT_EQ(horizontalOverflow(), QStringList()) << where.toStdString();
        EXPECT_EQ(clippedText(), QStringList()) << where.toStdString();
    };
    for (int language = 0; language < 8; ++language) {
        chooseLanguage(language);
        const QString tag = QLatin1String(tags[language]);
        for (int tab = 0; tab < 5; ++tab) {
            selectTab(tab);
            settle(tab == 2 || tab == 3 ? 1500ms : 300ms);
            check(tag + QStringLiteral(", tab %1").arg(tab));
        }
        selectTab(0);
        ASSERT_TRUE(press("accountHeroPrimary"));
        check(tag + QStringLiteral(", sign-in"));
        // The token's code stage, with its row of text buttons.
        auto* name = await<QLineEdit>("loginUsername");
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("bound"));
        visible<QLineEdit>("loginPassword")->setText(QStringLiteral("bound-pass-2024"));
        ASSERT_TRUE(press("loginSignIn"));
        ASSERT_TRUE(waitFor([this] { return visible("loginCodeStage") != nullptr; })) << tag.toStdString();
        check(tag + QStringLiteral(", sign-in code stage"));
        ASSERT_TRUE(press("loginCancel"));
        ASSERT_TRUE(press("loginRegister"));
        settle(800ms);
        check(tag + QStringLiteral(", registration"));
        back();
        back();
    }
}

// A widget's pixels with and without the keyboard focus: a focus a user cannot see is no focus.
QImage focusedLook(QWidget* widget, bool focused) {
    if (focused) {
        widget->setFocus(Qt::TabFocusReason);
    } else if (widget->hasFocus()) {
        widget->clearFocus();
    }
    spinEventLoop(50ms);
    return widget->grab().toImage();
}

// Keyboard only: Enter opens the sign-in page from Home, Tab walks the page and never leaves it,
// the covered Home is out of the focus chain and of the accessibility tree, Escape and Alt+Left
// leave a page, and leaving returns the keyboard to where it was.
TEST_F(AppInUse, TheKeyboardStaysOnAPushedPageAndComesBackAfterIt) {
    auto* signIn = await<QPushButton>("accountHeroPrimary");
    ASSERT_NE(signIn, nullptr);
    activate();
    signIn->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    auto* login = await<QWidget>("loginScreen");
    ASSERT_NE(login, nullptr) << "Enter did not press the focused button";
    settle();
    auto* home = window.findChild<QWidget*>(QStringLiteral("homeScreen"));
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->isVisible());
    QAccessibleInterface* homeNode = QAccessible::queryAccessibleInterface(home);
    ASSERT_NE(homeNode, nullptr);
    EXPECT_TRUE(homeNode->state().invisible);

    QSet<QString> reached;
    for (int step = 0; step < 30; ++step) {
        key(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(login->isAncestorOf(focus)) << "Tab left the page for " << describe(focus).toStdString();
        reached << focus->objectName();
    }
    for (const char* name : {"loginUsername", "loginPassword", "loginSignIn", "loginForgotPassword",
                             "loginForgotAccount", "loginRegister", "titleBarBack"}) {
        EXPECT_TRUE(reached.contains(QLatin1String(name))) << name << " is not reached by Tab";
    }

    // The text buttons show their focus.
    auto* forgot = visible<QPushButton>("loginForgotPassword");
    ASSERT_NE(forgot, nullptr);
    EXPECT_NE(focusedLook(forgot, true), focusedLook(forgot, false));

    // Escape leaves only the page on top; the system's back key (Alt+Left) the next one.
    ASSERT_TRUE(press("loginRegister"));
    ASSERT_NE(await<QWidget>("registerScreen"), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return visible<QWidget>("registerScreen") == nullptr; }));
    settle();
    EXPECT_TRUE(login->isVisible()) << "Escape closed more than the page on top";
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return home->isVisible(); }));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(home)->state().invisible);
    EXPECT_EQ(QApplication::focusWidget(), signIn);
}

// The sidebar is one Tab stop: the arrows move along it, Enter opens the tab, the tab shown is
// read as selected, the tooltips name the shortcuts, and the focus shows.
TEST_F(AppInUse, TheSidebarMovesWithTheArrowsAndOpensWithEnter) {
    auto* first = await<QAbstractButton>("navigationButton0");
    auto* second = await<QAbstractButton>("navigationButton1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(focusedLook(second, true), focusedLook(second, false));
    activate();
    first->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    int stops = 0;
    for (int i = 0; i < 5; ++i) {
        auto* button =
            visible<QAbstractButton>(QStringLiteral("navigationButton%1").arg(i).toLatin1().constData());
        ASSERT_NE(button, nullptr);
        stops += (button->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Ctrl+%1").arg(i + 1)))
            << button->toolTip().toStdString();
    }
    EXPECT_EQ(stops, 1);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("navigationButton4"));
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_NE(await<QWidget>("tokenScreen"), nullptr);
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(second);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_TRUE(tab->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(first)->state().selected);
}

// The roles of what a reader can move the keyboard to: each says what the control does.
const QStringList kControlRoles{"push button", "page tab", "text",      "password text", "check box",
                                "combo box",   "label",    "menu item", "link",          "radio button"};

// Every object a reader reaches with the keyboard that has no name, or a role that is no control's.
QStringList unnamedOrUnknownControls(const ScreenReader::Reading& reading) {
    QStringList found;
    for (const AccessibleNode& node : reading.showing) {
        if (node.has("focusable") && (node.name.trimmed().isEmpty() || !kControlRoles.contains(node.role))) {
            found << node.describe();
        }
    }
    return found;
}

// The sidebar is a list of five tabs, and the tab shown is the one selected.
void expectTabList(const ScreenReader::Reading& reading, QWidget* shownTab) {
    const QString shown = QAccessible::queryAccessibleInterface(shownTab)->text(QAccessible::Name);
    QStringList tabs;
    QStringList outside;
    QStringList selected;
    for (const AccessibleNode& node : reading.showing) {
        if (node.role != QLatin1String("page tab")) {
            continue;
        }
        tabs << node.name;
        if (node.path.isEmpty() || !node.path.last().startsWith(QLatin1String("page tab list"))) {
            outside << node.describe();
        }
        if (node.has("selected")) {
            selected << node.name;
        }
    }
    EXPECT_EQ(tabs.size(), 5) << tabs.join(", ").toStdString();
    EXPECT_EQ(outside, QStringList()) << "tabs outside a tab list";
    EXPECT_EQ(selected, QStringList{shown});
}

const QRegularExpression kSpokenCode(QStringLiteral("^\\d( \\d){5}$"));

bool isNewCode(const QJsonObject& event) {
    return event.value("type").toString() == QLatin1String("object:property-change:accessible-name") &&
           event.value("role").toString() == QLatin1String("label") &&
           kSpokenCode.match(event.value("name").toString()).hasMatch();
}

// What a screen reader hears, from a reader of its own over the accessibility bus (libatspi), on
// the token tab signed out, on the board and a topic, on the sign-in page and on the token tab
// bound with a live code: every control it reaches is named with a role that says what it is, the
// sidebar is a tab list with the shown tab selected, the code is read digit by digit with its
// seconds, and over ten seconds on the code nothing is announced but a new code (the language
// button was once re-texted every second).
TEST_F(AppInUse, ScreenReadersFindEveryControlNamedAndHearNoFlood) {
    if (!qEnvironmentVariableIsSet("VELTORA_TEST_SERVICES")) {
        GTEST_SKIP() << "signs in and binds a token in the app's own keyring items: run under "
                        "scripts/with-test-services";
    }
    if (suiteTpmTcti().isEmpty()) {
        VELTORA_NEEDS_SERVICE("needs swtpm");
    }
    if (!waitFor([] { return QAccessible::isActive(); }, 3s)) {
        VELTORA_NEEDS_SERVICE("Qt's AT-SPI bridge is off: no accessibility bus with a screen reader on it");
    }
    // The keyring items and the account are as the suite found them, whatever happens below.
    const auto forget = qScopeGuard([] {
        for (const char* service :
             {host::kAppIdentity.keyringService, host::kAppIdentity.deviceKeyKeyringService}) {
            QProcess::execute(QStringLiteral("secret-tool"), {"clear", "server", service});
        }
        try {
            backend->server.reset();
        } catch (const std::runtime_error&) {
            // A backend that stopped answering has failed the test already; nothing is left to reset.
        }
    });
    struct Control {
        const char* objectName;
        const char* role;
    };
    const auto expectControls = [this](const ScreenReader::Reading& reading,
                                       std::initializer_list<Control> controls) {
        for (const Control& control : controls) {
            QWidget* widget = visible(control.objectName);
            ASSERT_NE(widget, nullptr) << control.objectName;
            const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
            EXPECT_TRUE(std::any_of(reading.showing.begin(), reading.showing.end(),
                                    [&](const AccessibleNode& node) {
                                        return node.role == QLatin1String(control.role) &&
                                               node.name == name && node.has("focusable");
                                    }))
                << control.objectName << " is not read as a focusable " << control.role;
        }
    };
    const auto read = [](std::chrono::seconds listen) {
        ScreenReader::Reading reading = ScreenReader::read(listen);
        EXPECT_EQ(reading.error, QString());
        EXPECT_FALSE(reading.showing.isEmpty()) << "the reader found no window showing";
        return reading;
    };

    selectTab(1);
    ASSERT_NE(await("signInButton"), nullptr);
    ScreenReader::Reading reading = read(0s);
    EXPECT_EQ(unnamedOrUnknownControls(reading), QStringList());
    expectControls(reading, {{"signInButton", "push button"}, {"languageMenuButton", "push button"}});
    expectTabList(reading, visible("navigationButton1"));

    // The board and a topic, as a guest reads them.
    selectTab(2);
    ASSERT_NE(await("communityTopicCard"), nullptr);
    reading = read(0s);
    EXPECT_EQ(unnamedOrUnknownControls(reading), QStringList());
    expectControls(reading, {{"communityNewPost", "push button"},
                             {"communitySearch", "text"},
                             {"communitySearchArrow", "push button"},
                             {"communityTopicCard", "push button"}});
    ASSERT_TRUE(press("communityTopicCard"));
    ASSERT_NE(await("communityPostList"), nullptr);
    reading = read(0s);
    EXPECT_EQ(unnamedOrUnknownControls(reading), QStringList());
    expectControls(reading, {{"communityPostList", "text"},
                             {"topicReply", "push button"},
                             {"topicReport", "push button"},
                             {"topicBlock", "push button"},
                             {"titleBarBack", "push button"}});
    back();
    selectTab(1);

    ASSERT_TRUE(press("signInButton"));
    ASSERT_NE(await("loginScreen"), nullptr);
    reading = read(0s);
    EXPECT_EQ(unnamedOrUnknownControls(reading), QStringList());
    expectControls(reading, {{"loginUsername", "text"},
                             {"loginPassword", "password text"},
                             {"loginSignIn", "push button"},
                             {"loginForgotPassword", "push button"},
                             {"loginForgotAccount", "push button"},
                             {"loginRegister", "push button"},
                             {"titleBarBack", "push button"}});

    // Signed in with the e-mailed code, then bound on the website with the code the tab shows.
    QString secret;
    ASSERT_NO_FATAL_FAILURE(signInAndBind(secret));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    reading = read(0s);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(unnamedOrUnknownControls(reading), QStringList());
    expectControls(reading, {{"copyCodeButton", "push button"},
                             {"bindingCodeLabel", "label"},
                             {"copyBindingCodeButton", "push button"},
                             {"biometricSwitch", "check box"},
                             {"languageMenuButton", "push button"}});
    expectTabList(reading, visible("navigationButton1"));
    QList<AccessibleNode> codes;
    std::copy_if(reading.showing.begin(), reading.showing.end(), std::back_inserter(codes),
                 [](const AccessibleNode& node) {
                     return node.role == QLatin1String("label") && kSpokenCode.match(node.name).hasMatch();
                 });
    ASSERT_EQ(codes.size(), 1) << "the code is read digit by digit, by one label";
    const QString heard = QString(codes[0].name).remove(QLatin1Char(' '));
    EXPECT_TRUE(heard == DevServerFixture::totpCode(secret, before) ||
                heard == DevServerFixture::totpCode(secret, after))
        << "the digits a reader hears are not the code of this minute";
    EXPECT_TRUE(codes[0].has("focusable"));
    const QRegularExpressionMatch seconds = QRegularExpression("^(\\d+)s$").match(codes[0].description);
    ASSERT_TRUE(seconds.hasMatch()) << "the seconds left are not read with the code";
    EXPECT_GE(seconds.captured(1).toInt(), 1);
    EXPECT_LE(seconds.captured(1).toInt(), 60);

    int newCodes = 0;
    QStringList other;
    for (const QJsonValue value : read(10s).events) {
        const QJsonObject event = value.toObject();
        if (isNewCode(event)) {
            ++newCodes;
        } else {
            other << withoutDigits(QStringLiteral("%1 from %2 \"%3\"")
                                       .arg(event.value("type").toString(), event.value("role").toString(),
                                            event.value("name").toString()));
        }
    }
    EXPECT_LE(newCodes, 1) << "a new code comes once a minute";
    EXPECT_EQ(other, QStringList()) << "heard over 10 s on the code besides a new code";
}

// Every item the keyring holds under a service, as the Secret Service lists it: labels, secrets,
// attributes and the times each was made and last changed.
QByteArray keyringItems(const char* service) {
    QProcess search;
    search.setProcessChannelMode(QProcess::MergedChannels);
    search.start(QStringLiteral("secret-tool"), {"search", "--all", "--unlock", "server", service});
    if (!search.waitForFinished(20000)) {
        return QByteArray("secret-tool did not answer");
    }
    // One record an item, each opening with its object path; the Secret Service lists them in no
    // fixed order, so they are compared sorted (a rewritten item still differs by path and time).
    QList<QByteArray> items;
    for (const QByteArray& line : search.readAll().split('\n')) {
        if (line.startsWith("[/") || items.isEmpty()) {
            items.append(QByteArray());
        }
        items.last() += line + '\n';
    }
    std::sort(items.begin(), items.end());
    return items.join();
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A development build run beside the installed app in one desktop session (one session bus, one
// keyring): the development program starts as an instance of its own instead of handing over to
// the installed one, and signing in, binding the device and changing the appearance and the
// language write under the development names only. The installed app's keyring items, its
// settings file and its bus name are as they were, to the byte and to the owner.
TEST_F(AppInUse, ADevelopmentRunLeavesTheInstalledAppsKeyringSettingsAndBusNameAlone) {
    if (!qEnvironmentVariableIsSet("VELTORA_TEST_SERVICES")) {
        GTEST_SKIP() << "writes the keyring of this session: run under scripts/with-test-services";
    }
    if (suiteTpmTcti().isEmpty()) {
        VELTORA_NEEDS_SERVICE("needs swtpm");
    }
    const host::AppIdentity& installed = host::kInstalledIdentity;
    const host::AppIdentity& development = host::kAppIdentity;
    ASSERT_NE(&development, &installed) << "the suites run a development build";
    const QString previousApplication = QCoreApplication::applicationName();
    const QString previousOrganization = QCoreApplication::organizationName();
    // Named as the program names itself, so that the settings go where the program's would.
    host::AppDelegate::nameApplication();
    QSettings installedSettings(QString::fromUtf8(installed.settingsOrganization),
                                QString::fromUtf8(installed.settingsApplication));
    QProcess running;
    const auto cleanUp = qScopeGuard([&] {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished(5000);
        }
        for (const char* service : {installed.keyringService, installed.deviceKeyKeyringService,
                                    development.keyringService, development.deviceKeyKeyringService}) {
            QProcess::execute(QStringLiteral("secret-tool"), {"clear", "server", service});
        }
        QSettings().clear();
        QFile::remove(QSettings().fileName());
        QFile::remove(installedSettings.fileName());
        QCoreApplication::setApplicationName(previousApplication);
        QCoreApplication::setOrganizationName(previousOrganization);
        try {
            backend->server.reset();
        } catch (const std::runtime_error&) {
            // A backend that stopped answering has failed the test already; nothing is left to reset.
        }
    });

    // The installed app's data, as a user of the package has it.
    for (const auto& [service, key, value] :
         {std::tuple{installed.keyringService, "totp.secret.base32", "JBSWY3DPEHPK3PXP"},
          std::tuple{installed.keyringService, "auth.access_token", "installed-access-token"},
          std::tuple{installed.keyringService, "preferences.locale", "ja"},
          std::tuple{installed.deviceKeyKeyringService, host::TokenMacPlatformSecurity::kKeyTag,
                     "installed-device-key-blob"}}) {
        host::KeychainSecureStorage storage{QString::fromLatin1(service)};
        auto writing = storage.write(QString::fromLatin1(key), QString::fromLatin1(value));
        runTask(std::move(writing));
    }
    installedSettings.setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    installedSettings.sync();
    ASSERT_TRUE(installedSettings.fileName().endsWith(QLatin1String("/VELTORA/VELTORA Token.conf")))
        << installedSettings.fileName().toStdString();
    const QByteArray installedItems = keyringItems(installed.keyringService);
    const QByteArray installedDeviceKey = keyringItems(installed.deviceKeyKeyringService);
    const QString installedSettingsFile = fileText(installedSettings.fileName());
    ASSERT_TRUE(installedItems.contains("installed-access-token")) << installedItems.constData();
    ASSERT_TRUE(installedDeviceKey.contains("installed-device-key-blob")) << installedDeviceKey.constData();
    ASSERT_FALSE(installedSettingsFile.isEmpty());

    // The installed app holds its name on the session bus.
    QDBusConnection installedBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("installed-app"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("installed-app")); });
    host::SingleInstance installedInstance(installedBus, installed);
    ASSERT_EQ(installedInstance.claim(), host::SingleInstance::Claim::First)
        << installedInstance.lastError().toStdString();
    QSignalSpy installedActivated(&installedInstance, &host::SingleInstance::activated);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString installedName = QString::fromLatin1(installed.applicationId);
    const QString developmentName = QString::fromLatin1(development.applicationId);

    // The development program starts beside it as the first instance of its own name, and a
    // second development start hands over to that one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    running.setProcessEnvironment(environment);
    running.start(qEnvironmentVariable("VELTORA_TEST_HOST_PROGRAM"), QStringList{});
    ASSERT_TRUE(waitFor([&] { return bus->isServiceRegistered(developmentName).value(); }, 30s))
        << "the development program did not take its own name: "
        << running.readAllStandardError().constData();
    EXPECT_EQ(bus->servicePid(developmentName).value(), static_cast<uint>(running.processId()));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(qEnvironmentVariable("VELTORA_TEST_HOST_PROGRAM"), QStringList{});
    // The loop turns while it waits, so that a hand-over to the installed instance would be answered.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(running.state(), QProcess::Running);

    // In this process, the development build's own window: signed in, bound, re-styled, re-languaged.
    selectTab(1);
    ASSERT_TRUE(press("signInButton"));
    ASSERT_NE(await("loginScreen"), nullptr);
    QString secret;
    ASSERT_NO_FATAL_FAILURE(signInAndBind(secret));
    chooseAppearance(2);
    chooseLanguage(2);

    // What the development run wrote is under its own names ...
    const QByteArray developmentItems = keyringItems(development.keyringService);
    EXPECT_TRUE(developmentItems.contains(secret.toLatin1()))
        << "the bound secret is not in the development items";
    EXPECT_TRUE(developmentItems.contains("preferences.locale"));
    EXPECT_TRUE(
        keyringItems(development.deviceKeyKeyringService).contains(host::TokenMacPlatformSecurity::kKeyTag));
    EXPECT_TRUE(fileText(QSettings().fileName()).contains("dark")) << QSettings().fileName().toStdString();
    EXPECT_NE(QSettings().fileName(), installedSettings.fileName());
    // ... and the installed app's keyring, settings and bus name are untouched.
    EXPECT_EQ(keyringItems(installed.keyringService), installedItems);
    EXPECT_EQ(keyringItems(installed.deviceKeyKeyringService), installedDeviceKey);
    EXPECT_EQ(fileText(installedSettings.fileName()), installedSettingsFile);
    EXPECT_EQ(bus->serviceOwner(installedName).value(), installedBus.baseService());
    EXPECT_EQ(installedActivated.size(), 0) << "a development start raised the installed app";
}

// Not run by CI: a walk with the keyboard for a real screen reader running beside it (its log
// says what it read): the token tab, the sign-in page and a topic.
TEST_F(AppInUse, DISABLED_ReaderWalk) {
    const auto walk = [this](int steps) {
        for (int i = 0; i < steps; ++i) {
            key(Qt::Key_Tab);
            settle(1200ms);
        }
    };
    selectTab(1);
    settle(2000ms);
    walk(4);
    selectTab(0);
    settle(1000ms);
    ASSERT_TRUE(press("accountHeroPrimary"));
    settle(2000ms);
    walk(5);
    back();
    selectTab(2);
    settle(2500ms);
    auto* card = await<QAbstractButton>("communityTopicCard");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    settle(3000ms);
    walk(4);
    back();
    settle(1000ms);
}

// Not run by CI: the screens a reviewer looks at, written to $VELTORA_SCREENSHOT_DIR
// (run with --gtest_also_run_disabled_tests).
TEST_F(AppInUse, DISABLED_Tour) {
    struct Language {
        int index;
        const char* tag;
    };
    const Language languages[] = {{2, "en"}, {7, "de"}, {6, "th"}, {3, "ja"}, {1, "zh-Hant"}, {0, "zh-CN"}};
    const QSize sizes[] = {{1280, 800}, {720, 600}};
    for (int appearance : {1, 2}) {
        chooseAppearance(appearance);
        for (const Language& language : languages) {
            chooseLanguage(language.index);
            for (const QSize& size : sizes) {
                window.resize(size);
                settle();
                const QString stem = QStringLiteral("%1-%2-%3x%4-")
                                         .arg(appearance == 1 ? "light" : "dark", language.tag)
                                         .arg(size.width())
                                         .arg(size.height());
                for (int tab : {0, 1, 2, 3, 4}) {
                    selectTab(tab);
                    settle(tab == 2 || tab == 3 ? 1500ms : 300ms);
                    save(stem + QStringLiteral("tab%1").arg(tab));
                }
                selectTab(2);
                if (auto* card = await<QAbstractButton>("communityTopicCard")) {
                    QTest::mouseClick(card, Qt::LeftButton);
                    settle(1500ms);
                    save(stem + QStringLiteral("topic"));
                    back();
                }
                selectTab(0);
                auto* signIn = visible<QPushButton>("accountHeroPrimary");
                ASSERT_NE(signIn, nullptr);
                activate();
                signIn->setFocus(Qt::TabFocusReason);
                settle();
                save(stem + QStringLiteral("home-focus"));
                QTest::mouseClick(signIn, Qt::LeftButton);
                settle();
                save(stem + QStringLiteral("login"));
                if (auto* create = visible<QPushButton>("loginRegister")) {
                    QTest::mouseClick(create, Qt::LeftButton);
                    settle(800ms);
                    save(stem + QStringLiteral("register"));
                    back();
                }
                back();
            }
        }
    }
}

}  // namespace
}  // namespace veltora::test

static const bool kBackendRegistered = [] {
    veltora::test::AppInUse::backend = new veltora::test::AppBackend;
    ::testing::AddGlobalTestEnvironment(veltora::test::AppInUse::backend);
    return true;
}();
