#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace veltora::test {

// The labels under `root` that would read their text as markup, by object name (or text).
inline QStringList labelsReadingMarkup(const QWidget& root) {
    QStringList names;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText) {
            names << (label->objectName().isEmpty() ? label->text() : label->objectName());
        }
    }
    return names;
}

}  // namespace veltora::test
