#pragma once
// The request framing that every cloud map operation shares: the URL from the base URL and a path, the bearer
// authorization and JSON content type, the request log lines, and the turning of a response into the `data`
// member of its envelope or a MapError. Read-only after construction and thread-safe; each call blocks until
// its answer is in.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.hpp"
#include "map/src/backends/cloud/http_client.hpp"
#include "map/src/backends/map_backend.hpp"
#include "map/src/lib/json_write.hpp"
#include "map/src/lib/map_error.hpp"

namespace quorle::map {

class CloudClient {
  public:
    // Error texts quote at most this much of a response body, and the request log of a request body.
    static constexpr std::size_t kMaxQuotedBodyBytes = 4096;

    // Every trailing '/' of `base_url` is dropped.
    CloudClient(std::string_view base_url, std::string api_key, HttpTimeouts timeouts = {});

    [[nodiscard]] const std::string& base_url() const noexcept { return base_url_; }

    // The five request shapes. Those with a result give the `data` member of the response. A body is let go
    // once it is written out, so that the text sent is its only copy while the request is on its way.
    // With a deadline, the request is cut off when it comes, and fails at once when it has passed.
    [[nodiscard]] MapResult<base::JsonValue> get_json(std::string_view path,
                                                      std::optional<Deadline> deadline = {}) const;
    [[nodiscard]] MapResult<base::JsonValue> post_json(std::string_view path, BodyJson body) const;
    [[nodiscard]] MapResult<base::JsonValue> put_json_returning(std::string_view path, BodyJson body) const;
    [[nodiscard]] MapResult<void> put_json(std::string_view path, BodyJson body) const;
    [[nodiscard]] MapResult<void> delete_resource(std::string_view path) const;

  private:
    enum class Reply { Data, Status };

    [[nodiscard]] MapResult<base::JsonValue> send(HttpMethod method, std::string_view path, BodyJson* body,
                                                  Reply reply, std::optional<Deadline> deadline = {}) const;
    [[nodiscard]] MapError network_error(std::string text) const;

    std::string base_url_;
    std::string api_key_;
    // The whole header line, built once.
    std::string authorization_;
    bool key_is_header_value_ = false;
    HttpClient http_;
};

// The record that `read` makes of a response's `data`, a reader's failure as SerializationError.
template <class Read>
auto read_data(MapResult<base::JsonValue> data, Read read)
    -> MapResult<typename std::invoke_result_t<Read, const base::JsonValue&>::value_type> {
    if (!data) return std::unexpected(std::move(data.error()));
    auto record = read(*data);
    if (!record) return std::unexpected(MapError::from_json_error(record.error()));
    return std::move(*record);
}

}  // namespace quorle::map
