#pragma once
// A script runtime: one V8 isolate with its main context, the ops and op state of its extensions, classic
// scripts, ES modules and an event loop (timers, async ops, promise jobs) on its owner's io_context.
// Created, used and destroyed on one thread, and destroyed outside the scopes of other runtimes; the
// io_context must outlive the runtime. Only AsyncOp handles may travel to other threads.

#include <v8-context.h>
#include <v8-function.h>
#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-promise.h>
#include <v8-script.h>

#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "script_runtime/async_op.hpp"
#include "script_runtime/extension.hpp"
#include "script_runtime/js_exception.hpp"
#include "script_runtime/loop_stop.hpp"
#include "script_runtime/op_state.hpp"
#include "script_runtime/tracked_global.hpp"

namespace asio {
class io_context;
}

namespace quorle::script {

class Transpiler;

inline constexpr std::string_view kDefaultConsoleTarget = "quorle_core::session::runtime::script_engine";

struct RuntimeOptions {
    std::vector<Extension> extensions;
    // Module URL schemes besides file and ext; modules of these schemes come only from text the host gives.
    std::vector<std::string> allowed_schemes;
    // Log target of the console's records.
    std::string console_target = std::string(kDefaultConsoleTarget);
    // Null: the process-wide transpiler.
    Transpiler* transpiler = nullptr;
    // The folder of localStorage's database, created when a script first uses it; empty: no localStorage.
    std::filesystem::path web_storage_dir;
    // Bare import specifiers ("pkg", "pkg/sub", "@scope/pkg") name packages in this folder's node_modules
    // folder; empty: bare specifiers are rejected.
    std::filesystem::path package_dir;
    // The most the isolate's heap may hold, in bytes; 0 leaves V8's own limit, whose end is the end of the
    // process. A script that reaches the limit is terminated and out_of_memory() says so.
    std::size_t heap_limit = 0;
};

enum class LoopStatus {
    Pending,  // timers, async ops or imports remain; poll again
    Idle,     // nothing is waiting
};

// A classic script compiled once. Every run gets a lexical scope of its own, so top-level let, const and
// class declarations do not clash between runs, while the completion value stays the script's.
class CompiledScript {
  public:
    CompiledScript() = default;

  private:
    friend class JsRuntime;
    CompiledScript(TrackedGlobal<v8::Script> per_run, TrackedGlobal<v8::UnboundScript> as_written)
        : per_run_(std::move(per_run)), as_written_(std::move(as_written)) {}
    // The per-run form, bound to the main context once.
    TrackedGlobal<v8::Script> per_run_;
    // Set instead when only the text as written compiles; bound again for every run.
    TrackedGlobal<v8::UnboundScript> as_written_;
};

struct ModuleId {
    std::size_t index = 0;
    friend bool operator==(ModuleId, ModuleId) = default;
};

struct ModuleEvaluationError {
    enum class Kind {
        Threw,      // the module's top-level code threw or its top-level await rejected
        Stalled,    // a top-level await can never settle: the event loop ran out of work first
        EventLoop,  // the event loop failed first (an uncaught error in a timer, an unhandled rejection)
        Stopped,    // the runtime's loop stop was requested while the module waited
    };
    Kind kind;
    base::Error error;
};

class JsRuntime {
    struct Private {};

  public:
    struct Impl;
    using ValueOrException = std::expected<v8::Local<v8::Value>, JsException>;

    // Registers the ops of every extension, runs their state functions, then evaluates their modules in
    // order.
    [[nodiscard]] static base::Result<std::unique_ptr<JsRuntime>> create(asio::io_context& io,
                                                                         RuntimeOptions options);
    JsRuntime(Private, asio::io_context& io, RuntimeOptions& options);
    ~JsRuntime();
    JsRuntime(const JsRuntime&) = delete;
    JsRuntime& operator=(const JsRuntime&) = delete;

    // The runtime of an isolate, for ops.
    [[nodiscard]] static JsRuntime& from(v8::Isolate* isolate) noexcept;

    [[nodiscard]] v8::Isolate* isolate() const noexcept;
    // The main context; needs an open handle scope.
    [[nodiscard]] v8::Local<v8::Context> context() const;
    [[nodiscard]] OpState& op_state() noexcept;
    [[nodiscard]] asio::io_context& io_context() noexcept;
    [[nodiscard]] const std::string& console_target() const noexcept;

    [[nodiscard]] HandleTracker& handle_tracker() noexcept;
    template <class T>
    [[nodiscard]] TrackedGlobal<T> track(v8::Local<T> value) {
        return TrackedGlobal<T>(handle_tracker(), isolate(), value);
    }

    // The isolate entered for one scope of the runtime. Between scopes the runtime keeps one entry of its
    // own on its thread, so entering again is cheap; it gives that entry up when another runtime's scope
    // starts outside every scope of this one, and when it goes.
    class IsolateEntry {
      public:
        explicit IsolateEntry(Impl& impl);
        ~IsolateEntry();
        IsolateEntry(const IsolateEntry&) = delete;
        IsolateEntry& operator=(const IsolateEntry&) = delete;

