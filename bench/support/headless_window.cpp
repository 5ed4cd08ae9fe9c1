/*
 * Plays the window's part of a session on the thread that calls `pump_until`. The stream's
 * callback only raises a flag and wakes that thread, which then takes the waiting events, updates
 * the terminal and the state flags, and tests the caller's condition. `send` works only after a
 * RuntimeReady event has been taken in, so pump until `ready()` first.
 */
#include "support/headless_window.hpp"

#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

#include "base/overloaded.hpp"

namespace quorle::bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

HeadlessWindow::HeadlessWindow(core::RuntimeThreads& threads, core::SessionId id,
                               const std::string& server_name)
    : stream_(core::event_stream(std::make_shared<const core::SessionParams>(core::SessionParams{
                                     .server_name = core::make_shared_text(server_name),
                                     .profile_name = core::make_shared_text("Driver"),
                                     .caption = core::make_shared_text(""),
                                     .widget_root = {},
                                     .mapper = nullptr,
                                     .session_id = id,
                                 }),
                                 threads)) {
    stream_.set_notify([this] {
        const std::lock_guard lock(mutex_);
        woken_ = true;
        wake_.notify_one();
    });
}

void HeadlessWindow::pump_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        // Tested before `ended_`, so a condition met by the last events counts even if the stream
        // has closed.
        if (done()) return;
        if (ended_) throw std::runtime_error("the session ended");
        if (Clock::now() > deadline) throw std::runtime_error("timed out");
        std::unique_lock lock(mutex_);
        // The flag keeps a notification that arrives between `drain` and this wait from being
        // lost. The 50 ms limit brings the loop back to the deadline and to `done` even when no
        // event comes.
        wake_.wait_for(lock, 50ms, [&] { return woken_; });
        woken_ = false;
    }
}

void HeadlessWindow::send(core::RuntimeAction action) {
    if (!action_tx_ || !action_tx_->send(std::move(action))) throw std::runtime_error("send failed");
}

void HeadlessWindow::drain() {
    for (;;) {
        auto next = stream_.try_next();
        if (!next) {
            // An error can also mean that nothing is waiting just now; only Closed ends the
            // session.
            ended_ = next.error() == base::TryReceiveError::Closed;
            return;
        }
        std::visit(
            base::Overloaded{
                [&](core::SessionEvent::RuntimeReady& ready) { action_tx_ = std::move(ready.action_tx); },
                [&](core::SessionEvent::Connected&) { connected_ = true; },
                [&](core::SessionEvent::UpdateBuffer& update) {
                    for (const core::BufferUpdate& step : *update.updates) terminal_.apply(step);
                    on_updates(*update.updates);
                },
                [](auto&) {},
            },
            next->event.value);
    }
}

}  // namespace quorle::bench
