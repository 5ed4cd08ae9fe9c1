#pragma once
// Test helpers that drive session code the way its thread does: an awaitable run to its end on an
// io_context, and the window's side of the event stream read back as short texts.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bounded_channel.hpp"
#include "core/src/session/session_event.hpp"

namespace quorle::core::test {

// Runs `work` on `io` until it has finished (other work on `io` runs alongside); rethrows what it threw.
template <class T>
T run_to_end(asio::io_context& io, asio::awaitable<T> work) {
    // Through an optional: co_spawn's handler needs a result it can default-construct.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    asio::co_spawn(io, wrapped(std::move(work)), [&](std::exception_ptr e, std::optional<T> value) {
        done = true;
        failure = std::move(e);
        result = std::move(value);
    });
    while (!done) {
        if (io.run_one() == 0) io.restart();
    }
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

// Everything queued in the window's stream now.
[[nodiscard]] std::vector<TaggedSessionEvent> drain(base::BoundedReceiver<TaggedSessionEvent>& events);

// One text per event: "ready", "connected", "disconnected", "hotkey <id>", "line-op <n>", "location", and for
// buffer updates one entry per step ("+text" or "/").
[[nodiscard]] std::vector<std::string> describe(const std::vector<TaggedSessionEvent>& events);

}  // namespace quorle::core::test
