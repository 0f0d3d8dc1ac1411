/*
 * Sets the clipboard and starts a one-shot timer tied to the application object, whose callback
 * holds its own copy of the text to compare before clearing.
 */
#include "app/totp/clipboard_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace veltora {

void copyWithClearing(const QString& text, std::chrono::milliseconds clearAfter) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return;
    }
    clipboard->setText(text);
    QTimer::singleShot(clearAfter, qGuiApp, [text] {
        QClipboard* board = QGuiApplication::clipboard();
        if (board && board->text() == text) {
            board->setText(QString());
        }
    });
}

}  // namespace veltora
