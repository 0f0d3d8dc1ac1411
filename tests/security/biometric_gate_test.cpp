/*
 * Drives the biometric gate through the fprintd prompt against a mocked fingerprint daemon on a
 * private D-Bus, so no real reader takes part. A test first tells the mock which device, fingers
 * and scan results to present, then runs the gate's task to its end. It judges the outcome by the
 * returned bool, by the device calls the mock logged and by whether the notice is still on screen.
 * The bus and the mock are shared by the fixture's tests, so each one depends on the reset in
 * SetUp. The last test has a bus of its own with no daemon on it.
 */
#include "app/security/biometric_gate.h"
#include "host/plugins/fprintd_biometric_prompt.h"
#include "tests/support/needs_service.h"
#include "tests/support/private_dbus.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace veltora;

namespace {

constexpr auto kFprint = "net.reactivated.Fprint";
constexpr auto kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr auto kDevicePath = "/net/reactivated/Fprint/Device/0";
constexpr auto kDeviceInterface = "net.reactivated.Fprint.Device";
constexpr auto kMock = "org.freedesktop.DBus.Mock";
const QString kReason = QStringLiteral("Authenticate to view your dynamic token");

// Finds the prompt's dialog by object name among the top-level windows. Hidden windows are
// skipped, so a dialog that was closed but not yet deleted counts as gone, and the result is then
// null.
QDialog* notice() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "fingerprintNotice" && widget->isVisible()) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

// The bus and the mock are static and live for the whole suite, while prompt and gate are built
// anew for each test. State left in the mock therefore carries over unless it is set again.
class BiometricGateOnFprintd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_bus = std::make_unique<test::PrivateBus>();
        const QString templatePath = qEnvironmentVariable("VELTORA_FPRINTD_MOCK");
        // Without a running bus or python3-dbusmock, s_fprintd stays null, which SetUp tests
        // before it touches the mock.
        if (s_bus->isRunning() && test::dbusMockAvailable()) {
            s_fprintd =
                std::make_unique<test::DbusMock>(*s_bus, kFprint, QStringList{"--template", templatePath});
        }
    }
    static void TearDownTestSuite() {
        // The mock was given a reference to the bus, so it has to go first.
        s_fprintd.reset();
        s_bus.reset();
    }

    void SetUp() override {
        if (!s_fprintd || !s_fprintd->isReady()) {
            const char* reason = "needs dbus-daemon and python3-dbusmock (/usr/bin/python3)";
            VELTORA_NEEDS_SERVICE(reason);
        }
        // The starting point is one enrolled finger that matches at once. The log is cleared last,
        // so deviceCalls() holds just what the test itself causes.
        configure(true, {"right-index-finger"}, {"verify-match"});
        device("ClearCalls");
    }

    // Sets the mock's state through its control interface on the manager object. The results are
    // the scan outcomes in order; an empty list leaves a started check without an answer, which
    // the cancel and time-out tests rely on.
    static void configure(bool present, const QStringList& enrolled, const QStringList& results) {
        QDBusInterface mock(kFprint, kManagerPath, kMock, s_bus->connection());
        mock.call("SetDevice", present);
        mock.call("SetEnrolled", enrolled);
        mock.call("SetResults", results);
    }
    // Makes a blocking call on the device object. By default it goes to the mock's control
    // interface, where ClearCalls and GetCalls live, and not to the fprintd interface that the
    // prompt uses.
    static QDBusMessage device(const char* method, const QString& interface = kMock) {
        QDBusInterface object(kFprint, kDevicePath, interface, s_bus->connection());
        return object.call(method);
    }
    // The device's methods that clients called, in order.
    static QStringList deviceCalls() {
        const QDBusMessage reply = device("GetCalls");
        QStringList names;
        const auto calls = reply.arguments().value(0).value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QString name;
            QDBusArgument args;
            // Each log entry is a structure that starts with a 64-bit time and the method name,
            // and they must be read in that order and with those types. Leaving the structure
            // skips what was not read, so the call's arguments need no decoding.
            calls.beginStructure();
            calls >> time >> name;
            calls.endStructure();
            names << name;
        }
        calls.endArray();
        return names;
    }

    // Constructed before SetUp runs, so connection() is called even when the bus failed to start;
    // SetUpTestSuite has always created the s_bus object by then. The gate keeps to this prompt's
    // address, so prompt must be declared first.
    host::FprintdBiometricPrompt prompt{s_bus->connection(), std::chrono::seconds(10)};
    BiometricGate gate{&prompt};
    static inline std::unique_ptr<test::PrivateBus> s_bus;
    static inline std::unique_ptr<test::DbusMock> s_fprintd;
};

TEST_F(BiometricGateOnFprintd, AvailableOnlyWithADeviceAndAnEnrolledFinger) {
    const struct {
        bool device;
        QStringList enrolled;
        bool available;
    } cases[] = {
        {true, {"right-index-finger"}, true},
        {true, {"left-thumb", "right-index-finger"}, true},
        {true, {}, false},
        {false, {"right-index-finger"}, false},
    };
    // Both conditions must hold: a device with two fingers passes, a device with none fails, and
    // an enrolled finger without a device fails too.
    for (const auto& c : cases) {
        configure(c.device, c.enrolled, {"verify-match"});
        EXPECT_EQ(test::runTask(gate.isAvailable()), c.available) << c.device << " " << c.enrolled.size();
    }
}

