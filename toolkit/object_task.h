#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// What a plain QCoro::Task sees when it awaits an ObjectTask whose object went away meanwhile.
// An ObjectTask awaiting it never sees it: that one ends at the same await.
class TaskCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "the object the task belonged to is gone"; }
};

template <typename T = void>
class ObjectTask;

namespace detail {

struct ObjectTaskStateBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool done{false};
    bool cancelled{false};
};

template <typename T>
struct ObjectTaskState final : ObjectTaskStateBase {
    std::optional<T> value;
};

template <>
struct ObjectTaskState<void> final : ObjectTaskStateBase {};

// The frame is the coroutine's own: it ends itself at its end or when cancelled, and the task
// object only shares the state that outlives it.
template <typename Promise>
std::coroutine_handle<> endFrame(std::coroutine_handle<Promise> frame, bool cancelled) noexcept {
    const std::shared_ptr<ObjectTaskStateBase> state = frame.promise().state();
    state->done = true;
    state->cancelled = cancelled;
    const std::coroutine_handle<> next = std::exchange(state->continuation, {});
    frame.destroy();
    return next ? next : std::noop_coroutine();
}

// Resumed by whatever an ObjectTask awaits, in place of the ObjectTask itself, so that the owner
// is looked at before the coroutine runs on.
class RelayTarget {
public:
    virtual std::coroutine_handle<> handOver() noexcept = 0;

protected:
    ~RelayTarget() = default;
};

class Relay {
public:
    struct promise_type {
        explicit promise_type(RelayTarget* relayTarget) : target(relayTarget) {}
        Relay get_return_object() noexcept {
            return Relay{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        auto final_suspend() const noexcept {
            struct HandOver {
                bool await_ready() const noexcept { return false; }
                std::coroutine_handle<> await_suspend(
                    std::coroutine_handle<promise_type> relay) const noexcept {
                    RelayTarget* target = relay.promise().target;
                    relay.destroy();
                    return target->handOver();
                }
                void await_resume() const noexcept {}
            };
            return HandOver{};
        }
        void return_void() const noexcept {}
        // The body is empty: nothing in it can throw.
        void unhandled_exception() const noexcept { std::terminate(); }

        RelayTarget* target;
    };

    std::coroutine_handle<promise_type> handle;
};

inline Relay relayTo(RelayTarget* target) {
    Q_UNUSED(target);
    co_return;
}

template <typename Awaitable>
decltype(auto) awaiterOf(Awaitable&& awaitable) {
    using Plain = std::remove_cvref_t<Awaitable>;
    if constexpr (QCoro::detail::has_member_operator_coawait<Awaitable>) {
        return std::forward<Awaitable>(awaitable).operator co_await();
    } else if constexpr (QCoro::detail::has_nonmember_operator_coawait<Awaitable>) {
        return operator co_await(std::forward<Awaitable>(awaitable));
    } else if constexpr (QCoro::detail::has_await_methods<Plain>) {
        return static_cast<Awaitable&&>(awaitable);
    } else {
        // What QCoro itself knows how to await (a timer, a reply, a process …).
        return QCoro::detail::awaiter_type_t<Plain>{awaitable};
    }
}

template <typename Inner>
class GuardedAwaiter final : private RelayTarget {
    using InnerValue = std::remove_reference_t<Inner>;
    using Result = std::remove_cvref_t<decltype(std::declval<InnerValue&>().await_resume())>;

public:
    GuardedAwaiter(Inner&& inner, const QPointer<QObject>& owner)
        : m_inner(std::forward<Inner>(inner)), m_owner(owner) {}

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> waiting) {
        m_waiting = waiting;
        m_cancel = [](std::coroutine_handle<> frame) noexcept {
            return endFrame(std::coroutine_handle<Promise>::from_address(frame.address()), true);
        };
        if (m_inner.await_ready()) {
            return collectAndDecide();
        }
        const Relay relay = relayTo(this);
        using Suspended = decltype(m_inner.await_suspend(relay.handle));
        if constexpr (std::is_void_v<Suspended>) {
            // The inner operation may resume the relay, and so end this frame, before it returns:
            // nothing here is touched after it.
            m_inner.await_suspend(relay.handle);
            return std::noop_coroutine();
        } else if constexpr (std::is_same_v<Suspended, bool>) {
            if (m_inner.await_suspend(relay.handle)) {
                return std::noop_coroutine();
            }
            relay.handle.destroy();
            return collectAndDecide();
        } else {
            return m_inner.await_suspend(relay.handle);
        }
    }

    Result await_resume() {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*m_value);
        }
    }

