/*
 * Asks fprintd over D-Bus about readers and enrolled prints, and runs single verifications. The
 * queries turn the expected "no device" and "no prints" errors into plain negative answers and
 * throw on other errors. A verification claims the device, subscribes to its status signal,
 * starts, waits, stops and releases, in that order. The status signal, the notice's cancel and the
 * time limit all report to one watch object, where the first outcome wins.
 */
#include "host/plugins/fprintd_biometric_prompt.h"

#include "toolkit/platform/platform_service_error.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace veltora::host {

namespace {

constexpr auto kService = "net.reactivated.Fprint";
constexpr auto kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr auto kManagerInterface = "net.reactivated.Fprint.Manager";
constexpr auto kDeviceInterface = "net.reactivated.Fprint.Device";
constexpr auto kNoSuchDevice = "net.reactivated.Fprint.Error.NoSuchDevice";
constexpr auto kNoEnrolledPrints = "net.reactivated.Fprint.Error.NoEnrolledPrints";
constexpr auto kVerifyMatch = "verify-match";
// Any enrolled finger will do.
constexpr auto kAnyFinger = "any";
// fprintd reads the empty name as "the user who calls".
const QString kCallingUser;
// Bounds each D-Bus call, not the wait for a finger, which has its own limit.
constexpr int kCallTimeoutMs = 10000;
constexpr auto kFingerprintKind = "fingerprint";

// The parameters are taken by value because they must survive suspension: references to a caller's
// temporaries could dangle. A D-Bus error comes back as a message, not an exception, so callers
// can pick out the errors they expect.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QString path, QString interface, QString method,
                               QVariantList arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(message, kCallTimeoutMs);
    co_return co_await pending;
}

bool failedWith(const QDBusMessage& reply, const char* errorName) {
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(errorName);
}

// For use after the expected errors have been sorted out; the D-Bus error name is kept in the
// exception.
void throwIfError(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw toolkit::PlatformServiceError(reply.errorName(), reply.errorMessage());
    }
}

// The device fprintd names as default; none when there is no reader.
QCoro::Task<std::optional<QString>> defaultDevice(QDBusConnection bus) {
    auto asking = call(bus, kManagerPath, kManagerInterface, QStringLiteral("GetDefaultDevice"));
    const QDBusMessage reply = co_await std::move(asking);
    if (failedWith(reply, kNoSuchDevice)) {
        co_return std::nullopt;
    }
    throwIfError(reply);
    co_return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Waits for the end of one verification: a final VerifyStatus, the user's cancel or the time limit.
class VerifyWatch final : public QObject {
    Q_OBJECT
public:
    // The clock starts at construction, so the time VerifyStart takes counts towards the limit
    // too.
    explicit VerifyWatch(std::chrono::milliseconds timeout) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeout);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        m_timer.start();
    }

public slots:
    // Interim results, such as a request to scan again, come with `done` false and leave the wait
    // running. A final result other than a match ends it with false.
    void status(const QString& result, bool done) {
        if (done) {
            finish(result == QLatin1String(kVerifyMatch));
        }
    }
    void cancel() { finish(false); }

public:
    // Kept, because the end may come before anyone waits for it.
    const std::optional<bool>& outcome() const { return m_outcome; }

signals:
    void finished(bool matched);

private:
    void finish(bool matched) {
        // The first end wins: a cancel or timeout after a match can neither turn true into false
        // nor emit a second time.
        if (m_outcome) {
            return;
        }
        // Stored before the signal goes out, so a coroutine resumed by it finds the outcome set.
        m_outcome = matched;
        m_timer.stop();
        emit finished(matched);
    }

    QTimer m_timer;
    std::optional<bool> m_outcome;
};

// The returned pointer does not own the notice, which deletes itself on closing, so a caller that
// keeps it across a suspension needs a guarded one. The Cancel button, Escape and closing the
// window all end in rejected(), which the watch takes as a cancel.
QDialog* showNotice(const QString& reason, VerifyWatch* watch) {
    auto* notice = new QDialog;
    notice->setObjectName(QStringLiteral("fingerprintNotice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::ApplicationModal);
    notice->setWindowTitle(QObject::tr("Fingerprint"));
    notice->setAccessibleName(QObject::tr("Fingerprint check"));
    auto* layout = new QVBoxLayout(notice);
    auto* reasonLabel = new QLabel(reason, notice);
    reasonLabel->setObjectName(QStringLiteral("fingerprintReason"));
    reasonLabel->setWordWrap(true);
    auto* touch = new QLabel(QObject::tr("Touch the fingerprint reader"), notice);
    touch->setObjectName(QStringLiteral("fingerprintInstruction"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, notice);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("fingerprintCancel"));
    cancel->setAccessibleName(QObject::tr("Cancel"));
    layout->addWidget(reasonLabel);
    layout->addWidget(touch);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, notice, &QDialog::reject);
    QObject::connect(notice, &QDialog::rejected, watch, &VerifyWatch::cancel);
    // open() returns at once without a nested event loop, leaving the caller free to await the
    // watch.
    notice->open();
    return notice;
}

}  // namespace

