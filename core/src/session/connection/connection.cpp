#include "core/src/session/connection/connection.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/connection/vt_processor.hpp"

namespace quorle::core {
namespace {

using asio::experimental::awaitable_operators::operator||;
using asio::ip::tcp;

constexpr std::size_t kReadSize = 65'536;

// Registers `callback` as the stop signal's interruption for as long as it lives.
class StopHook {
  public:
    StopHook(Connection::StopSignal& stop, std::function<void()> callback) : stop_(stop) {
        stop_.on_stop = std::move(callback);
    }
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;
    ~StopHook() { stop_.on_stop = nullptr; }

  private:
    Connection::StopSignal& stop_;
};

// Completes when the stop signal fires (at once if it has), or when the wait is cancelled.
asio::awaitable<void> wait_for_stop(std::shared_ptr<Connection::StopSignal> stop) {
    if (stop->stopped) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    const StopHook hook(*stop, [&timer] { timer.cancel(); });
    std::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// A literal address is used as it is; any other host is resolved by asio's resolver, which runs the system
// resolver on a worker thread of the io_context and completes back on the session's executor. A stop closes
// the socket, which cuts a connect attempt short; a name lookup cannot be, so the stop is checked after it.
asio::awaitable<std::error_code> connect_socket(tcp::socket& socket, std::string host, std::uint16_t port,
                                                const Connection::StopSignal& stop) {
    std::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        co_await socket.async_connect(tcp::endpoint(literal, port),
                                      asio::redirect_error(asio::use_awaitable, ec));
        co_return ec;
    }
    tcp::resolver resolver(co_await asio::this_coro::executor);
    const auto endpoints =
        co_await resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                                        asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return ec;
    if (stop.stopped) co_return asio::error::operation_aborted;
    co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
}

// The task's state; it lives in the task's coroutine frame, so destroying the frame (the io_context shutting
// down) closes the socket and empties the writer slot as well.
class ConnectionTask {
  public:
    ConnectionTask(asio::any_io_executor executor, base::Sender<RuntimeAction> runtime_tx,
                   std::shared_ptr<Connection::WriterSlot> slot, OnConnect on_connect,
                   std::shared_ptr<Connection::StopSignal> stop)
        : runtime_tx_(std::move(runtime_tx)),
          slot_(std::move(slot)),
          on_connect_(std::move(on_connect)),
          stop_(std::move(stop)),
          processor_(runtime_tx_, &budget_),
          outgoing_(base::make_channel<SharedText>()),
          socket_(std::move(executor)) {}

    ConnectionTask(const ConnectionTask&) = delete;
    ConnectionTask& operator=(const ConnectionTask&) = delete;

    ~ConnectionTask() {
        const std::unique_lock lock(slot_->mutex);
        slot_->sender.reset();
    }

    asio::awaitable<void> run(std::string host, std::uint16_t port) {
        const std::string address = fmt::format("{}:{}", host, port);
        const std::string connecting = fmt::format("Connecting to {}...", address);
        if (!report(RuntimeAction::Echo{make_shared_text(connecting)})) co_return;
        base::log::info(kConnectionLogTarget, "{}", connecting);

        std::error_code connect_error;
        bool stopped = false;
        {
            const StopHook hook(*stop_, [this] { close_socket(); });
            connect_error = co_await connect_socket(socket_, std::move(host), port, *stop_);
            stopped = stop_->stopped;
        }
        // A handle that was replaced or dropped while this task was still connecting wants nothing more from
        // it: neither a late "Connected." nor the login text, which would go out on the newer connection.
        if (stopped) co_return;
        // A refused or unreachable server is reported like a loss, so that the window asks again later. The
        // reason tells a typo in the host from a refused port or a server that does not answer.
        if (connect_error) {
            const std::string failed = fmt::format("Connection failed: {}", connect_error.message());
            base::log::warn(kConnectionLogTarget, "{}", failed);
            if (!report(RuntimeAction::Echo{make_shared_text(failed)}) ||
                !report(RuntimeAction::Disconnected{})) {
                base::log::warn(kConnectionLogTarget,
                                "Error notifying runtime of connection failure; ignoring");
            }
            co_return;
        }

        if (!establish()) co_return;
        co_await serve();

        // Only a loss is reported as one: a stop comes from a newer Connect or from the session ending, and a
        // Disconnected from it would make the window reconnect over the newer connection. The echo goes
        // first, so that the window's own line about the next attempt follows it.
        const bool lost = !stop_->stopped;
        if (report(RuntimeAction::Echo{make_shared_text("Connection lost")}) && lost) {
            (void)report(RuntimeAction::Disconnected{});
        }
        close_socket();
    }

  private:
    // No waiting between these steps, so the loop sees "Connected.", the login command and Connected in
    // that order, and the writer slot is filled before it handles the login command.
    bool establish() {
        if (!report(RuntimeAction::Echo{make_shared_text("Connected.")})) return false;
        std::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
        // Without it command lines may leave late, but they still leave: not worth ending the session for.
        if (ec) base::log::warn(kConnectionLogTarget, "Could not switch on TCP_NODELAY: {}", ec.message());
        socket_.non_blocking(true, ec);
        base::log::info(kConnectionLogTarget, "Connected");
        if (on_connect_) {
            auto callback = std::move(on_connect_);
            on_connect_ = nullptr;
            callback();
        }
        {
            const std::unique_lock lock(slot_->mutex);
            slot_->sender = outgoing_.first.downgrade();
        }
        return report(RuntimeAction::Connected{});
    }

