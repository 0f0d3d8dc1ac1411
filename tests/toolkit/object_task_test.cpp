/*
 * Checks that an ObjectTask runs on while the object whose member coroutine it is lives, and ends
 * with TaskCancelled at an await once that object is gone. Owner's coroutines wait on a Gate that
 * the test opens by hand, so the test decides whether the owner dies before or after the
 * resumption. What happened is counted in a Trace held outside the owner, which can still be read
 * after the owner is deleted. catchInto awaits the task from a plain QCoro task and stores its
 * value or exception for the test.
 */
#include "toolkit/object_task.h"
#include "toolkit/detached_task.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace veltora::toolkit {

namespace {

Q_LOGGING_CATEGORY(lcObjectTaskTest, "veltora.test.objecttask")

// What the test opens by hand: every await below waits on it.
class Gate final : public QObject {
    Q_OBJECT
public:
    // The signal resumes its awaiter queued: this lets it run.
    void open(int value) {
        emit opened(value);
        QCoreApplication::sendPostedEvents();
    }
signals:
    void opened(int value);
};

// Counts how many of its kind still stand, so a test can see that an ended frame's locals went.
struct Local {
    explicit Local(int* alive) : count(alive) { ++*count; }
    // A copy would lower the count without having raised it, so copying is ruled out.
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    ~Local() { --*count; }
    int* count;
};

// Belongs to the test and must outlive each Owner and each frame that points to it, because
// Local's destructor still writes to it while a cancelled frame is torn down.
struct Trace {
    int localsAlive{0};
    int resumed{0};
};

class Owner final : public QObject {
    Q_OBJECT
public:
    explicit Owner(Trace* trace) : m_trace(trace) {}

    ObjectTask<int> waitOnce(Gate* gate) {
        // Lives in the coroutine frame across the await, so the count drops only when the frame
        // really ends.
        const Local held(&m_trace->localsAlive);
        auto opening = qCoro(gate, &Gate::opened);
        const int value = co_await std::move(opening);
        // A member read: would read freed memory if this ran after the owner went away.
        ++m_trace->resumed;
        // With the gate opened at 7 and m_offset at 100 this gives 107.
        co_return value + m_offset;
    }

    ObjectTask<int> waitThenThrow(Gate* gate) {
        auto opening = qCoro(gate, &Gate::opened);
        co_await std::move(opening);
        throw std::runtime_error("refused");
    }

    // Awaits another object's coroutine: when that object goes, this one ends too.
    ObjectTask<int> waitOn(Owner* other, Gate* gate) {
        // Together with the Local in the nested waitOnce this makes two while both frames are
        // suspended.
        const Local held(&m_trace->localsAlive);
        auto nested = other->waitOnce(gate);
        const int value = co_await std::move(nested);
        ++m_trace->resumed;
        co_return value * 2;
    }

    // An await with nothing to wait for still looks at the owner first.
    ObjectTask<int> deleteSelfThenAwaitReady() {
        // Made before the delete, since readyValue() is itself a call on this object.
        auto ready = readyValue();
        delete this;
        const int value = co_await std::move(ready);
        // Reads m_trace through the deleted object, so the await above must not let control come
        // back here.
        ++m_trace->resumed;
        co_return value;
    }

    ObjectTask<int> readyValue() { co_return 5; }

private:
    Trace* m_trace;
    int m_offset{100};
};

template <typename T>
QCoro::Task<void> catchInto(ObjectTask<T> task, std::optional<T>* value, std::exception_ptr* error) {
    try {
        T result = co_await std::move(task);
        value->emplace(result);
    } catch (...) {
        // Kept for the test to look at.
        *error = std::current_exception();
    }
}

// Needs an error that holds an exception, because rethrowing a null exception_ptr is undefined.
bool isCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TEST(ObjectTask, RunsOnWhileItsObjectLivesAndPassesOnValuesAndFailures) {
    Trace trace;
    Gate gate;
    auto owner = std::make_unique<Owner>(&trace);

    std::optional<int> value;
    std::exception_ptr error;
    auto waiting = catchInto(owner->waitOnce(&gate), &value, &error);
    // The coroutine has already run as far as its await, before the gate opens.
    EXPECT_EQ(trace.localsAlive, 1);
    gate.open(7);
    EXPECT_EQ(value, 107);
    EXPECT_FALSE(error);
    EXPECT_EQ(trace.resumed, 1);
    EXPECT_EQ(trace.localsAlive, 0);

    std::optional<int> failedValue;
    std::exception_ptr failure;
    auto failing = catchInto(owner->waitThenThrow(&gate), &failedValue, &failure);
    gate.open(1);
    // Stops the test here if nothing was caught, as both checks below rethrow the pointer.
    ASSERT_TRUE(failure);
    EXPECT_FALSE(isCancelled(failure));
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);

