#pragma once
// The HTTP client of one cloud backend, on libcurl. Its transfers keep their connections between requests, so
// that the requests of a backend reuse them. Blocking; thread-safe: any number of requests may run at once
// from any threads, each on a transfer handle of its own.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace quorle::map {

// Neither a stalled connect nor a stalled answer may hold a request for ever.
struct HttpTimeouts {
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    // A transfer that moves less than one byte a second for this long is abandoned.
    std::chrono::seconds low_speed = std::chrono::seconds(30);
    // No request takes longer than this in all, however slowly the answer trickles in.
    std::chrono::milliseconds total = std::chrono::seconds(30);
};

enum class HttpMethod { Get, Post, Put, Delete };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Whole header lines ("name: value"), sent in this order after the client's own.
    std::vector<std::string> headers;
    std::optional<std::string> body;
    // A success response's body is thrown away unless this is set; an error response's is always kept.
    bool keep_success_body = true;
    // Called with the final status as soon as the response head has arrived.
    std::function<void(long status)> on_head;
    // A shorter limit than the client's total, for a request that must end by a deadline of its caller's.
    std::optional<std::chrono::milliseconds> total;
};

struct HttpResponse {
    long status = 0;
    // As received; an error response's only up to kMaxErrorBodyBytes.
    std::string body;
    // The charset parameter of the content-type, lower case; empty when none was given.
    std::string charset;
    // Why the body could not be read to its end, when the head arrived but the rest failed.
    std::optional<std::string> body_error;
};

class HttpClient {
  public:
    static constexpr std::size_t kMaxErrorBodyBytes = 64 * 1024;

    explicit HttpClient(HttpTimeouts timeouts = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request once, following no redirect. Fails with the client's description when no response
    // head arrives (the URL, name resolution, connection, TLS, a time-out); any status is a response.
    [[nodiscard]] base::Result<HttpResponse> perform(const HttpRequest& request) const;

  private:
    // A curl easy handle.
    struct HandleDeleter {
        void operator()(void* easy) const noexcept;
    };
    using HandlePtr = std::unique_ptr<void, HandleDeleter>;

    [[nodiscard]] base::Result<HandlePtr> take_handle() const;
    void give_back(HandlePtr handle) const;

    HttpTimeouts timeouts_;
    // Idle transfer handles with their open connections.
    mutable std::mutex mutex_;
    mutable std::vector<HandlePtr> idle_;
};

}  // namespace quorle::map
