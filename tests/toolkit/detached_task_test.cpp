/*
 * Checks that a coroutine handed to runDetached runs to its end with nobody awaiting it, and that
 * an exception leaving it turns into one log line under the given category. The tests build a
 * task, hand it over while a CapturedLog is installed, and then turn the event loop so that a
 * suspended task can resume. The log has to be in place before the task starts, since a task that
 * never suspends can fail before the loop turns at all.
 */
#include "toolkit/detached_task.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

namespace veltora::toolkit {

namespace {

Q_LOGGING_CATEGORY(lcDetachedTest, "veltora.test.detached")

// Every line logged while it lives, as "<category>|<message>".
class CapturedLog final {
public:
    // A Qt message handler is a plain function with no user data, so the static s_lines leads it
    // to the living instance. Only one may live at a time: a second would take the lines over and
    // clear the pointer when it goes.
    CapturedLog() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (s_lines) {
            s_lines->append(QString::fromLatin1(context.category) + QLatin1Char('|') + message);
        }
    }
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous{nullptr};
};

void spinFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Outcome { Succeeds, ThrowsStandard, ThrowsOther };

QCoro::Task<void> work(bool suspend, Outcome outcome, bool* finished) {
    if (suspend) {
        QTimer timer;
        timer.start(5);
        auto waiting = qCoro(timer).waitForTimeout();
        co_await std::move(waiting);
    }
    *finished = true;
    // The flag is set before either throw, so it tells that the body got past the suspension even
    // in the failing cases.
    if (outcome == Outcome::ThrowsStandard) {
        throw std::runtime_error("the service went away");
    }
    if (outcome == Outcome::ThrowsOther) {
        // An int has no what(), so the expected line can only name an unknown type.
        throw 42;
    }
}

QCoro::Task<int> counted(bool* finished) {
    *finished = true;
    co_return 7;
}

}  // namespace

TEST(DetachedTask, RunsToTheEndAndLogsEveryFailureUnderItsCategory) {
    struct Case {
        const char* name;
        bool suspend;
        Outcome outcome;
        QStringList expected;
    };
    const Case cases[] = {
        {"quiet success", false, Outcome::Succeeds, {}},
        {"success after a suspension", true, Outcome::Succeeds, {}},
        {"failure at once",
         false,
         Outcome::ThrowsStandard,
         {"veltora.test.detached|loading the token failed: the service went away"}},
        {"failure after a suspension",
         true,
         Outcome::ThrowsStandard,
         {"veltora.test.detached|loading the token failed: the service went away"}},
        {"failure of no standard type",
         true,
         Outcome::ThrowsOther,
         {"veltora.test.detached|loading the token failed with an exception of an unknown type"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        bool finished = false;
        runDetached(work(c.suspend, c.outcome, &finished), lcDetachedTest, "loading the token");
        // Ten times the 5 ms timer in work(), which also lets the coroutine write to the local
        // flag before it leaves scope.
        spinFor(50);
        EXPECT_TRUE(finished);
        // The whole list is compared, so a stray line from another category fails the case too.
        EXPECT_EQ(log.lines(), c.expected);
    }
}

TEST(DetachedTask, AValueNobodyReadsIsDroppedQuietly) {
    CapturedLog log;
    bool finished = false;
    runDetached(counted(&finished), lcDetachedTest, "counting");
    spinFor(10);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace veltora::toolkit
