/*
 * Makes a dialog's end awaitable: DialogWatch turns `finished` or `destroyed`, whichever comes
 * first, into one `ended` signal and keeps the code for the coroutine.
 */
#include "app/design_system/open_dialog.h"

#include <QDialog>
#include <QPointer>
#include <memory>

#include <qcoro/qcorosignal.h>

namespace veltora {

namespace {

class DialogWatch final : public QObject {
    Q_OBJECT
public:
    void end(int code) {
        if (m_ended) {
            return;
        }
        m_ended = true;
        m_code = code;
        emit ended();
    }
    bool hasEnded() const { return m_ended; }
    int code() const { return m_code; }

signals:
    void ended();

private:
    bool m_ended{false};
    int m_code{QDialog::Rejected};
};

}  // namespace

QCoro::Task<int> openDialog(QDialog* dialog) {
    auto watch = std::make_unique<DialogWatch>();
    DialogWatch* raw = watch.get();
    QObject::connect(dialog, &QDialog::finished, raw, [raw](int code) { raw->end(code); });
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->end(QDialog::Rejected); });
    dialog->open();
    // Waiting for `ended` after it was emitted would never resume, so an end during open() skips
    // the wait.
    if (!raw->hasEnded()) {
        auto ending = qCoro(raw, &DialogWatch::ended);
        co_await std::move(ending);
    }
    // Read from the watch, since the dialog may be gone by now.
    co_return raw->code();
}

}  // namespace veltora

#include "open_dialog.moc"
