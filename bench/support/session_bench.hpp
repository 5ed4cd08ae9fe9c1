#pragma once
// What the end-to-end session benchmarks share: a home folder of their own, a game server on 127.0.0.1
// that writes the corpus on "go" and times each "ping" it reads, and the benchmark triggers as the runtime
// takes them.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/src/session/runtime_action.hpp"

namespace quorle::bench {

inline constexpr const char* kBenchServerName = "Bench";
inline constexpr std::size_t kBenchTriggers = 100;

// A home folder of the driver's own, with the server's logs folder.
class BenchHome {
  public:
    BenchHome();
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    ~BenchHome();

  private:
    std::filesystem::path documents_;
};

// Serves one connection: "go" makes it write the corpus, "ping" is timed as it arrives.
class GameServer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit GameServer(const std::string& corpus);
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;
    ~GameServer();

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    Clock::time_point corpus_started();
    // The moment the server read ping number `n` (from 0).
    Clock::time_point ping_read(std::size_t n);

  private:
    void serve();

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    const std::string& corpus_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> corpus_started_;
    std::vector<Clock::time_point> pings_;
    std::thread thread_;
};

// Trigger `i` of the benchmark set, as the action that adds it.
[[nodiscard]] core::RuntimeAction bench_trigger(std::size_t i);
// Trigger `i` of the trigger-heavy set (trigger_set.hpp), as the action that adds it.
[[nodiscard]] core::RuntimeAction heavy_bench_trigger(std::size_t i);

}  // namespace quorle::bench
