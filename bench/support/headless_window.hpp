#pragma once
// The GUI's side of a session without a GUI: the driver's thread reads the session's event stream, keeps a
// terminal buffer as the window would and hands each buffer update to `on_updates`.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/src/session/event_stream.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"

namespace quorle::bench {

class HeadlessWindow {
  public:
    HeadlessWindow(core::RuntimeThreads& threads, core::SessionId id, const std::string& server_name);
    virtual ~HeadlessWindow() = default;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    // Applies everything that arrives until `done` holds; throws when the session ends or time runs out.
    void pump_until(const std::function<bool()>& done,
                    std::chrono::seconds timeout = std::chrono::seconds(120));
    // Throws when the session cannot take the action.
    void send(core::RuntimeAction action);

    [[nodiscard]] bool ready() const { return action_tx_.has_value(); }
    [[nodiscard]] bool connected() const { return connected_; }
    [[nodiscard]] const core::TerminalBuffer& terminal() const { return terminal_; }

  protected:
    // One buffer update as it arrived, already applied to `terminal()`.
    virtual void on_updates(const std::vector<core::BufferUpdate>& updates) = 0;

  private:
    void drain();

    // Before the stream, which calls into them until it is gone.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    core::TerminalBuffer terminal_;
    std::optional<base::Sender<core::RuntimeAction>> action_tx_;
    bool connected_ = false;
    bool ended_ = false;
    core::SessionStream stream_;
};

}  // namespace quorle::bench
