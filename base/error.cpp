/*
 * Builds error values as a chain, each holding its message and shared ownership of an immutable
 * cause, so copying an error shares the causes beneath it. Adding context wraps the current error
 * in a new outer one, and description and comparison walk the chain inwards.
 */
#include "base/error.hpp"

#include <cstring>
#include <system_error>

namespace quorle::base {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

std::string Error::full_description() const {
    std::string out = message_;
    if (cause_) {
        out += "\n\nCaused by:";
        for (const Error* c = cause_.get(); c != nullptr; c = c->cause()) {
            out += '\n';
            out += c->message();
        }
    }
    return out;
}

Error Error::context(std::string outer) const& { return Error(std::move(outer), *this); }

Error Error::context(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

bool operator==(const Error& a, const Error& b) {
    if (a.message_ != b.message_) return false;
    // Unless both have a cause, the errors are equal only if neither has; otherwise the comparison
    // recurses down both chains.
    if (!a.cause_ || !b.cause_) return !a.cause_ && !b.cause_;
    return *a.cause_ == *b.cause_;
}

Error system_error(int errno_value) { return system_error(std::error_code(errno_value, std::system_category())); }

Error system_error(const std::error_code& code) {
    return Error(code.message() + " (os error " + std::to_string(code.value()) + ")");
}

}  // namespace quorle::base
