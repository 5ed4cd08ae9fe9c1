#pragma once
// The inside of JsRuntime, shared by its source files (runtime, event loop, modules, web APIs).

#include <v8.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script_runtime/js_runtime.hpp"
#include "script_runtime/web_storage.hpp"

namespace quorle::script {

using Clock = std::chrono::steady_clock;

// Completed async ops, handed from any thread to the runtime's thread.
struct AsyncOpQueue {
    explicit AsyncOpQueue(asio::io_context& context) : io(context) {}
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, AsyncOp::Settle>> completed;
    std::atomic<bool> has_completed{false};
    std::atomic<bool> stop_requested{false};
    bool closed = false;
    // The host loop's timer while it waits for a completion; set and cancelled on the io_context's thread.
    asio::steady_timer* wake_timer = nullptr;
    asio::io_context& io;
};

struct TimerEntry {
    v8::Global<v8::Function> callback;
    std::vector<v8::Global<v8::Value>> args;
    std::chrono::milliseconds interval{0};
    bool repeat = false;
    std::uint64_t seq = 0;
};

struct TimerSlot {
    Clock::time_point deadline;
    std::uint64_t seq;
    std::uint32_t id;
    friend bool operator>(const TimerSlot& a, const TimerSlot& b) {
        return a.deadline != b.deadline ? a.deadline > b.deadline : a.seq > b.seq;
    }
};

struct ModuleRecord {
    std::string url;
    v8::Global<v8::Module> module;
    int hash = 0;
    bool main = false;
    // The URL each import specifier resolved to while loading, so that instantiation links what was loaded.
    std::unordered_map<std::string, std::string> imports;
};

struct DynamicImport {
    v8::Global<v8::Promise::Resolver> resolver;
    std::string specifier;
    std::string referrer;
};

struct Rejection {
    v8::Global<v8::Promise> promise;
    v8::Global<v8::Value> reason;
};

struct JsRuntime::Impl {
    Impl(JsRuntime& owner, asio::io_context& io, RuntimeOptions& options);
    ~Impl();

    [[nodiscard]] static Impl& of(v8::Isolate* isolate) noexcept { return *JsRuntime::from(isolate).impl_; }

    base::Result<void> initialize(std::vector<Extension>& extensions);
    void install_ops(v8::Local<v8::Context> context, const std::vector<Extension>& extensions);
    void install_web_apis(v8::Local<v8::Context> context);
    void install_local_storage(v8::Local<v8::Context> context, std::filesystem::path folder);

    // Host calls into script code: the outermost one ends with a microtask checkpoint.
    class HostCall {
      public:
        explicit HostCall(Impl& impl) : impl_(impl) {
            ++impl_.host_depth;
            impl_.dirty = true;
        }
        ~HostCall() {
            if (--impl_.host_depth == 0) impl_.isolate->PerformMicrotaskCheckpoint();
        }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

      private:
        Impl& impl_;
    };

    // Event loop.
    [[nodiscard]] bool has_ready_work() const noexcept;
    [[nodiscard]] LoopStatus status() const noexcept;
    base::Result<LoopStatus> poll_full();
    void run_due_timers(v8::Local<v8::Context> context);
    void settle_completed_ops(v8::Local<v8::Context> context);
    void pump_platform_tasks();
    // V8's own tasks, outside any context: true when one ran.
    bool pump_tasks_alone();
    void arm_wake_timer();
    [[nodiscard]] bool timer_live(const TimerSlot& slot) const;
    std::uint32_t add_timer(v8::Local<v8::Function> callback, std::vector<v8::Global<v8::Value>> args,
                            std::chrono::milliseconds delay, bool repeat);
    void clear_timer(std::uint32_t id);
    // Blocks until there is work; fails at once, and on waking, once the loop stop was requested.
    base::Result<void> wait_for_work();
    [[nodiscard]] bool stop_requested() const noexcept {
        return async_queue->stop_requested.load(std::memory_order_acquire);
    }
    void checkpoint();