QCoro::Task<bool> FprintdBiometricPrompt::isDeviceSupported() {
    auto asking = call(m_bus, kManagerPath, kManagerInterface, QStringLiteral("GetDevices"));
    const QDBusMessage reply = co_await std::move(asking);
    // No daemon on the bus (and none to start): this desktop has no fingerprint service.
    if (failedWith(reply, "org.freedesktop.DBus.Error.ServiceUnknown") ||
        failedWith(reply, "org.freedesktop.DBus.Error.NameHasNoOwner")) {
        co_return false;
    }
    throwIfError(reply);
    // The device list is not looked at: a running service without a reader still counts as
    // supported, and canCheckBiometrics() tells the difference.
    co_return true;
}

QCoro::Task<bool> FprintdBiometricPrompt::canCheckBiometrics() {
    auto finding = defaultDevice(m_bus);
    const std::optional<QString> device = co_await std::move(finding);
    co_return device.has_value();
}

QCoro::Task<QStringList> FprintdBiometricPrompt::enrolledBiometrics() {
    const QDBusConnection bus = m_bus;
    auto finding = defaultDevice(bus);
    const std::optional<QString> device = co_await std::move(finding);
    if (!device) {
        co_return QStringList{};
    }
    auto listing =
        call(bus, *device, kDeviceInterface, QStringLiteral("ListEnrolledFingers"), {kCallingUser});
    const QDBusMessage reply = co_await std::move(listing);
    if (failedWith(reply, kNoEnrolledPrints)) {
        co_return QStringList{};
    }
    throwIfError(reply);
    // An empty list means the same as the no-prints error; value(0) makes a reply without
    // arguments an empty list too.
    if (reply.arguments().value(0).toStringList().isEmpty()) {
        co_return QStringList{};
    }
    co_return QStringList{QString::fromLatin1(kFingerprintKind)};
}

QCoro::Task<bool> FprintdBiometricPrompt::authenticate(QString reason,
                                                       toolkit::BiometricPromptOptions options) {
    // Only a fingerprint is ever offered, whatever the caller asks; the check goes on when the app
    // loses focus, as it is not tied to the window.
    Q_UNUSED(options);
    // Both members are copied before the first suspension, so the rest of the check does not read
    // this object.
    QDBusConnection bus = m_bus;
    const std::chrono::milliseconds timeout = m_verifyTimeout;
    auto finding = defaultDevice(bus);
    const std::optional<QString> device = co_await std::move(finding);
    if (!device) {
        co_return false;
    }
    // A claim gives this caller exclusive use of the reader. If it fails, the throw comes before
    // there is anything to stop or release.
    auto claiming = call(bus, *device, kDeviceInterface, QStringLiteral("Claim"), {kCallingUser});
    const QDBusMessage claimed = co_await std::move(claiming);
    throwIfError(claimed);

    // Lives in the coroutine's frame, so its address stays valid for the signal connection and the
    // notice across suspensions.
    VerifyWatch watch(timeout);
    // Connected before VerifyStart, because a quick touch can bring the final status before the
    // start reply is handled.
    bus.connect(kService, *device, kDeviceInterface, QStringLiteral("VerifyStatus"), &watch,
                SLOT(status(QString, bool)));
    auto starting = call(bus, *device, kDeviceInterface, QStringLiteral("VerifyStart"),
                         {QString::fromLatin1(kAnyFinger)});
    const QDBusMessage started = co_await std::move(starting);
    bool match = false;
    QPointer<QDialog> notice;
    if (started.type() != QDBusMessage::ErrorMessage) {
        notice = showNotice(reason, &watch);
        // The end may have come while VerifyStart was under way. Its signal is not repeated, so
        // awaiting it then would never finish.
        if (!watch.outcome()) {
            auto ending = qCoro(&watch, &VerifyWatch::finished);
            co_await std::move(ending);
        }
        match = watch.outcome().value_or(false);
        if (notice) {
            // Closing the dialog emits rejected(), so the watch is cut off first and gets no late
            // cancel. After the user's own cancel the notice may already be deleted and the
            // pointer null.
            notice->disconnect(&watch);
            notice->close();
        }
    }
    bus.disconnect(kService, *device, kDeviceInterface, QStringLiteral("VerifyStatus"), &watch,
                   SLOT(status(QString, bool)));
    // The reader is given back on every way out; a failure to stop or release changes no answer.
    auto stopping = call(bus, *device, kDeviceInterface, QStringLiteral("VerifyStop"));
    co_await std::move(stopping);
    auto releasing = call(bus, *device, kDeviceInterface, QStringLiteral("Release"));
    co_await std::move(releasing);
    // A failed start is thrown only now, after the claimed reader has been released.
    throwIfError(started);
    co_return match;
}

}  // namespace veltora::host

#include "fprintd_biometric_prompt.moc"
