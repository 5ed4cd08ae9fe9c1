#pragma once
// The host side of a promise that a native op returned: the op's work may finish on any thread, and the
// promise settles on the runtime's thread during its next event-loop poll.

#include <v8-context.h>
#include <v8-isolate.h>
#include <v8-promise.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorle::script {

struct AsyncOpQueue;

class AsyncOp {
  public:
    // Settles the promise; runs on the runtime's thread inside a handle scope of the main context. It must
    // not capture V8 handles (it may be destroyed on the completing thread).
    using Settle =
        std::function<void(v8::Isolate*, v8::Local<v8::Context>, v8::Local<v8::Promise::Resolver>)>;

    AsyncOp() noexcept = default;
    AsyncOp(AsyncOp&& other) noexcept = default;
    AsyncOp& operator=(AsyncOp&& other) noexcept;
    AsyncOp(const AsyncOp&) = delete;
    AsyncOp& operator=(const AsyncOp&) = delete;
    // An op dropped before it completed rejects its promise, so that no script waits for it forever.
    ~AsyncOp();

    // Thread-safe; the first completion counts. After the runtime is gone it does nothing.
    void complete(Settle settle);
    void resolve_undefined();
    void reject_with_error(std::string message);

    [[nodiscard]] bool pending() const noexcept { return queue_ != nullptr; }

  private:
    friend class JsRuntime;
    AsyncOp(std::shared_ptr<AsyncOpQueue> queue, std::uint64_t id) noexcept
        : queue_(std::move(queue)), id_(id) {}

    std::shared_ptr<AsyncOpQueue> queue_;
    std::uint64_t id_ = 0;
};

}  // namespace quorle::script
