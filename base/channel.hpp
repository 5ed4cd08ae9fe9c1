#pragma once
// The session's unbounded multi-producer, single-consumer channel. Sending never waits. The receiver takes
// items without waiting (`try_receive`) or waits on its asio::io_context, woken by a handler that the sending
// thread posts there.
//
// Waiting and taking are separate steps on purpose: `Receiver::wait()` takes nothing, so it may be raced
// against other waits (`co_await (rx.wait() || timer.async_wait(...))`) and cancelled without losing an item;
// the loop then takes what arrived with `try_receive`. `Receiver::async_receive()` takes the item inside the
// awaitable and so must never be raced: the losing branch of an awaitable `||` would drop the item it took.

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
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.hpp"

namespace quorle::base {

// A failed send: the receiver is gone. The item comes back to the sender.
template <class T>
struct SendError {
    T value;

    [[nodiscard]] Error error() const { return Error("The channel is closed"); }
};

enum class TryReceiveError {
    Empty,   // nothing queued, but a strong sender still exists
    Closed,  // nothing queued and every strong sender is gone: nothing will ever arrive
};

template <class T>
class Sender;
template <class T>
class WeakSender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel();

namespace channel_detail {

template <class T>
struct State : std::enable_shared_from_this<State<T>> {
    std::mutex mutex;
    std::deque<T> queue;
    std::size_t strong_senders = 1;
    bool receiver_alive = true;

    // Set only while the receiver waits. The timer lives in the waiting coroutine's frame; it is touched only
    // by the wake handler, which runs on the receiver's executor, so a stale handler finds the pointer
    // cleared.
    asio::steady_timer* wake_timer = nullptr;
    std::optional<asio::any_io_executor> receiver_executor;
    std::uint64_t wait_generation = 0;
    bool wake_posted = false;

    // Called with the mutex held, after the queue grew or the channel closed.
    void wake_receiver_locked() {
        if (wake_timer == nullptr || wake_posted) return;
        wake_posted = true;
        asio::post(*receiver_executor, [state = this->shared_from_this(), generation = wait_generation] {
            const std::lock_guard lock(state->mutex);
            // A newer wait must not be cut short by the wake of an older one.
            if (state->wake_timer != nullptr && state->wait_generation == generation)
                state->wake_timer->cancel();
        });
    }

    [[nodiscard]] bool ready_locked() const { return !queue.empty() || strong_senders == 0; }
};

}  // namespace channel_detail

// A strong sender: the channel stays open for the receiver while at least one exists. Copying makes another
// one. Thread-safe: each copy may be used on its own thread.
template <class T>
class Sender {
  public:
    Sender(const Sender& other) : state_(other.state_) { add_strong(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // Queues the item; fails, giving the item back, when the receiver is gone.
    std::expected<void, SendError<T>> send(T value) const {
        const std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
        state_->queue.push_back(std::move(value));
        state_->wake_receiver_locked();
        return {};
    }

    [[nodiscard]] WeakSender<T> downgrade() const { return WeakSender<T>(state_); }

  private:
    friend class WeakSender<T>;
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();

    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    void add_strong() {
        const std::lock_guard lock(state_->mutex);
        ++state_->strong_senders;
    }
    void release() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        if (--state_->strong_senders == 0) state_->wake_receiver_locked();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// A sender that does not keep the channel open; it sends only after upgrading to a strong one.
template <class T>
class WeakSender {
  public:
    // A strong sender while the channel is open (a strong sender exists and the receiver is there), else
    // nothing.
    [[nodiscard]] std::optional<Sender<T>> upgrade() const {
        const std::lock_guard lock(state_->mutex);
        if (state_->strong_senders == 0 || !state_->receiver_alive) return std::nullopt;
        ++state_->strong_senders;
        return Sender<T>(state_);
    }

  private:
    friend class Sender<T>;
    explicit WeakSender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<channel_detail::State<T>> state_;
};

// The receiving end. Used by one thread only, which runs the io_context its waits happen on; queued items
// that it never took are destroyed with it, on that thread.
template <class T>
class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // The oldest queued item. Items queued before the last strong sender went away are still delivered; only
    // then does the channel report Closed.
    std::expected<T, TryReceiveError> try_receive() {
        const std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) {
            return std::unexpected(state_->strong_senders == 0 ? TryReceiveError::Closed
                                                               : TryReceiveError::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    // Completes when an item is queued or the channel is closed (at once if that is already so), or when the
    // wait is cancelled. Takes nothing, so it is safe to race and to cancel; follow it with `try_receive`.
    asio::awaitable<void> wait() {
        const auto executor = co_await asio::this_coro::executor;
        const auto state = state_;
        asio::steady_timer timer(executor, asio::steady_timer::time_point::max());
        {
            const std::lock_guard lock(state->mutex);
            if (state->ready_locked()) co_return;
            state->wake_timer = &timer;
            state->receiver_executor = executor;
            state->wake_posted = false;
            ++state->wait_generation;
        }
        // Clears the registration however the wait ends, a destroyed coroutine frame included.
        struct Unregister {
            channel_detail::State<T>& state;
            ~Unregister() {
                const std::lock_guard lock(state.mutex);
                state.wake_timer = nullptr;
                state.receiver_executor.reset();
            }
        } unregister{*state};
        // The wake cancels the timer: operation_aborted is the expected way out.
        std::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }

    // Lets `timer` stand in for `wait()` until `unwatch()`: an item queued, or the channel closing, cancels
    // the timer's pending wait. Several receivers on the timer's executor may watch one timer, so that a
    // single `timer.async_wait` ends at the first item of any of them or at the timer's own expiry, without
    // racing awaitables. Registers nothing and returns false when an item or the close is there already. The
    // timer must outlive the registration.
    bool watch(asio::steady_timer& timer) {
        const std::lock_guard lock(state_->mutex);
        if (state_->ready_locked()) return false;
        state_->wake_timer = &timer;
        state_->receiver_executor = timer.get_executor();
        state_->wake_posted = false;
        ++state_->wait_generation;
        return true;
    }
    void unwatch() {
        const std::lock_guard lock(state_->mutex);
        state_->wake_timer = nullptr;
        state_->receiver_executor.reset();
    }

    // The next item, or nothing once the channel is closed. Never race this (see the header comment).
    asio::awaitable<std::optional<T>> async_receive() {
        for (;;) {
            auto item = try_receive();
            if (item) co_return std::move(*item);
            if (item.error() == TryReceiveError::Closed) co_return std::nullopt;
            co_await wait();
        }
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();

    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        std::deque<T> left;
        {
            const std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            left.swap(state_->queue);
        }
        // `left` is destroyed here, outside the lock, on the receiver's thread.
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// A new open channel with one strong sender.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quorle::base
