// Throughput of a session's game connection over loopback: a server thread writes game output as fast as the
// socket takes it, and the connection task reads it, runs it through the VT processor and queues the lines on
// the session's action channel, which the "loop" here drains as it goes. Compare with the VT processor alone
// (bench_text_pipeline) for what the socket and the task's waits add.

#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <string>
#include <thread>

#include "base/channel.hpp"
#include "core/src/session/connection/connection.hpp"
#include "support/corpus.hpp"

namespace {

using asio::ip::tcp;
using quorle::core::Connection;
using quorle::core::RuntimeAction;

constexpr std::size_t kStreamBytes = 16u << 20;

void connection_receive(benchmark::State& state) {
    const std::string corpus = quorle::bench::make_game_output(kStreamBytes);
    std::size_t lines = 0;
    for (auto _ : state) {
        asio::io_context server_io;
        tcp::acceptor acceptor(server_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        const auto port = acceptor.local_endpoint().port();
        std::jthread server([&] {
            tcp::socket socket = acceptor.accept();
            asio::write(socket, asio::buffer(corpus));
            socket.shutdown(tcp::socket::shutdown_send);
        });

        asio::io_context io;
        auto [tx, rx] = quorle::base::make_channel<RuntimeAction>();
        Connection connection(tx);
        connection.spawn(io.get_executor(), "127.0.0.1", port);
        bool ended = false;
        while (!ended) {
            io.run_one();
            while (auto action = rx.try_receive()) {
                if (std::holds_alternative<RuntimeAction::IncomingLine>(action->value)) ++lines;
                ended = ended || std::holds_alternative<RuntimeAction::Disconnected>(action->value);
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

BENCHMARK(connection_receive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