      private:
        Impl& impl_;
        // Entered by this scope itself, when the runtime could keep no entry.
        bool own_ = false;
    };

    // Host code that touches script values holds one of these: isolate, handle scope and main context.
    class Scope {
      public:
        explicit Scope(JsRuntime& runtime);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        [[nodiscard]] v8::Isolate* isolate() const noexcept { return isolate_; }
        [[nodiscard]] v8::Local<v8::Context> context() const noexcept { return context_; }
        // Said by a holder whose script code since the scope opened all ran in run_script or call_function
        // and ended in their checkpoint. Unless that code left the loop something to do (a timer or an async
        // op; errors, rejections and dynamic imports are seen anyway), the next poll then need not enter the
        // isolate: it only gives V8's own tasks their turn.
        void settled() noexcept;

      private:
        // What the loop holds when the scope opens, to tell whether its script code added to it.
        struct LoopMark {
            bool dirty;
            std::uint32_t next_timer_id;
            std::uint64_t next_async_id;
        };
        static LoopMark mark(const JsRuntime& runtime) noexcept;

        Impl& impl_;
        LoopMark mark_;
        v8::Isolate* isolate_;
        IsolateEntry entry_;
        v8::HandleScope handle_scope_;
        v8::Local<v8::Context> context_;
        v8::Context::Scope context_scope_;
    };

    // A script function that a run or call invokes first, with an undefined receiver and in the same host
    // call (one exception catcher, one microtask checkpoint): it prepares what the script sees, its globals
    // or its argument, in script, where that is far cheaper than through the API.
    struct Prelude {
        v8::Local<v8::Function> function;
        std::span<const v8::Local<v8::Value>> args;
    };

    // Classic scripts and calls, inside a Scope. The outermost of these calls ends with a microtask
    // checkpoint; errors that the checkpoint raises are reported by the next poll.
    ValueOrException evaluate_script(std::string_view name, std::string_view source);
    [[nodiscard]] std::expected<CompiledScript, JsException> compile_script(std::string_view source,
                                                                            std::string_view name = {});
    // A sloppy function of the given parameters and body, compiled without running anything.
    [[nodiscard]] std::expected<v8::Local<v8::Function>, JsException> compile_function(
        std::span<const std::string_view> params, std::string_view body, std::string_view name = {});
    ValueOrException run_script(const CompiledScript& script);
    // The prelude's result is ignored; when it throws, that is the run's exception and the script does
    // not run.
    ValueOrException run_script(const CompiledScript& script, const Prelude& prelude);
    ValueOrException call_function(v8::Local<v8::Function> function, v8::Local<v8::Value> receiver,
                                   std::span<const v8::Local<v8::Value>> args);
    // Calls `function` with an undefined receiver and the prelude's result as its only argument; when the
    // prelude throws, that is the call's exception and the function is not called.
    ValueOrException call_function(v8::Local<v8::Function> function, const Prelude& argument);

    // ES modules. Loading resolves, fetches (transpiling TypeScript and JSX) and instantiates the whole
    // graph; nothing runs until evaluate_module, which drives the event loop until the module's top-level
    // code, top-level awaits included, has finished.
    [[nodiscard]] base::Result<ModuleId> load_main_module(std::string_view specifier,
                                                          std::string_view source);
    [[nodiscard]] base::Result<ModuleId> load_module(std::string_view specifier);
    [[nodiscard]] std::expected<void, ModuleEvaluationError> evaluate_module(ModuleId id);
    // The module's namespace object, inside a Scope.
    [[nodiscard]] v8::Local<v8::Object> module_namespace(ModuleId id);

    // One non-waiting pass: promise jobs, finished imports and async ops, due timers, then the check for
    // unhandled rejections. Fails with the first uncaught error; the runtime stays usable.
    [[nodiscard]] base::Result<LoopStatus> poll_event_loop();
    // Polls, waiting on the io_context in between, until idle or an error.
    [[nodiscard]] base::Result<void> run_event_loop();

    // Whether a script reached the heap limit and was terminated. The heap was let grow a little past the
    // limit so that the script could unwind; the runtime should be dropped rather than used again.
    [[nodiscard]] bool out_of_memory() const noexcept;

    // The handle that ends this runtime's waits from another thread.
    [[nodiscard]] LoopStop loop_stop() const noexcept;

    // For a host loop that waits instead of polling while there is nothing to do: nothing when a poll would
    // find work now, else the earliest armed timer's due time (time_point::max() with no timer armed). An
    // async op in flight finishes later; watch_completions lets it wake the host loop.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> idle_until() const noexcept;
    // Until unwatch_completions, an async op that completes cancels the timer's pending wait; the
    // cancellation runs on the io_context. False, registering nothing, when one has completed already.
    // The timer must outlive the registration.
    bool watch_completions(asio::steady_timer& timer);
    void unwatch_completions() noexcept;

    // For an async op, inside its callback: the promise to return to the script and the handle that settles
    // it.
    [[nodiscard]] std::pair<v8::Local<v8::Promise>, AsyncOp> start_async_op();

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorle::script