private:
    std::coroutine_handle<> handOver() noexcept override { return collectAndDecide(); }

    std::coroutine_handle<> collectAndDecide() noexcept {
        bool innerCancelled = false;
        try {
            if constexpr (std::is_void_v<Result>) {
                m_inner.await_resume();
            } else {
                m_value.emplace(m_inner.await_resume());
            }
        } catch (const TaskCancelled&) {
            innerCancelled = true;
        } catch (...) {
            // Rethrown in the coroutine, at its await, if it runs on.
            m_error = std::current_exception();
        }
        if (m_owner && !innerCancelled) {
            return m_waiting;
        }
        // The last use of this awaiter: it lives in the frame that ends here.
        return m_cancel(m_waiting);
    }

    Inner m_inner;
    const QPointer<QObject>& m_owner;
    std::coroutine_handle<> m_waiting;
    std::coroutine_handle<> (*m_cancel)(std::coroutine_handle<>) noexcept {nullptr};
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> m_value;
    std::exception_ptr m_error;
};

template <typename Awaitable>
auto guardedAwaiter(Awaitable&& awaitable, const QPointer<QObject>& owner) {
    using Inner = decltype(awaiterOf(std::forward<Awaitable>(awaitable)));
    return GuardedAwaiter<Inner>(awaiterOf(std::forward<Awaitable>(awaitable)), owner);
}

struct FinishedFrame {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> frame) const noexcept {
        return endFrame(frame, false);
    }
    void await_resume() const noexcept {}
};

template <typename T>
class ObjectTaskPromiseBase {
public:
    // The first argument of a member coroutine is its object: every coroutine of this type belongs
    // to one. A coroutine without a QObject to belong to has no constructor here and does not compile.
    template <typename Owner, typename... Arguments>
    requires std::derived_from<std::remove_cvref_t<Owner>, QObject>
    explicit ObjectTaskPromiseBase(Owner& owner, Arguments&...)
        : m_owner(const_cast<std::remove_cvref_t<Owner>*>(&owner)) {}
    ObjectTaskPromiseBase() = delete;

    ObjectTask<T> get_return_object() noexcept;
    std::suspend_never initial_suspend() const noexcept { return {}; }
    FinishedFrame final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { m_state->error = std::current_exception(); }

    // Every await of the coroutine goes through here: it never runs on once its object is gone.
    template <typename Awaitable>
    auto await_transform(Awaitable&& awaitable) {
        return guardedAwaiter(std::forward<Awaitable>(awaitable), m_owner);
    }

    std::shared_ptr<ObjectTaskStateBase> state() const noexcept { return m_state; }

protected:
    QPointer<QObject> m_owner;
    std::shared_ptr<ObjectTaskState<T>> m_state{std::make_shared<ObjectTaskState<T>>()};
};

template <typename T>
class ObjectTaskPromise final : public ObjectTaskPromiseBase<T> {
public:
    using ObjectTaskPromiseBase<T>::ObjectTaskPromiseBase;
    template <typename U>
    requires std::constructible_from<T, U&&>
    void return_value(U&& value) { this->m_state->value.emplace(std::forward<U>(value)); }
};

template <>
class ObjectTaskPromise<void> final : public ObjectTaskPromiseBase<void> {
public:
    using ObjectTaskPromiseBase<void>::ObjectTaskPromiseBase;
    void return_void() const noexcept {}
};

}  // namespace detail

// The coroutine of a QObject's member function. Every co_await in it is guarded: when the awaited
// operation ends and the object is gone, the coroutine does not run on but ends there, its locals
// destroyed, and so does whatever ObjectTask awaits it, up the chain; a plain QCoro::Task awaiting
// it gets TaskCancelled. So no member is touched after an await once the object is gone, without
// a check written out. It starts at once, as a QCoro::Task does; one awaiter at most.
template <typename T>
class [[nodiscard]] ObjectTask {
public:
    using promise_type = detail::ObjectTaskPromise<T>;
    using value_type = T;

    ObjectTask(ObjectTask&&) noexcept = default;
    ObjectTask& operator=(ObjectTask&&) noexcept = default;
    ObjectTask(const ObjectTask&) = delete;
    ObjectTask& operator=(const ObjectTask&) = delete;
    ~ObjectTask() = default;

    bool isReady() const noexcept { return m_state->done; }

    auto operator co_await() const noexcept {
        struct Awaiter {
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiting) const noexcept {
                Q_ASSERT(!state->continuation);
                state->continuation = waiting;
            }
            T await_resume() const {
                if (state->cancelled) {
                    throw TaskCancelled();
                }
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return std::move(*state->value);
                }
            }
            std::shared_ptr<detail::ObjectTaskState<T>> state;
        };
        return Awaiter{m_state};
    }

private:
    friend class detail::ObjectTaskPromiseBase<T>;
    explicit ObjectTask(std::shared_ptr<detail::ObjectTaskState<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::ObjectTaskState<T>> m_state;
};

template <typename T>
ObjectTask<T> detail::ObjectTaskPromiseBase<T>::get_return_object() noexcept {
    return ObjectTask<T>(m_state);
}

// For a caller that takes a QCoro::Task (a test's runner, QCoro's own helpers).
template <typename T>
QCoro::Task<T> asQCoroTask(ObjectTask<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
    } else {
        T value = co_await std::move(task);
        co_return value;
    }
}

}  // namespace veltora::toolkit
