#pragma once

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace veltora::test {

// A software TPM of the test's own, with fresh state: for the cases that need a second TPM beside
// the one the harness starts (VELTORA_TEST_TPM_TCTI).
class SoftwareTpm final {
public:
    SoftwareTpm() {
        const QString swtpm = QStandardPaths::findExecutable(QStringLiteral("swtpm"));
        if (swtpm.isEmpty() || !m_state.isValid()) {
            return;
        }
        for (int attempt = 0; attempt < 5 && m_tcti.isEmpty(); ++attempt) {
            const int port = 40000 + 2 * static_cast<int>(QRandomGenerator::global()->bounded(10000));
            m_process.start(
                swtpm,
                {QStringLiteral("socket"), QStringLiteral("--tpm2"), QStringLiteral("--server"),
                 QStringLiteral("type=tcp,port=%1,bindaddr=127.0.0.1").arg(port), QStringLiteral("--ctrl"),
                 QStringLiteral("type=tcp,port=%1,bindaddr=127.0.0.1").arg(port + 1),
                 QStringLiteral("--tpmstate"), QStringLiteral("dir=") + m_state.path(),
                 QStringLiteral("--flags"), QStringLiteral("not-need-init,startup-clear")});
            if (!m_process.waitForStarted(5000)) {
                return;
            }
            if (waitForPort(port)) {
                m_tcti = QStringLiteral("swtpm:host=127.0.0.1,port=%1").arg(port);
                return;
            }
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    ~SoftwareTpm() {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    SoftwareTpm(const SoftwareTpm&) = delete;
    SoftwareTpm& operator=(const SoftwareTpm&) = delete;

    bool isRunning() const { return !m_tcti.isEmpty(); }
    const QString& tcti() const { return m_tcti; }

private:
    bool waitForPort(int port) {
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port + 1));
            if (probe.waitForConnected(50)) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir m_state;
    QProcess m_process;
    QString m_tcti;
};

}  // namespace veltora::test
