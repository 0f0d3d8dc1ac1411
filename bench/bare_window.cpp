// The anchor the figures script measures the app against: a bare Qt Widgets window with one label.
// With --tick the label shows a fresh six-digit text every second, the least a code display does.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("000 000"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1100, 760);
    QTimer tick;
    if (QApplication::arguments().contains(QStringLiteral("--tick"))) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1000);
        QObject::connect(&tick, &QTimer::timeout, &label, [&label] {
            const qint64 seconds = QDateTime::currentSecsSinceEpoch();
            label.setText(QStringLiteral("%1 %2s")
                              .arg(seconds % 1000000, 6, 10, QLatin1Char('0'))
                              .arg(60 - seconds % 60));
        });
        tick.start();
    }
    label.show();
    return app.exec();
}