    // Modules.
    base::Result<std::size_t> prepare_module(const std::string& url, const std::string* given_source);
    // The script exception (a SyntaxError, say) behind the last failed prepare_module, if one was behind it:
    // a dynamic import rejects with that exception itself.
    v8::Global<v8::Value> module_exception;
    base::Result<std::size_t> load_module_tree(const std::string& url, const std::string* given_source,
                                               std::string_view referrer, std::vector<std::size_t>& added);
    base::Result<std::string> fetch_module_source(const std::string& url, std::string_view referrer);
    // The URL that an import names: a bare specifier as a package in package_dir's node_modules folder.
    [[nodiscard]] base::Result<std::string> resolve_import(std::string_view specifier,
                                                           std::string_view referrer) const;
    void forget_modules(const std::vector<std::size_t>& added);
    [[nodiscard]] const ModuleRecord* record_of(v8::Local<v8::Module> module) const;
    void run_dynamic_imports(v8::Local<v8::Context> context);

    // V8 callbacks.
    static v8::MaybeLocal<v8::Module> resolve_module(v8::Local<v8::Context> context,
                                                     v8::Local<v8::String> specifier,
                                                     v8::Local<v8::FixedArray> import_assertions,
                                                     v8::Local<v8::Module> referrer);
    static v8::MaybeLocal<v8::Promise> import_dynamically(v8::Local<v8::Context> context,
                                                          v8::Local<v8::Data> host_defined_options,
                                                          v8::Local<v8::Value> resource_name,
                                                          v8::Local<v8::String> specifier,
                                                          v8::Local<v8::FixedArray> import_assertions);
    static void init_import_meta(v8::Local<v8::Context> context, v8::Local<v8::Module> module,
                                 v8::Local<v8::Object> meta);
    static void on_promise_reject(v8::PromiseRejectMessage message);
    static void on_message(v8::Local<v8::Message> message, v8::Local<v8::Value> error);
    static std::size_t near_heap_limit(void* data, std::size_t current_limit, std::size_t initial_limit);

    JsRuntime& owner;
    asio::io_context& io;
    std::string console_target;
    std::vector<std::string> allowed_schemes;
    Transpiler* transpiler;
    std::filesystem::path web_storage_dir;
    std::filesystem::path package_dir;
    std::size_t heap_limit = 0;
    bool out_of_memory = false;
    std::unique_ptr<WebStorage> web_storage;
    Clock::time_point time_origin = Clock::now();

    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
    v8::Isolate* isolate = nullptr;
    v8::Global<v8::Context> context;
    OpState op_state;
    HandleTracker handles;
    // The isolate's entry that the runtime keeps on its thread between scopes (see JsRuntime::IsolateEntry).
    void keep_entry() noexcept;
    void drop_entry() noexcept;
    bool keeps_entry = false;
    // The runtime's scopes and entered contexts now open.
    int open_scopes = 0;
    int host_depth = 0;
    bool dirty = false;
    // A settled script run since the last full poll: V8's own tasks get a turn at the next poll.
    bool tasks_due = false;
    std::uint32_t quiet_polls = 0;

    std::unordered_map<std::uint32_t, TimerEntry> timers;
    std::priority_queue<TimerSlot, std::vector<TimerSlot>, std::greater<>> timer_heap;
    std::uint32_t next_timer_id = 1;
    std::uint64_t next_timer_seq = 1;
    asio::steady_timer wake_timer;
    std::optional<Clock::time_point> wake_at;

    std::shared_ptr<AsyncOpQueue> async_queue;
    std::unordered_map<std::uint64_t, v8::Global<v8::Promise::Resolver>> async_ops;
    std::uint64_t next_async_id = 1;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_guard;

    std::deque<base::Error> errors;
    std::vector<Rejection> rejections;

    std::vector<ModuleRecord> modules;
    std::unordered_map<std::string, std::size_t> modules_by_url;
    std::unordered_multimap<int, std::size_t> modules_by_hash;
    std::unordered_map<std::string, std::string> builtin_sources;
    std::deque<DynamicImport> dynamic_imports;
};

// Enters the isolate and its main context for the runtime's own work, without marking the loop dirty.
class EnteredContext {
  public:
    EnteredContext(v8::Isolate* isolate, const v8::Global<v8::Context>& context)
        : entry_(JsRuntime::Impl::of(isolate)),
          handle_scope_(isolate),
          context_(context.Get(isolate)),
          context_scope_(context_) {}
    [[nodiscard]] v8::Local<v8::Context> context() const noexcept { return context_; }

  private:
    JsRuntime::IsolateEntry entry_;
    v8::HandleScope handle_scope_;
    v8::Local<v8::Context> context_;
    v8::Context::Scope context_scope_;
};

}  // namespace quorle::script
