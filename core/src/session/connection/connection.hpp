#pragma once
// A session's plain TCP connection to its game server: the handle the session runtime keeps, and the task it
// starts, which connects, feeds every received byte through the VT processor, writes the queued command lines
// and reports its progress to the session loop as runtime actions. Handle and task live on the session
// thread only.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/shared_text.hpp"

namespace quorle::core {

inline constexpr std::string_view kConnectionLogTarget = "quorle_core::session::connection";

// Called once by the task when the connection is established.
using OnConnect = std::move_only_function<void()>;

// The on-connect hook for a profile's login text: sends it to the session loop as a command, without local
// echo, since it usually holds a password. A failed send is ignored.
[[nodiscard]] OnConnect make_send_on_connect(base::Sender<RuntimeAction> action_tx, SharedText text);

class Connection {
  public:
    // Where a task publishes the sender of its outgoing lines while it is connected. It holds only a weak
    // sender, so it never keeps a finished task's channel alive.
    struct WriterSlot {
        mutable std::shared_mutex mutex;
        std::optional<base::WeakSender<SharedText>> sender;
    };

    // The stop signal of one task: fired by the handle when it is replaced or dropped.
    struct StopSignal {
        bool stopped = false;
        // Set by the task while it waits on something a stop must cut short.
        std::function<void()> on_stop;

        void fire();
    };

    // Nothing starts until `spawn`.
    explicit Connection(base::Sender<RuntimeAction> runtime_tx);
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Stops the task, which then closes its socket.
    ~Connection();

    // Replaces a callback stored earlier.
    void set_on_connect(OnConnect callback);

    // Starts the connection task for "host:port" on `executor` (the session's) and returns at once. A task
    // started earlier by this handle is told to stop; the new task gets a writer slot of its own.
    void spawn(const asio::any_io_executor& executor, std::string_view host, std::uint16_t port);

    // Queues one outgoing string (a command line already ended by CR LF) for the socket; never waits. Fails
    // with "Socket no longer exists" while the task is not connected.
    [[nodiscard]] base::Result<void> write(SharedText data) const;

  private:
    void stop();

    std::shared_ptr<StopSignal> shutdown_tx_;
    base::Sender<RuntimeAction> runtime_tx_;
    std::shared_ptr<WriterSlot> socket_tx_;
    OnConnect on_connect_;
};

}  // namespace quorle::core
