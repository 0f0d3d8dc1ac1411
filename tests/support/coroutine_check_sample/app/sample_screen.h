#pragma once

// What the coroutine check must refuse: a QObject's plain-task coroutine, declared and defined.
#include <QWidget>

#include <qcoro/qcorotask.h>

class SampleScreen final : public QWidget {
    Q_OBJECT
public:
    QCoro::Task<void> load();
};

inline QCoro::Task<void> SampleScreen::load() {
    co_return;
}
