// Hostile and heavy server streams through one real session (its own thread, a server on 127.0.0.1, a
// headless window applying the buffer updates to a terminal buffer). One run per mode, chosen on the command
// line, each bounded in time:
//   nolf <MiB>            text without any line feed
//   escapes <seconds>     SGR resets alone, no text
//   random <seconds>      random bytes
//   burst <MiB> <seconds> numbered lines as fast as the socket takes them while the window stalls at first
// Prints the time to the final "END" line, the resident size sampled every second (its lowest and highest
// after the first second) and the peak; the burst checks every line's number and order.

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/overloaded.hpp"
#include "core/src/session/event_stream.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "support/headless_window.hpp"
#include "support/process_memory.hpp"

namespace {

using namespace quorle;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

constexpr const char* kServerName = "Bench";
constexpr std::size_t kChunk = 64 * 1024;

class BenchHome {
  public:
    BenchHome() {
        std::string pattern = "/tmp/stream-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        documents_ = pattern;
        ::setenv("XDG_DOCUMENTS_DIR", documents_.c_str(), 1);
        std::filesystem::create_directories(documents_ / "quorle" / kServerName / "logs");
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    ~BenchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(documents_, ignored);
    }

  private:
    std::filesystem::path documents_;
};

std::size_t resident_kib() { return bench::status_kib("VmRSS:"); }

std::size_t peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss);
}

// Samples the resident size every second while it lives.
class ResidentSampler {
  public:
    ResidentSampler() {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::this_thread::sleep_for(1s);
                const std::lock_guard lock(mutex_);
                samples_.push_back(resident_kib());
            }
        });
    }
    ResidentSampler(const ResidentSampler&) = delete;
    ResidentSampler& operator=(const ResidentSampler&) = delete;
    ~ResidentSampler() {
        stop_ = true;
        thread_.join();
    }
    [[nodiscard]] std::string summary() {
        const std::lock_guard lock(mutex_);
        if (samples_.size() < 2) return "too short to sample";
        const auto [low, high] = std::minmax_element(samples_.begin() + 1, samples_.end());
        return fmt::format("resident from second 2 on: {:.1f} to {:.1f} MiB over {} samples", *low / 1024.0,
                           *high / 1024.0, samples_.size() - 1);
    }

  private:
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<std::size_t> samples_;
    std::thread thread_;
};

// Serves one connection: on "go" it writes what `produce` gives, chunk by chunk, until it gives nothing.
class StreamServer {
  public:
    using Producer = std::function<bool(std::string&)>;

    explicit StreamServer(Producer produce)
        : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          produce_(std::move(produce)) {
        thread_ = std::thread([this] { serve(); });
    }
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;
    ~StreamServer() { thread_.join(); }

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    [[nodiscard]] std::size_t sent() const { return sent_; }