TEST_F(BiometricGateOnFprintd, OnlyAFinalMatchPasses) {
    const struct {
        QStringList results;
        bool passed;
    } cases[] = {
        {{"verify-match"}, true},
        {{"verify-retry-scan", "verify-swipe-too-short", "verify-match"}, true},
        {{"verify-no-match"}, false},
        {{"verify-retry-scan", "verify-no-match"}, false},
        {{"verify-disconnected"}, false},
        {{"verify-unknown-error"}, false},
    };
    // A retry result is not an answer. With "verify-retry-scan", "verify-no-match" the gate has to
    // wait past the first and fail on the second, while two retries followed by "verify-match"
    // still pass.
    for (const auto& c : cases) {
        configure(true, {"right-index-finger"}, c.results);
        device("ClearCalls");
        EXPECT_EQ(test::runTask(gate.authenticate(kReason)), c.passed) << c.results.join(',').toStdString();
        // The reader is given back every time, or the next check could not claim it.
        const QStringList calls = deviceCalls();
        EXPECT_TRUE(calls.contains("Claim"));
        // Looks at the last two calls only, so the order matters: verification is stopped before
        // the device is released, after a failure just as after a match.
        EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"VerifyStop", "Release"}));
        EXPECT_EQ(notice(), nullptr);
    }
}

TEST_F(BiometricGateOnFprintd, NeverPromptsWhenNotAvailable) {
    const struct {
        bool device;
        QStringList enrolled;
    } cases[] = {{false, {"right-index-finger"}}, {true, {}}};
    // A false result alone would not prove the point, because a failed scan gives false as well.
    // The log shows that the reader was neither claimed nor started.
    for (const auto& c : cases) {
        configure(c.device, c.enrolled, {"verify-match"});
        device("ClearCalls");
        EXPECT_FALSE(test::runTask(gate.authenticate(kReason)));
        const QStringList calls = deviceCalls();
        EXPECT_FALSE(calls.contains("Claim")) << calls.join(',').toStdString();
        EXPECT_FALSE(calls.contains("VerifyStart"));
        EXPECT_EQ(notice(), nullptr);
    }
}

TEST_F(BiometricGateOnFprintd, TheNoticeShowsTheReasonOffersNoPasswordAndCancels) {
    configure(true, {"right-index-finger"}, {});
    bool checked = false;
    // The task below blocks this function in an event loop, so the dialog has to be inspected from
    // a timer. The lambda tries again every 10 ms until the notice is visible. It captures itself
    // by reference and so must stay in scope while the task runs.
    const std::function<void()> whenShown = [&] {
        QDialog* dialog = notice();
        if (!dialog) {
            QTimer::singleShot(10, whenShown);
            return;
        }
        auto* reason = dialog->findChild<QLabel*>("fingerprintReason");
        EXPECT_TRUE(reason && reason->text() == kReason);
        EXPECT_TRUE(dialog->findChildren<QLineEdit*>().isEmpty());
        const auto buttons = dialog->findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), 1);
        checked = true;
        dialog->findChild<QPushButton*>("fingerprintCancel")->click();
    };
    QTimer::singleShot(10, whenShown);
    EXPECT_FALSE(test::runTask(gate.authenticate(kReason)));
    // Tells a real cancel from a time-out, since both make authenticate return false.
    EXPECT_TRUE(checked);
    const QStringList calls = deviceCalls();
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"VerifyStop", "Release"}));
}

TEST_F(BiometricGateOnFprintd, AReaderThatNeverAnswersTimesOut) {
    configure(true, {"right-index-finger"}, {});
    // With no results configured, only the prompt's own limit can end the check. 50 ms replaces
    // the fixture's 10 seconds to keep the wait short.
    host::FprintdBiometricPrompt impatient(s_bus->connection(), std::chrono::milliseconds(50));
    EXPECT_FALSE(test::runTask(BiometricGate(&impatient).authenticate(kReason)));
    EXPECT_TRUE(deviceCalls().contains("Release"));
}

TEST_F(BiometricGateOnFprintd, AReaderClaimedByAnotherClientIsAFailedCheck) {
    QDBusInterface other(kFprint, kDevicePath, kDeviceInterface, s_bus->connection());
    // The claim must succeed here, or the failure expected from the gate would prove nothing. It
    // is released at the end because the mock outlives this test.
    ASSERT_EQ(other.call("Claim", QString()).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(test::runTask(gate.authenticate(kReason)));
    other.call("Release");
}

// Uses no fixture, because it needs a bus on which no fprintd was started. A gate with a null
// prompt must give the same two answers as one whose daemon is absent.
TEST(BiometricGate, NoDaemonAndNoPlugInAreNotAvailable) {
    test::PrivateBus empty;
    if (!empty.isRunning()) {
        GTEST_SKIP() << "needs dbus-daemon";
    }
    host::FprintdBiometricPrompt prompt(empty.connection());
    EXPECT_FALSE(test::runTask(BiometricGate(&prompt).isAvailable()));
    EXPECT_FALSE(test::runTask(BiometricGate(&prompt).authenticate(kReason)));
    EXPECT_FALSE(test::runTask(BiometricGate(nullptr).isAvailable()));
    EXPECT_FALSE(test::runTask(BiometricGate(nullptr).authenticate(kReason)));
}

}  // namespace
