#pragma once

#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace veltora::test {

// For messages: digits masked, so that no code ends up in a test log.
inline QString withoutDigits(QString text) {
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return text.replace(digit, QStringLiteral("#"));
}

// One object of the tree as a screen reader gets it over the accessibility bus.
struct AccessibleNode {
    QString role;
    QString name;
    QString description;
    // The object's text, when it offers the text interface.
    std::optional<QString> text;
    QStringList states;
    // The roles and names of the objects above it, outermost first.
    QStringList path;

    bool has(const char* state) const { return states.contains(QLatin1String(state)); }
    // Unnamed fillers, which layouts stack by the dozen, left out of the path.
    QString describe() const {
        QStringList above = path;
        above.removeAll(QStringLiteral("filler \"\""));
        return withoutDigits(
            QStringLiteral("%1 \"%2\" in %3").arg(role, name, above.join(QStringLiteral(" > "))));
    }
};

// What a screen reader hears from this process: atspi_reader ($VELTORA_ATSPI_READER), a process of
// its own speaking AT-SPI through libatspi, reads the tree and then listens; this process's event
// loop turns meanwhile, so that Qt's bridge answers it.
class ScreenReader final {
public:
    struct Reading {
        // Every showing object, in the order of the tree.
        QList<AccessibleNode> showing;
        // What was sent while the reader listened: type, role and name of the source, detail1,
        // detail2 and the text that came with it.
        QJsonArray events;
        // Empty when the reading worked.
        QString error;
    };

    // The tree, then `listen` of events.
    static Reading read(std::chrono::seconds listen = std::chrono::seconds(0)) {
        Reading reading;
        QProcess reader;
        reader.start(qEnvironmentVariable("VELTORA_ATSPI_READER"),
                     {QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()),
                      QStringLiteral("--listen"), QString::number(listen.count())});
        const bool finished = waitFor([&] { return reader.state() == QProcess::NotRunning; },
                                      listen + std::chrono::seconds(60));
        if (!finished) {
            reader.kill();
            reader.waitForFinished(2000);
            reading.error = QStringLiteral("the reader did not finish");
            return reading;
        }
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
            reading.error = QString::fromUtf8(reader.readAllStandardError()).trimmed();
            if (reading.error.isEmpty()) {
                reading.error = QStringLiteral("the reader failed: ") + reader.errorString();
            }
            return reading;
        }
        QJsonParseError parsed;
        const QJsonObject answer = QJsonDocument::fromJson(reader.readAllStandardOutput(), &parsed).object();
        if (parsed.error != QJsonParseError::NoError) {
            reading.error = QStringLiteral("the reader wrote no JSON: ") + parsed.errorString();
            return reading;
        }
        for (const QJsonValue window : answer.value(QStringLiteral("application"))
                                           .toObject()
                                           .value(QStringLiteral("children"))
                                           .toArray()) {
            collect(window.toObject(), {}, reading.showing);
        }
        reading.events = answer.value(QStringLiteral("events")).toArray();
        return reading;
    }

private:
    static void collect(const QJsonObject& object, const QStringList& path, QList<AccessibleNode>& into) {
        AccessibleNode node;
        node.role = object.value(QStringLiteral("role")).toString();
        node.name = object.value(QStringLiteral("name")).toString();
        node.description = object.value(QStringLiteral("description")).toString();
        if (object.contains(QStringLiteral("text"))) {
            node.text = object.value(QStringLiteral("text")).toString();
        }
        for (const QJsonValue state : object.value(QStringLiteral("states")).toArray()) {
            node.states << state.toString();
        }
        node.path = path;
        if (!node.has("showing")) {
            return;
        }
        const QStringList below = path + QStringList{QStringLiteral("%1 \"%2\"").arg(node.role, node.name)};
        into << node;
        for (const QJsonValue child : object.value(QStringLiteral("children")).toArray()) {
            collect(child.toObject(), below, into);
        }
    }
};

}  // namespace veltora::test
