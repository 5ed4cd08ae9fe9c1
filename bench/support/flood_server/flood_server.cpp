// A game server for measuring the real program: every connection is greeted and then idles until it sends
// "flood", which gets the trigger-heavy corpus (corpus.hpp) and a closing "FLOOD END" line. The triggers it
// prints fire on most of those lines, and one of them answers "FLOOD END" with "flood done", so the time
// from the first byte to that answer is the time the program took to take in every line.
//
//   flood_server triggers        prints the triggers.json of the trigger-heavy set plus the answering trigger
//   flood_server serve [PORT]    PORT 0 or none picks a free port; the first output line names it
//
// What `serve` prints, one line each: "listening on 127.0.0.1:PORT", "connection N login: TEXT",
// "connection N flood started: L lines, B bytes", "connection N flood sent: S ms",
// "connection N flood done: L lines in S ms, R lines/s, C other lines received".

#include <fmt/format.h>

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "support/corpus.hpp"
#include "support/trigger_set.hpp"
#include "tools/support/line_server.hpp"

namespace {

using asio::ip::tcp;
using quorle::tools::Out;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kEndLine = "FLOOD END";
constexpr std::string_view kDoneCommand = "flood done";

nlohmann::ordered_json triggers_file() {
    using quorle::bench::heavy_trigger;
    using quorle::bench::kHeavyMatchingTriggers;
    using quorle::bench::kHeavyTriggers;
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < kHeavyTriggers; ++i) {
        const auto heavy = heavy_trigger(i);
        nlohmann::ordered_json trigger = {{"pattern", heavy.pattern}};
        if (heavy.script) {
            trigger["script"] = *heavy.script;
            trigger["language"] = "JS";
        } else if (quorle::bench::trigger_sends_text(i - kHeavyMatchingTriggers)) {
            trigger["script"] = std::string(quorle::bench::kTriggerText);
            trigger["language"] = "Plaintext";
        } else {
            trigger["script"] = "void 0";
            trigger["language"] = "JS";
        }
        file[fmt::format("heavy {:03}", i)] = std::move(trigger);
    }
    file["flood end"] = {{"pattern", fmt::format("^{}$", kEndLine)},
                         {"script", fmt::format("send('{}');", kDoneCommand)},
                         {"language", "JS"}};
    return file;
}

struct Flood {
    std::string text;
    std::size_t lines = 0;
};

void serve(tcp::socket socket, int connection, const Flood& flood, Out& out) {
    std::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const std::string greeting = "Welcome. Send flood for the flood.\r\n> ";
    asio::write(socket, asio::buffer(greeting), ec);
    if (ec) return;
    std::string pending;
    std::jthread writer;
    Clock::time_point started;
    std::size_t others = 0;
    bool logged_in = false;
    std::string command;
    while (quorle::tools::read_line(socket, pending, command, ec)) {
        if (!logged_in) {
            logged_in = true;
            out.print(fmt::format("connection {} login: {}", connection, command));
        } else if (command == "flood" && !writer.joinable()) {
            out.print(fmt::format("connection {} flood started: {} lines, {} bytes", connection, flood.lines,
                                  flood.text.size()));
            started = Clock::now();
            others = 0;
            // Written from a thread of its own so that the commands the triggers send are read meanwhile.
            writer = std::jthread([&socket, &flood, &out, connection, started] {
                std::error_code write_error;
                for (const auto read : quorle::bench::split_reads(flood.text)) {
                    asio::write(socket, asio::buffer(read.data(), read.size()), write_error);
                    if (write_error) return;
                }
                const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                out.print(fmt::format("connection {} flood sent: {:.0f} ms", connection, ms));
            });
        } else if (command == kDoneCommand) {
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            out.print(fmt::format(
                "connection {} flood done: {} lines in {:.0f} ms, {:.0f} lines/s, {} other "
                "lines received",
                connection, flood.lines, seconds * 1000, static_cast<double>(flood.lines) / seconds, others));
        } else {
            ++others;
        }
    }
    if (writer.joinable()) writer.join();
    socket.close(ec);
    out.print(fmt::format("connection {} closed", connection));
}

int serve_all(int port) {
    Flood flood;
    flood.text = quorle::bench::make_heavy_output();
    flood.text += kEndLine;
    flood.text += "\r\n";
    flood.lines = static_cast<std::size_t>(std::count(flood.text.begin(), flood.text.end(), '\n'));
    asio::io_context io;
    tcp::acceptor acceptor(
        io, tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
    Out out;
    out.print(fmt::format("listening on 127.0.0.1:{}", acceptor.local_endpoint().port()));
    std::vector<std::jthread> connections;
    for (int connection = 1;; ++connection) {
        tcp::socket socket(io);
        acceptor.accept(socket);
        connections.emplace_back(serve, std::move(socket), connection, std::cref(flood), std::ref(out));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view usage = "usage: flood_server triggers | flood_server serve [PORT]\n";
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string_view mode(argv[1]);
    if (mode == "triggers") {
        std::cout << triggers_file().dump(2) << "\n";
        return 0;
    }
    int port = 0;
    if (mode != "serve" || argc > 3) {
        std::cerr << usage;
        return 2;
    }
    if (argc == 3) {
        const std::string_view text(argv[2]);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
            std::cerr << usage;
            return 2;
        }
    }
    try {
        return serve_all(port);
    } catch (const std::system_error& error) {
        std::cerr << "flood_server: " << error.what() << "\n";
        return 1;
    }
}
