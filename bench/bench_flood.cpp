// A hostile server that sends 1 GiB without a line feed, against one real session and a headless window: the
// session cuts it into lines of 64 KiB, and the terminal must hold no more than 64 MiB of their text. Prints,
// twice a second, what the server has sent, what the terminal holds (lines, text) and the process's resident
// size, then the peak. `bench_flood [MiB]` sends that much instead.

#include <fmt/format.h>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "support/headless_window.hpp"
#include "support/load_average.hpp"
#include "support/process_memory.hpp"
#include "support/session_bench.hpp"

namespace {

using namespace quorle;
using bench::load_average;
using bench::status_kib;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Accepts one connection, writes `total` bytes of text without a line feed in chunks of 64 KiB, and closes.
class FloodServer {
  public:
    explicit FloodServer(std::size_t total) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this, total] {
            asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket);
            const std::string chunk(65'536, 'x');
            std::error_code ec;
            while (sent_ < total && !ec) {
                asio::write(socket, asio::buffer(chunk), ec);
                sent_ += chunk.size();
            }
            socket.close(ec);
        });
    }
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;
    ~FloodServer() { thread_.join(); }

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    [[nodiscard]] std::size_t sent() const { return sent_.load(); }

  private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

class FloodWindow : public bench::HeadlessWindow {
  public:
    FloodWindow(core::RuntimeThreads& threads, core::SessionId id)
        : HeadlessWindow(threads, id, bench::kBenchServerName) {}
    [[nodiscard]] bool lost() const { return lost_; }

  private:
    void on_updates(const std::vector<core::BufferUpdate>& updates) override {
        for (const core::BufferUpdate& step : updates) {
            if (const auto* append = std::get_if<core::BufferUpdate::Append>(&step.value))
                lost_ = lost_ || append->line->text() == "Connection lost";
        }
    }
    bool lost_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 1024;
    const bench::BenchHome home;
    FloodServer server(mib << 20);
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    FloodWindow window(threads, 1);
    window.pump_until([&] { return window.ready(); });
    fmt::print("before the flood: resident {:.1f} MiB (load {})\n",
               static_cast<double>(status_kib("VmRSS:")) / 1024, load_average());
    window.send(
        core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
    const auto start = Clock::now();
    auto next_report = start;
    const auto report = [&] {
        const core::TerminalBuffer& terminal = window.terminal();
        fmt::print(
            "{:6.1f} s  sent {:6.0f} MiB  terminal {:5} lines, {:6.1f} MiB of text  resident {:7.1f} MiB\n",
            std::chrono::duration<double>(Clock::now() - start).count(),
            static_cast<double>(server.sent()) / (1 << 20), terminal.size(),
            static_cast<double>(terminal.text_bytes()) / (1 << 20),
            static_cast<double>(status_kib("VmRSS:")) / 1024);
        std::fflush(stdout);
    };
    window.pump_until(
        [&] {
            if (Clock::now() >= next_report) {
                report();
                next_report += 500ms;
            }
            return window.lost();
        },
        600s);
    report();
    fmt::print("peak resident {:.1f} MiB (load {})\n", static_cast<double>(status_kib("VmHWM:")) / 1024,
               load_average());
    window.send(core::RuntimeAction::Shutdown{});
    return 0;
}
