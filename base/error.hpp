#pragma once
// The error value of every fallible operation: a readable message and, optionally, the error that caused it.

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace quorle::base {

class Error {
public:
    explicit Error(std::string message);
    Error(std::string message, Error cause);

    // The outermost message alone: what dialogs, standard error and most log records show.
    [[nodiscard]] const std::string& message() const noexcept { return message_; }
    [[nodiscard]] const Error* cause() const noexcept { return cause_.get(); }

    // "msg", then, when there are causes, a blank line, "Caused by:" and each cause's message on its own line.
    [[nodiscard]] std::string full_description() const;

    // This error as the cause of a new outer one.
    [[nodiscard]] Error context(std::string outer) const&;
    [[nodiscard]] Error context(std::string outer) &&;

    friend bool operator==(const Error& a, const Error& b);

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure from a function whose result is a Result.
[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}
[[nodiscard]] inline std::unexpected<Error> fail(std::string message, Error cause) {
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

// An operating-system error (errno or std::error_code) as an Error.
[[nodiscard]] Error system_error(int errno_value);
[[nodiscard]] Error system_error(const std::error_code& code);

}  // namespace quorle::base