    // An ObjectTask that finished before anyone awaited it hands over its value at once.
    std::optional<int> readyValue;
    std::exception_ptr readyError;
    auto ready = catchInto(owner->readyValue(), &readyValue, &readyError);
    // Neither the gate nor the event loop is touched in between: the value is there when catchInto
    // returns.
    EXPECT_EQ(readyValue, 5);
}

TEST(ObjectTask, EndsAtItsNextAwaitOnceItsObjectIsGoneAndSoDoesEveryObjectTaskAwaitingIt) {
    struct Case {
        const char* name;
        bool nested;
    };
    for (const Case& c :
         {Case{"awaited by a plain task", false}, Case{"awaited by another object's task", true}}) {
        SCOPED_TRACE(c.name);
        Trace trace;
        Gate gate;
        auto owner = std::make_unique<Owner>(&trace);
        // Outlives the waiting in both cases, so in the nested one the outer task can end only
        // because the task it awaits was cancelled.
        Owner outer(&trace);

        std::optional<int> value;
        std::exception_ptr error;
        auto waiting = c.nested ? catchInto(outer.waitOn(owner.get(), &gate), &value, &error)
                                : catchInto(owner->waitOnce(&gate), &value, &error);
        EXPECT_EQ(trace.localsAlive, c.nested ? 2 : 1);
        // The owner goes while the frames are suspended, and only then does the gate open, so the
        // resumption finds the object gone.
        owner.reset();
        gate.open(7);
        // Both owners share one trace, so zero means that neither the inner nor the outer body ran
        // past its await.
        EXPECT_EQ(trace.resumed, 0) << "ran on after its object was gone";
        EXPECT_EQ(trace.localsAlive, 0) << "the ended frames keep their locals";
        EXPECT_FALSE(value);
        EXPECT_TRUE(isCancelled(error));
    }
}

TEST(ObjectTask, AnAwaitWithNothingToWaitForStillEndsWhenTheObjectIsGone) {
    Trace trace;
    // A raw pointer, because the coroutine deletes the object itself and a smart pointer would
    // delete it again.
    auto* owner = new Owner(&trace);
    std::optional<int> value;
    std::exception_ptr error;
    auto running = catchInto(owner->deleteSelfThenAwaitReady(), &value, &error);
    EXPECT_EQ(trace.resumed, 0);
    EXPECT_TRUE(isCancelled(error));
}

TEST(ObjectTask, StartedDetachedItEndsQuietlyWithItsObject) {
    Trace trace;
    Gate gate;
    QStringList lines;
    // Qt takes a plain function pointer as handler, so the lambda cannot capture and reaches the
    // list through a static.
    static QStringList* s_lines = nullptr;
    s_lines = &lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (s_lines) {
                s_lines->append(m);
            }
        });
    {
        // The scope ends the owner while its detached task still waits at the gate.
        auto owner = std::make_unique<Owner>(&trace);
        runDetached(owner->waitOnce(&gate), lcObjectTaskTest, "waiting at the gate");
    }
    gate.open(1);
    // Put back only after the gate has opened, so that a line logged for the cancellation would be
    // caught.
    qInstallMessageHandler(previous);
    s_lines = nullptr;
    EXPECT_EQ(trace.resumed, 0);
    EXPECT_EQ(trace.localsAlive, 0);
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

}  // namespace veltora::toolkit

#include "object_task_test.moc"
