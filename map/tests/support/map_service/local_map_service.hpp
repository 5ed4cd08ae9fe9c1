#pragma once
// A stand-in for the cloud map service in tests: a small HTTP/1.1 server on 127.0.0.1 at a port of its own,
// on a thread of its own, that records every request (method, path, headers, body) and answers from a script.
// Answers are looked up by method and path first (once, in the order queued, then the lasting ones), then in
// the order queued for any request; a request that nothing answers gets 404 "no scripted answer".
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorle::map::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    // The request target exactly as sent, nothing decoded.
    std::string path;
    // In the order sent, names as sent.
    HeaderList headers;
    std::string body;
    // Which connection it came on, counted from 1 in the order they were accepted.
    std::size_t connection = 0;

    // The value of the first header of that name, compared without case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
    int status = 200;
    // Written after the code; the client must not rely on it.
    std::string reason = "Scripted";
    // Sent before content-length; a content-type of application/json is added when none is given.
    HeaderList headers;
    std::string body;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // Sends nothing and holds the connection until the client gives up.
    bool stall = false;
    // Declares a body longer than the one it sends, then closes the connection.
    bool cut_body = false;
    // Sends the answer a byte at a time, this long apart: a service too slow to trip a low-speed limit.
    std::chrono::milliseconds byte_interval{0};

    // The answer with `body` as it is.
    [[nodiscard]] static ScriptedAnswer with_body(int status, std::string body);
    // A success envelope: {"data": data_json}.
    [[nodiscard]] static ScriptedAnswer with_data(std::string data_json, int status = 200);
    [[nodiscard]] static ScriptedAnswer stalled();
    // The service's answer to a room written to it: room `number` of `area_id`, titled "T", at the origin.
    [[nodiscard]] static ScriptedAnswer stored_room(std::string_view area_id, int number);
};

class LocalMapService {
  public:
    LocalMapService();
    // Stops the server; connections still open are closed.
    ~LocalMapService();
    LocalMapService(const LocalMapService&) = delete;
    LocalMapService& operator=(const LocalMapService&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
    // "http://127.0.0.1:{port}".
    [[nodiscard]] std::string base_url() const;

    // Answers the next request with this method and path.
    void answer(const std::string& method, const std::string& path, ScriptedAnswer answer);
    // Answers every request with this method and path once the queued ones are used up.
    void answer_always(const std::string& method, const std::string& path, ScriptedAnswer answer);
    // Answers the next request that no method and path answer matches.
    void answer_next(ScriptedAnswer answer);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Waits until `count` requests in all have arrived; true when they have.
    bool wait_for_requests(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct Server;

  private:
    struct Script {
        mutable std::mutex mutex;
        mutable std::condition_variable arrived;
        std::map<std::pair<std::string, std::string>, std::deque<ScriptedAnswer>> once;
        std::map<std::pair<std::string, std::string>, ScriptedAnswer> always;
        std::deque<ScriptedAnswer> in_order;
        std::vector<RecordedRequest> requests;

        // Records the request and takes its answer.
        ScriptedAnswer take(RecordedRequest request);
    };

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::unique_ptr<Server> server_;
    std::uint16_t port_ = 0;
};

}  // namespace quorle::map::testing
