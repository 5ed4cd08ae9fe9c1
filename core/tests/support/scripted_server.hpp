#pragma once
// A game server for tests: listens on 127.0.0.1 on a port of its own and plays one script per accepted
// connection, in order of acceptance (send these bytes, expect this line, pause, wait for the client to
// close), then closes that connection. It runs on its own thread; what goes wrong is collected as failures
// for the test to check.

#include <asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorle::core::test {

class ScriptedServer {
  public:
    struct Step {
        enum class Kind { Send, ExpectLine, Pause, WaitForClose };
        Kind kind;
        std::string text;
        std::chrono::milliseconds duration{0};
    };
    using Script = std::vector<Step>;

    static Step send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
    // The next line the client sends must be `line` followed by CR LF.
    static Step expect_line(std::string line) { return {Step::Kind::ExpectLine, std::move(line)}; }
    // Lets the client read what was sent so far on its own before more follows.
    static Step pause(std::chrono::milliseconds duration = std::chrono::milliseconds(100)) {
        return {Step::Kind::Pause, {}, duration};
    }
    // Reads and keeps everything until the client closes its end.
    static Step wait_for_close() { return {Step::Kind::WaitForClose, {}}; }

    // Each expectation and wait gives up after `step_timeout`.
    explicit ScriptedServer(std::vector<Script> scripts,
                            std::chrono::milliseconds step_timeout = std::chrono::seconds(10));
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    ~ScriptedServer();

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

    // Waits until every script has been played to its end, or until `timeout`; false on timeout.
    bool wait_until_done(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Everything received on the connection with this number (0 for the first accepted), so far.
    [[nodiscard]] std::string received(std::size_t connection) const;
    [[nodiscard]] std::vector<std::string> failures() const;

  private:
    void record_failure(std::string failure);

    asio::io_context io_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable done_cv_;
    std::size_t scripts_left_ = 0;
    std::vector<std::string> received_;
    std::vector<std::string> failures_;
    std::thread thread_;

    friend struct ServerRun;
};

// A port on 127.0.0.1 on which nothing listens: a connection to it is refused.
[[nodiscard]] std::uint16_t unused_port();

}  // namespace quorle::core::test
