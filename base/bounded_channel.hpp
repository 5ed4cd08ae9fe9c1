#pragma once
// A bounded multi-producer, single-consumer channel from session threads to the window. A sender that finds
// the queue full waits on its own asio::io_context until the receiver has taken something, so a session that
// outruns the window slows down instead of piling up events. The receiver never waits: it is told through one
// coalesced notify call that something arrived and then drains with `try_receive`.
//
// Closing the receiver (or destroying it) fails every later send and releases every waiting sender, each of
// which gets its item back.

#include <algorithm>
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"

namespace quorle::base {

enum class TrySendErrorKind {
    Full,    // the queue holds `capacity` items
    Closed,  // the receiver is closed or gone
};

template <class T>
struct TrySendError {
    T value;
    TrySendErrorKind kind;

    [[nodiscard]] Error error() const {
        return Error(kind == TrySendErrorKind::Full ? "The channel is full" : "The channel is closed");
    }
};

template <class T>
class BoundedSender;
template <class T>
class BoundedReceiver;

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel(std::size_t capacity);

namespace bounded_channel_detail {

template <class T>
struct State : std::enable_shared_from_this<State<T>> {
    explicit State(std::size_t max_items) : capacity(max_items) {}

    // A sender waiting for room. Its timer lives in the waiting coroutine's frame and is touched only by a
    // wake handler on that coroutine's executor, which first checks under the mutex that the waiter is still
    // registered.
    struct Waiter {
        std::uint64_t id = 0;
        asio::any_io_executor executor;
        asio::steady_timer* timer = nullptr;
        bool woken = false;
    };

    std::mutex mutex;
    std::deque<T> queue;
    const std::size_t capacity;
    std::size_t senders = 1;
    bool open = true;
    std::shared_ptr<const std::function<void()>> notify;
    // Set when the notify call was made and the receiver has not yet drained the queue: further arrivals
    // then need no call of their own.
    bool notify_pending = false;
    std::vector<Waiter> waiters;
    std::uint64_t next_waiter_id = 0;

    [[nodiscard]] bool receiver_ready_locked() const { return !queue.empty() || senders == 0; }

    // The notify function to call after the mutex is released, or null when no call is due.
    [[nodiscard]] std::shared_ptr<const std::function<void()>> take_notify_locked() {
        if (!notify || notify_pending || !receiver_ready_locked()) return nullptr;
        notify_pending = true;
        return notify;
    }

