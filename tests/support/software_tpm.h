#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace veltora::test {

// A software TPM of the test's own, with fresh state. swtpm has no resource manager and only a few
// object slots, so a TPM shared by suites that run in parallel lets one suite's objects evict
// another's: every suite talks to a TPM no other process touches.
class SoftwareTpm final {
public:
    SoftwareTpm() {
        const QString swtpm = QStandardPaths::findExecutable(QStringLiteral("swtpm"));
        if (swtpm.isEmpty() || !m_state.isValid()) {
            return;
        }
        for (int attempt = 0; attempt < 20 && m_tcti.isEmpty(); ++attempt) {
            // Below the kernel's ephemeral range, so that no outgoing connection holds the pair.
            const int port = 20000 + 2 * static_cast<int>(QRandomGenerator::global()->bounded(6000));
            if (!pairIsFree(port)) {
                continue;
            }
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
    static bool pairIsFree(int port) {
        QTcpServer server;
        QTcpServer control;
        return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port)) &&
               control.listen(QHostAddress::LocalHost, static_cast<quint16>(port + 1));
    }

    bool waitForPort(int port) {
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port + 1));
            if (probe.waitForConnected(50)) {
                // A swtpm that lost the pair to another process exits at once; the answer came
                // from ours only if it is still running.
                QThread::msleep(20);
                return m_process.state() == QProcess::Running;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir m_state;
    QProcess m_process;
    QString m_tcti;
};

// The TPM of this test program, started on first use and stopped when the program ends; its
// configuration is empty when swtpm is not installed.
inline const QString& suiteTpmTcti() {
    static SoftwareTpm tpm;
    return tpm.tcti();
}

}  // namespace veltora::test
