/*
 * Gives the toolkit an awaitable file picker: a call shows a dialog, suspends until it finishes,
 * then yields the chosen path or nothing. One static selector serves every call and keeps no state
 * between them.
 */
#include "host/plugins/plugin_entries.h"

#include "toolkit/platform/file_selector.h"
#include "toolkit/plugin_registry.h"

#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace veltora::host {

namespace {

// The desktop's file open panel, modal to the window, awaited without a nested event loop.
class QtFileSelector final : public toolkit::FileSelector {
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters) override {
        // Guarded because the dialog deletes itself on close and may be gone when the coroutine
        // resumes.
        QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        if (!nameFilters.isEmpty()) {
            dialog->setNameFilters(nameFilters);
        }
        dialog->open();
        auto finishing = qCoro(dialog.data(), &QFileDialog::finished);
        const int result = co_await std::move(finishing);
        // The pointer is tested first, as selectedFiles() needs a living dialog. Cancelling gives
        // no path rather than an error.
        if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            co_return std::nullopt;
        }
        co_return dialog->selectedFiles().constFirst();
    }
};

}  // namespace

void registerFileSelectorPlugin(toolkit::PluginRegistrar& registrar) {
    static QtFileSelector selector;
    registrar.services().fileSelector = &selector;
}

}  // namespace veltora::host
