#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest finds these by argument-dependent lookup, so they live beside QString, in the
// global namespace; without them a failing comparison prints UTF-16 bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(u", ").toStdString() << ']';
}
