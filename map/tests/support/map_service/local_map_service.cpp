/*
 * Runs a scripted HTTP/1.1 server on the loopback address. The constructor opens the port and
 * starts one thread for the io_context, on which accept_loop spawns a serve coroutine for each
 * connection. serve reads a request, has Script::take record it and choose an answer, writes that
 * answer and goes on to the next request on the same connection. The test's thread and the
 * server's share the Script, whose mutex guards both the answers and the recorded requests.
 */
#include "map/tests/support/map_service/local_map_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace quorle::map::testing {
namespace {

using asio::ip::tcp;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // Folds ASCII letters only, whatever the locale, which is enough for header names.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

// The request line and headers of `head` (without its blank line).
RecordedRequest parse_head(std::string_view head) {
    RecordedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_blank = request_line.find(' ');
    const std::size_t second_blank = request_line.find(' ', first_blank + 1);
    request.method = request_line.substr(0, first_blank);
    // In "GET /areas HTTP/1.1" the blanks are at 3 and 10, so the path is the 6 characters from 4
    // on.
    request.path = request_line.substr(first_blank + 1, second_blank - first_blank - 1);
    // Each pass starts just after the previous line break. The head comes without its final break,
    // so the last header runs to the end of the text, and npos then ends the loop.
    while (line_end != std::string_view::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, line_end == std::string_view::npos ? head.size() - start : line_end - start);
        const std::size_t colon = line.find(':');
        // line_end has already moved on, so skipping a line without a colon cannot repeat it.
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return request;
}

std::string response_text(const ScriptedAnswer& answer) {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", answer.status, answer.reason);
    for (const auto& [name, value] : answer.headers) text += fmt::format("{}: {}\r\n", name, value);
    if (!find_header(answer.headers, "content-type") && !answer.body.empty())
        text += "content-type: application/json\r\n";
    // HTTP gives these statuses no body. Bytes sent after such a head would be read by the client
    // as the start of the next answer on the connection.
    const bool bodiless = answer.status == 204 || answer.status == 304 || answer.status < 200;
    if (!bodiless) {
        // With cut_body a body of 10 bytes is declared as 110, so the client is still waiting for
        // 100 when serve closes the connection.
        const std::size_t declared = answer.body.size() + (answer.cut_body ? 100 : 0);
        text += fmt::format("content-length: {}\r\n", declared);
    }
    text += "\r\n";
    if (!bodiless) text += answer.body;
    return text;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

ScriptedAnswer ScriptedAnswer::with_body(int status, std::string body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::with_data(std::string data_json, int status) {
    // data_json is pasted in as it is and has to be valid JSON itself: "[]" gives {"data":[]}.
    return with_body(status, R"({"data":)" + data_json + "}");
}

ScriptedAnswer ScriptedAnswer::stored_room(std::string_view area_id, int number) {
    return with_data(R"({"area_id":")" + std::string(area_id) + R"(","room_number":)" +
                     std::to_string(number) +
                     R"(,"title":"T","description":"","level":0,"x":0,"y":0,"color":"",)"
                     R"("created_at":"2024-01-01T00:00:00Z"})");
}

ScriptedAnswer ScriptedAnswer::stalled() {
    ScriptedAnswer answer;
    answer.stall = true;
    return answer;
}

// Runs on the server's thread. The request is recorded before an answer is looked for, so
// wait_for_requests also sees requests that are stalled, delayed or unmatched.
ScriptedAnswer LocalMapService::Script::take(RecordedRequest request) {
    const std::lock_guard lock(mutex);
    // Copies the method and path, because the request is moved away on the next line.
    const auto key = std::make_pair(request.method, request.path);
    requests.push_back(std::move(request));
    arrived.notify_all();
    // A used-up queue stays in the map, so finding the key is not enough; an empty queue has to
    // fall through to the lasting answer.
    if (auto queued = once.find(key); queued != once.end() && !queued->second.empty()) {
        ScriptedAnswer answer = std::move(queued->second.front());
        queued->second.pop_front();
        return answer;
    }
    // Returned as a copy, so it stays for later requests, while queued answers are moved out and
    // gone.
    if (auto lasting = always.find(key); lasting != always.end()) return lasting->second;
    if (!in_order.empty()) {
        ScriptedAnswer answer = std::move(in_order.front());
        in_order.pop_front();
        return answer;
    }
    ScriptedAnswer missing = ScriptedAnswer::with_body(404, "no scripted answer");
    missing.headers.emplace_back("content-type", "text/plain");
    return missing;
}

struct LocalMapService::Server {
    // Port 0 has the system pick a free port, so several services can run side by side.
    explicit Server(std::shared_ptr<Script> script)
        : script(std::move(script)), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

    asio::awaitable<void> accept_loop() {
        for (;;) {
            std::error_code error;
            // redirect_error delivers a failure as an error code; otherwise the awaited operation
            // would throw.
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
            if (error) co_return;
            // The count is raised as the coroutine is created, so the first connection is number
            // 1. Only the server's thread touches it, hence no lock.
            asio::co_spawn(io, serve(std::move(socket), ++connections), asio::detached);
        }
    }

    asio::awaitable<void> serve(tcp::socket socket, std::size_t connection) {
        // Lives as long as the connection, since one read may bring the end of one request
        // together with the start of the next.
        std::string buffer;
        std::array<char, 16 * 1024> chunk{};
        // Gives false on any read error, including the end of the stream when the client closes.
        // It captures locals of serve by reference, which stay valid across suspensions in the
        // coroutine's frame.
        const auto read_more = [&]() -> asio::awaitable<bool> {
            std::error_code error;
            const std::size_t bytes = co_await socket.async_read_some(
                asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
            if (error) co_return false;
            buffer.append(chunk.data(), bytes);
            co_return true;
        };
        for (;;) {
            std::size_t head_end = 0;
            // Searches the whole buffer again after each read, so a blank line split between two
            // reads is still found.
            while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!co_await read_more()) co_return;
            }
            RecordedRequest request = parse_head(std::string_view(buffer).substr(0, head_end));
            // Without the header the length is 0 and the request ends at its blank line.
            const std::size_t length = std::stoul(request.header("content-length").value_or("0"));
            const std::size_t body_start = head_end + 4;
            while (buffer.size() < body_start + length) {
                if (!co_await read_more()) co_return;
            }
            request.body = buffer.substr(body_start, length);
            request.connection = connection;
            // Removes exactly one request: with head_end 40 and a body of 5 bytes, that is 40 + 4
            // + 5 = 49 bytes.
            buffer.erase(0, body_start + length);

            const ScriptedAnswer answer = script->take(std::move(request));
            if (answer.stall) {
                // Until the client hangs up, or the server stops.
                while (co_await read_more()) {
                }
                co_return;
            }
            if (answer.delay.count() > 0) {
                asio::steady_timer timer(io, answer.delay);
                std::error_code ignored;
                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            }
            const std::string text = response_text(answer);
            std::error_code error;
            if (answer.byte_interval.count() > 0) {
                asio::steady_timer timer(io);
                // Stops at the first failed write, so a client that hangs up does not keep the
                // loop going to the end of the text.
                for (std::size_t i = 0; i < text.size() && !error; ++i) {
                    co_await asio::async_write(socket, asio::buffer(&text[i], 1),
                                               asio::redirect_error(asio::use_awaitable, error));
                    timer.expires_after(answer.byte_interval);
                    std::error_code ignored;
                    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
                }
            } else {
                co_await asio::async_write(socket, asio::buffer(text),
                                           asio::redirect_error(asio::use_awaitable, error));
            }
            // Returning destroys the socket and so closes the connection; after a complete answer
            // the loop keeps it open for another request.
            if (error || answer.cut_body) co_return;
        }
    }

    std::shared_ptr<Script> script;
    // Has to be declared before acceptor, which is constructed from it and must be destroyed
    // first.
    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
    std::size_t connections = 0;
};

LocalMapService::LocalMapService() : server_(std::make_unique<Server>(script_)) {
    // The acceptor is already listening at this point, so clients can connect as soon as the
    // constructor returns. Port and accept loop are set up before the thread starts, so nothing
    // runs concurrently yet.
    port_ = server_->acceptor.local_endpoint().port();
    asio::co_spawn(server_->io, server_->accept_loop(), asio::detached);
    server_->thread = std::thread([server = server_.get()] { server->io.run(); });
}

LocalMapService::~LocalMapService() {
    // stop() makes run() return without waiting for stalled or delayed answers. The join has to
    // follow before server_ is destroyed, since the thread uses the Server and destroying a
    // joinable std::thread terminates the program.
    server_->io.stop();
    server_->thread.join();
}

std::string LocalMapService::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

void LocalMapService::answer(const std::string& method, const std::string& path, ScriptedAnswer answer) {
    const std::lock_guard lock(script_->mutex);
    script_->once[{method, path}].push_back(std::move(answer));
}

void LocalMapService::answer_always(const std::string& method, const std::string& path,
                                    ScriptedAnswer answer) {
    const std::lock_guard lock(script_->mutex);
    script_->always.insert_or_assign({method, path}, std::move(answer));
}

void LocalMapService::answer_next(ScriptedAnswer answer) {
    const std::lock_guard lock(script_->mutex);
    script_->in_order.push_back(std::move(answer));
}

std::vector<RecordedRequest> LocalMapService::requests() const {
    const std::lock_guard lock(script_->mutex);
    return script_->requests;
}

bool LocalMapService::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    // The wait releases the mutex so that take can record requests. count is the total since
    // construction: after two requests, waiting for one more means passing 3.
    std::unique_lock lock(script_->mutex);
    return script_->arrived.wait_for(lock, timeout, [&] { return script_->requests.size() >= count; });
}

}  // namespace quorle::map::testing