  private:
    void serve() {
        tcp::socket socket = acceptor_.accept();
        std::string pending;
        std::error_code ec;
        asio::read_until(socket, asio::dynamic_buffer(pending), "go\r\n", ec);
        if (ec) return;
        std::string chunk;
        while (produce_(chunk)) {
            asio::write(socket, asio::buffer(chunk), ec);
            if (ec) return;
            sent_ += chunk.size();
        }
        // Held open until the session closes it.
        asio::read(socket, asio::dynamic_buffer(pending), ec);
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    Producer produce_;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

// Counts the server's lines after the echo of "go" until one ends with "END".
class StreamWindow : public bench::HeadlessWindow {
  public:
    StreamWindow(core::RuntimeThreads& threads, core::SessionId id)
        : HeadlessWindow(threads, id, kServerName) {}

    [[nodiscard]] bool saw_end() const { return saw_end_; }
    // Server lines finished after the echo of "go"; with `numbered`, how many came in order.
    [[nodiscard]] std::size_t lines() const { return lines_; }
    [[nodiscard]] std::size_t in_order() const { return in_order_; }
    bool numbered = false;

  private:
    void on_updates(const std::vector<core::BufferUpdate>& updates) override {
        for (const core::BufferUpdate& step : updates) {
            std::visit(base::Overloaded{
                           [&](const core::BufferUpdate::Append& a) { current_ += a.line->text(); },
                           [&](const core::BufferUpdate::ReplaceLast& r) {
                               current_ = r.line() ? r.line()->text() : std::string();
                           },
                           [&](const core::BufferUpdate::EnsureNewLine&) { finish(); },
                       },
                       step.value);
        }
    }

    void finish() {
        if (current_.ends_with("END")) saw_end_ = true;
        if (!after_go_) {
            after_go_ = current_ == "go";
        } else if (!saw_end_) {
            if (numbered && current_ == fmt::format("{:08} {}", in_order_, std::string(80, 'x'))) ++in_order_;
            ++lines_;
        }
        current_.clear();
    }

    bool after_go_ = false;
    bool saw_end_ = false;
    std::string current_;
    std::size_t lines_ = 0;
    std::size_t in_order_ = 0;
};

// Runs one stream; `stall` keeps the window from reading its events for that long after "go".
void run(const std::string& mode, StreamServer::Producer produce, Clock::duration stall, bool numbered,
         std::size_t expected_lines) {
    const BenchHome home;
    StreamServer server(std::move(produce));
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    StreamWindow window(threads, 1);
    window.numbered = numbered;
    window.pump_until([&] { return window.ready(); }, 30s);
    window.send(
        core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
    window.pump_until([&] { return window.connected(); }, 30s);

    ResidentSampler sampler;
    const auto start = Clock::now();
    window.send(core::RuntimeAction::SendCommand{core::make_shared_text("go")});
    if (stall > Clock::duration::zero()) {
        std::this_thread::sleep_for(stall);
        fmt::print("  after a {:.0f} s window stall: {:.1f} MiB sent by the server, resident {:.1f} MiB\n",
                   std::chrono::duration<double>(stall).count(), server.sent() / 1048576.0,
                   resident_kib() / 1024.0);
    }
    window.pump_until([&] { return window.saw_end(); }, 600s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print("{}: {:.1f} MiB in {:.1f} s ({:.1f} MiB/s), {} lines", mode, server.sent() / 1048576.0,
               seconds, server.sent() / 1048576.0 / seconds, window.lines());
    if (numbered) fmt::print(", {} of {} in order", window.in_order(), expected_lines);
    fmt::print("\n  {}; peak resident {:.1f} MiB\n", sampler.summary(), peak_kib() / 1024.0);
    window.send(core::RuntimeAction::Shutdown{});
    threads.join_all();
}

// Gives `body` chunks until `done`, then the line that ends the run.
StreamServer::Producer ending(std::function<bool(std::string&)> body) {
    return [body = std::move(body), ended = false](std::string& chunk) mutable {
        chunk.clear();
        if (body(chunk)) return true;
        if (ended) return false;
        ended = true;
        // Back to text whatever state the bytes before left: end a subnegotiation, cancel a sequence.
        chunk = "\xFF\xF0\x18\nEND\n";
        return true;
    };
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto number = [&](std::size_t i) { return i < args.size() ? std::stod(args[i]) : 0.0; };
    try {
        const std::string mode = args.empty() ? "" : args[0];
        if (mode == "nolf") {
            const auto total = static_cast<std::size_t>(number(1) * 1048576);
            std::size_t sent = 0;
            run(mode, ending([=](std::string& chunk) mutable {
                    if (sent >= total) return false;
                    chunk.assign(std::min(kChunk, total - sent), 'x');
                    sent += chunk.size();
                    return true;
                }),
                {}, false, 0);
        } else if (mode == "escapes" || mode == "random") {
            const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(number(1)));
            std::mt19937_64 random(42);
            const bool escapes = mode == "escapes";
            run(mode, ending([=](std::string& chunk) mutable {
                    if (Clock::now() >= until) return false;
                    if (escapes) {
                        while (chunk.size() + 4 <= kChunk) chunk += "\x1b[0m";
                    } else {
                        chunk.resize(kChunk);
                        for (std::size_t i = 0; i < kChunk; i += 8) {
                            const std::uint64_t r = random();
                            std::memcpy(chunk.data() + i, &r, 8);
                        }
                    }
                    return true;
                }),
                {}, false, 0);
        } else if (mode == "burst") {
            const auto total = static_cast<std::size_t>(number(1) * 1048576);
            const std::size_t lines = total / 91;
            std::size_t next = 0;
            run(mode, ending([=](std::string& chunk) mutable {
                    if (next >= lines) return false;
                    while (chunk.size() < kChunk && next < lines)
                        chunk += fmt::format("{:08} {}\r\n", next++, std::string(80, 'x'));
                    return true;
                }),
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(number(2))), true,
                lines);
        } else {
            std::fprintf(stderr,
                         "usage: bench_stream nolf <MiB> | escapes <s> | random <s> | burst <MiB> <s>\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stream: %s\n", e.what());
        return 1;
    }
    return 0;
}