    enum class Event { Readable, Outgoing, Stop };

    asio::awaitable<Event> wait_for_event() {
        std::error_code ignored;
        // While the session holds too much received text, the socket is not read: the server's sends then
        // wait for the session, and nothing is dropped. Writing and stopping go on meanwhile.
        const auto readable = [&]() -> asio::awaitable<bool> {
            if (budget_.over() && !co_await budget_.drained()) co_return false;
            co_await socket_.async_wait(tcp::socket::wait_read,
                                        asio::redirect_error(asio::use_awaitable, ignored));
            co_return true;
        };
        // Waiting on the outgoing channel takes nothing from it, so losing the race loses no line.
        const auto which = co_await (readable() || outgoing_.second.wait() || wait_for_stop(stop_));
        co_return static_cast<Event>(which.index());
    }

    // Until the stream ends, a read or write fails, or the stop signal fires.
    asio::awaitable<void> serve() {
        std::vector<char> buffer(kReadSize);
        for (;;) {
            switch (co_await wait_for_event()) {
                case Event::Readable: {
                    std::error_code ec;
                    const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
                    if (ec == asio::error::would_block || ec == asio::error::try_again) break;
                    if (ec || n == 0) co_return;
                    processor_.process_read(std::string_view(buffer.data(), n));
                    break;
                }
                case Event::Outgoing: {
                    // Lines go out whole and in the order they were queued; nothing is read meanwhile. A
                    // peer that stops reading must not keep a stopped task alive.
                    const StopHook hook(*stop_, [this] { close_socket(); });
                    while (auto line = outgoing_.second.try_receive()) {
                        if ((*line)->empty()) continue;
                        std::error_code ec;
                        const std::size_t written = co_await asio::async_write(
                            socket_, asio::buffer(**line), asio::redirect_error(asio::use_awaitable, ec));
                        if (ec || written == 0) co_return;
                    }
                    break;
                }
                case Event::Stop:
                    co_return;
            }
            if (stop_->stopped) co_return;
        }
    }

    void close_socket() {
        std::error_code ignored;
        if (socket_.is_open()) socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    bool report(RuntimeAction action) { return runtime_tx_.send(std::move(action)).has_value(); }

    base::Sender<RuntimeAction> runtime_tx_;
    std::shared_ptr<Connection::WriterSlot> slot_;
    OnConnect on_connect_;
    std::shared_ptr<Connection::StopSignal> stop_;
    ReadBudget budget_;
    VtProcessor processor_;
    std::pair<base::Sender<SharedText>, base::Receiver<SharedText>> outgoing_;
    tcp::socket socket_;
};

asio::awaitable<void> connection_task(asio::any_io_executor executor, std::string host, std::uint16_t port,
                                      base::Sender<RuntimeAction> runtime_tx,
                                      std::shared_ptr<Connection::WriterSlot> slot, OnConnect on_connect,
                                      std::shared_ptr<Connection::StopSignal> stop) {
    ConnectionTask task(std::move(executor), std::move(runtime_tx), std::move(slot), std::move(on_connect),
                        std::move(stop));
    co_await task.run(std::move(host), port);
}

}  // namespace

OnConnect make_send_on_connect(base::Sender<RuntimeAction> action_tx, SharedText text) {
    return [action_tx = std::move(action_tx), text = std::move(text)] {
        (void)action_tx.send(RuntimeAction::SendCommand{text, false});
    };
}

void Connection::StopSignal::fire() {
    if (stopped) return;
    stopped = true;
    if (on_stop) {
        auto callback = std::move(on_stop);
        on_stop = nullptr;
        callback();
    }
}

Connection::Connection(base::Sender<RuntimeAction> runtime_tx)
    : runtime_tx_(std::move(runtime_tx)), socket_tx_(std::make_shared<WriterSlot>()) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        stop();
        shutdown_tx_ = std::move(other.shutdown_tx_);
        runtime_tx_ = std::move(other.runtime_tx_);
        socket_tx_ = std::move(other.socket_tx_);
        on_connect_ = std::move(other.on_connect_);
    }
    return *this;
}

Connection::~Connection() { stop(); }

void Connection::stop() {
    if (shutdown_tx_) shutdown_tx_->fire();
    shutdown_tx_.reset();
}

void Connection::set_on_connect(OnConnect callback) { on_connect_ = std::move(callback); }

void Connection::spawn(const asio::any_io_executor& executor, std::string_view host, std::uint16_t port) {
    auto stop_signal = std::make_shared<StopSignal>();
    stop();
    shutdown_tx_ = stop_signal;
    socket_tx_ = std::make_shared<WriterSlot>();
    OnConnect on_connect = std::move(on_connect_);
    on_connect_ = nullptr;
    asio::co_spawn(executor,
                   connection_task(executor, std::string(host), port, runtime_tx_, socket_tx_,
                                   std::move(on_connect), std::move(stop_signal)),
                   asio::detached);
}

base::Result<void> Connection::write(SharedText data) const {
    const std::shared_lock lock(socket_tx_->mutex);
    if (!socket_tx_->sender) return base::fail("Socket no longer exists");
    auto sender = socket_tx_->sender->upgrade();
    if (!sender) return base::fail("Socket tx is not upgradeable");
    if (!sender->send(std::move(data))) return base::fail("Socket tx is not upgradeable");
    return {};
}

}  // namespace quorle::core