    void wake_senders_locked() {
        for (auto& waiter : waiters) {
            if (waiter.woken) continue;
            waiter.woken = true;
            asio::post(waiter.executor, [state = this->shared_from_this(), id = waiter.id] {
                const std::lock_guard lock(state->mutex);
                const auto it = std::ranges::find(state->waiters, id, &Waiter::id);
                if (it != state->waiters.end()) it->timer->cancel();
            });
        }
    }
};

inline void call(const std::shared_ptr<const std::function<void()>>& notify) {
    if (notify) (*notify)();
}

}  // namespace bounded_channel_detail

// Copying makes another sender; the receiver sees the channel closed once every sender is gone and the queue
// is drained. Thread-safe: each copy may be used on its own thread.
template <class T>
class BoundedSender {
  public:
    BoundedSender(const BoundedSender& other) : state_(other.state_) {
        const std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    BoundedSender(BoundedSender&& other) noexcept = default;
    BoundedSender& operator=(const BoundedSender& other) {
        if (this != &other) {
            BoundedSender copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    BoundedSender& operator=(BoundedSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~BoundedSender() { release(); }

    // Queues the item, waiting on the calling coroutine's executor while the queue is full. Fails, giving the
    // item back, when the receiver is closed or gone, also while waiting.
    asio::awaitable<std::expected<void, SendError<T>>> send(T value) const {
        using State = bounded_channel_detail::State<T>;
        const auto executor = co_await asio::this_coro::executor;
        const auto state = state_;
        for (;;) {
            asio::steady_timer timer(executor, asio::steady_timer::time_point::max());
            std::uint64_t id = 0;
            {
                std::unique_lock lock(state->mutex);
                if (!state->open) co_return std::unexpected(SendError<T>{std::move(value)});
                if (state->queue.size() < state->capacity) {
                    state->queue.push_back(std::move(value));
                    const auto notify = state->take_notify_locked();
                    lock.unlock();
                    bounded_channel_detail::call(notify);
                    co_return std::expected<void, SendError<T>>{};
                }
                id = state->next_waiter_id++;
                state->waiters.push_back({id, executor, &timer, false});
            }
            // Unregisters however the wait ends, a destroyed coroutine frame included.
            struct Unregister {
                State& state;
                std::uint64_t id;
                ~Unregister() {
                    const std::lock_guard lock(state.mutex);
                    std::erase_if(state.waiters, [this](const auto& w) { return w.id == id; });
                }
            } unregister{*state, id};
            // The wake cancels the timer: operation_aborted is the expected way out.
            std::error_code ignored;
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
    }

    // Queues the item if there is room now.
    std::expected<void, TrySendError<T>> try_send(T value) const {
        std::unique_lock lock(state_->mutex);
        if (!state_->open)
            return std::unexpected(TrySendError<T>{std::move(value), TrySendErrorKind::Closed});
        if (state_->queue.size() >= state_->capacity)
            return std::unexpected(TrySendError<T>{std::move(value), TrySendErrorKind::Full});
        state_->queue.push_back(std::move(value));
        const auto notify = state_->take_notify_locked();
        lock.unlock();
        bounded_channel_detail::call(notify);
        return {};
    }

  private:
    friend std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel<T>(std::size_t);

    explicit BoundedSender(std::shared_ptr<bounded_channel_detail::State<T>> state)
        : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        std::unique_lock lock(state_->mutex);
        if (--state_->senders != 0) return;
        const auto notify = state_->take_notify_locked();
        lock.unlock();
        bounded_channel_detail::call(notify);
    }

    std::shared_ptr<bounded_channel_detail::State<T>> state_;
};

// The receiving end, used by one thread (the window's).
template <class T>
class BoundedReceiver {
  public:
    BoundedReceiver(BoundedReceiver&&) noexcept = default;
    BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    BoundedReceiver(const BoundedReceiver&) = delete;
    BoundedReceiver& operator=(const BoundedReceiver&) = delete;
    ~BoundedReceiver() { release(); }

    // `notify` is called, on whichever thread sends, when an item arrives or the last sender goes away while
    // the previous call is still unanswered by a drain: it must only schedule the drain (for example a queued
    // call into the window's event loop). A drain is a run of `try_receive` until it reports Empty or Closed.
    // When something is waiting already, `notify` is called at once on this thread.
    void set_notify(std::function<void()> notify) {
        std::unique_lock lock(state_->mutex);
        state_->notify = std::make_shared<const std::function<void()>>(std::move(notify));
        state_->notify_pending = false;
        const auto due = state_->take_notify_locked();
        lock.unlock();
        bounded_channel_detail::call(due);
    }

    // The oldest queued item; Closed once every sender is gone and the queue is drained. Taking an item makes
    // room, which releases the waiting senders.
    std::expected<T, TryReceiveError> try_receive() {
        const std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) {
            state_->notify_pending = false;
            return std::unexpected(state_->senders == 0 ? TryReceiveError::Closed : TryReceiveError::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        state_->wake_senders_locked();
        return value;
    }

    // Every later send fails and every waiting sender is released with its item; what is queued already can
    // still be taken.
    void close() {
        const std::lock_guard lock(state_->mutex);
        state_->open = false;
        state_->wake_senders_locked();
    }

  private:
    friend std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel<T>(std::size_t);

    explicit BoundedReceiver(std::shared_ptr<bounded_channel_detail::State<T>> state)
        : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        std::deque<T> left;
        {
            const std::lock_guard lock(state_->mutex);
            state_->open = false;
            state_->notify.reset();
            state_->wake_senders_locked();
            left.swap(state_->queue);
        }
        // `left` is destroyed here, outside the lock.
    }

    std::shared_ptr<bounded_channel_detail::State<T>> state_;
};

// A new open channel with one sender, holding at most `capacity` items (at least 1).
template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<bounded_channel_detail::State<T>>(std::max<std::size_t>(capacity, 1));
    return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace quorle::base
