#include "host/single_instance.h"
#include "host/main_window.h"
#include "tests/support/private_dbus.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>

using veltora::host::MainWindow;
using veltora::host::SingleInstance;
using veltora::test::PrivateBus;

namespace {

// The real program started a second time on the test's private session bus.
class SecondStart {
public:
    SecondStart(const PrivateBus& bus, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_ACTIVATION_TOKEN");
        env.remove("DESKTOP_STARTUP_ID");
        for (const QString& key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        m_process.setProcessEnvironment(env);
        m_process.start(qEnvironmentVariable("VELTORA_TEST_HOST_PROGRAM"), QStringList{});
    }
    ~SecondStart() {
        // A start that did not hand over runs the whole app: never leave it behind.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Keeps the test's event loop turning, so that the first instance here can answer.
    bool finished() {
        QSignalSpy done(&m_process, &QProcess::finished);
        return m_process.state() == QProcess::NotRunning || done.wait(15000);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!m_bus.isRunning()) {
            GTEST_SKIP() << "dbus-daemon is not available";
        }
    }
    PrivateBus m_bus;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverWithItsLaunchTokenAndTheFirstRaisesItsWindow) {
    SingleInstance first(m_bus.connection());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First) << qPrintable(first.lastError());
    MainWindow window;
    // Wired as the program wires it.
    QObject::connect(&first, &SingleInstance::activated, &window, &MainWindow::bringToFront);
    window.showMinimized();
    QSignalSpy activated(&first, &SingleInstance::activated);

    QProcessEnvironment launch;
    launch.insert("XDG_ACTIVATION_TOKEN", "launch-token-1");
    launch.insert("DESKTOP_STARTUP_ID", "startup-id-1");
    SecondStart second(m_bus, launch);
    ASSERT_TRUE(second.finished()) << "the second start did not hand over and end";
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().constData();

    ASSERT_EQ(activated.size(), 1);
    const QVariantMap platformData = activated.at(0).at(0).toMap();
    EXPECT_EQ(platformData.value(SingleInstance::kActivationToken).toString().toStdString(),
              "launch-token-1");
    EXPECT_EQ(platformData.value(SingleInstance::kDesktopStartupId).toString().toStdString(), "startup-id-1");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // The token served the one activation; the programs the app starts later do not inherit it.
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    // The first instance keeps its name for the next start.
    EXPECT_TRUE(m_bus.connection().interface()->isServiceRegistered(
        QString::fromLatin1(veltora::host::kAppIdentity.applicationId)));
}

TEST_F(SingleInstanceTest, AnOwnerThatDoesNotAnswerEndsTheSecondStartWithAnError) {
    // Something holds the name but serves nothing there: the start must neither hang nor run a
    // second app beside it.
    QDBusConnection squatter = QDBusConnection::connectToBus(m_bus.address(), "veltora-squatter");
    ASSERT_TRUE(squatter.registerService(QString::fromLatin1(veltora::host::kAppIdentity.applicationId)));

    SecondStart second(m_bus);
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.process().exitCode(), 1);
    EXPECT_TRUE(second.process().readAllStandardError().contains("already running"));
    QDBusConnection::disconnectFromBus("veltora-squatter");
}

TEST_F(SingleInstanceTest, TheNameIsFreeAgainOnceTheFirstInstanceEnds) {
    {
        SingleInstance first(m_bus.connection());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    }
    SingleInstance next(m_bus.connection());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First) << qPrintable(next.lastError());
}

}  // namespace
