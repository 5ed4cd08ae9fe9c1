#pragma once
// A session's script engine: its JavaScript/TypeScript runtime with the session, map and widget extensions,
// the session API script and the user's modules; the alias, trigger and hotkey scripts compiled once and kept
// by index, and the script callbacks that aliases and triggers call. Created anew at session start and at
// every reload.
//
// Used by the session thread only, and never from inside a running script.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/engine_cells.hpp"
#include "core/src/session/runtime/script_engine/matches_object.hpp"
#include "core/src/session/runtime/script_engine/ops/quorle_op_state.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/shared_text.hpp"
#include "core/src/session/styled_line.hpp"
#include "plyx_jsx/src/plyx_jsx_root.hpp"
#include "script_runtime/js_runtime.hpp"

namespace asio {
class io_context;
}

namespace quorle::map {
class Mapper;
}

namespace quorle::core {

class TriggerManager;

struct ScriptEngineParams {
    jsx::PlyxJsxRoot widget_root;
    // Null when the session has no map.
    std::shared_ptr<map::Mapper> mapper;
    // The name of the server's folder in the home directory.
    SharedText server_name;
    SharedText profile_name;
    // The session's internal action channel.
    base::Sender<RuntimeAction> action_sender;
    SharedLineOperations pending_operations;
    WeakLineCounter line_counter;
    // The session thread's io_context: the runtime's timers and async work run on it, and creation drives the
    // loading of the user modules on it to the end.
    asio::io_context& async_runtime;
    // Kept for the engine's lifetime only.
    std::optional<EventSender> event_sender;
    SessionId session_id = 0;
    // Called with the runtime as soon as it exists, before any user code runs; what it returns is held until
    // just before the runtime goes. Lets another thread terminate a script that never ends and wake a wait of
    // the runtime's event loop (through its isolate and its loop stop).
    std::function<std::shared_ptr<void>(script::JsRuntime&)> watch_runtime;
    // The program's table of live sessions, through which the session ops reach sessions by id; it outlives
    // the session thread. With none, scripts see no live session at all.
    const SessionRegistry* registry = nullptr;
};

// How a script or callback run ended when it did not fail.
struct ScriptOutcome {
    struct Completed {
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    // The thrown value through ToString, or "[unknown error]" when that conversion threw too.
    struct Exception {
        std::string text;
        friend bool operator==(const Exception&, const Exception&) = default;
    };

    std::variant<Completed, Exception> value;

    friend bool operator==(const ScriptOutcome&, const ScriptOutcome&) = default;
};

class ScriptEngine {
  public:
    // Fails when the home directory cannot be found, when the runtime cannot be made ("Failed to create JS
    // runtime") or when the session API script fails. Problems with the user's modules are only logged.
    [[nodiscard]] static base::Result<ScriptEngine> create(ScriptEngineParams params);

    ScriptEngine(ScriptEngine&& other) noexcept = default;
    ScriptEngine& operator=(ScriptEngine&& other) noexcept;
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    ~ScriptEngine();

    // What went wrong while the engine was made that the session's terminal shows (a user module that
    // failed), once.
    [[nodiscard]] std::vector<std::string> take_startup_warnings();

    // The line whose triggers run now; an empty reference clears it.
    void set_current_line(std::weak_ptr<const StyledLine> line = {});

    // Compiles without running; the index is the script's id. Nothing is added on a compile error.
    [[nodiscard]] base::Result<std::size_t> add_script(std::string_view source);

    void set_capture(bool captured);
    [[nodiscard]] bool capture();

    // Runs the compiled script with the global `matches` set from `matches`. A string completion value goes
    // through the aliases again at depth + 1, unless the script's last statement is an assignment. Fails only
    // for an unknown index or when that hand-over fails. `source` says what the commands of the run inherit
    // from the input that fired it.
    [[nodiscard]] base::Result<ScriptOutcome> run_script(TriggerManager& triggers, std::size_t index,
                                                         const Matches& matches, std::uint32_t depth,
                                                         OpRunSource source = {});
    // The same for a callback, which gets the matches object as its only argument.
    [[nodiscard]] base::Result<ScriptOutcome> call_function(TriggerManager& triggers, std::size_t index,
                                                            const Matches& matches, std::uint32_t depth,
                                                            OpRunSource source = {});

    // One non-waiting pass of the runtime's event loop. A script that runs out of memory, here or in a run,
    // is stopped: the session is told and a reload is asked for, and until then nothing runs.
    [[nodiscard]] base::Result<script::LoopStatus> poll_event_loop();

    [[nodiscard]] script::JsRuntime& js_runtime() noexcept { return *js_runtime_; }

  private:
    ScriptEngine() = default;

    // What a run gives once the runtime ran out of memory: nothing runs any more.
    static ScriptOutcome stopped_outcome();
    // Once per engine: tells the player and asks the session for a reload.
    void report_out_of_memory();

    // Ends the engine in the order its handles need: the runtime first, then what it shared.
    void release() noexcept;
    // The start of a run, noted only while its record would be written.
    using RunStart = std::optional<std::chrono::steady_clock::time_point>;
    base::Result<ScriptOutcome> finish_run(TriggerManager& triggers,
                                           const script::JsRuntime::ValueOrException& result,
                                           const Matches& matches, std::uint32_t depth, OpRunSource source,
                                           RunStart start, bool send_string);

    std::unique_ptr<script::JsRuntime> js_runtime_;
    std::vector<script::CompiledScript> scripts_;
    MatchesObjects matches_objects_;
    // The matches builder that each script and callback used last, by index.
    std::vector<std::size_t> script_shapes_;
    std::vector<std::size_t> callback_shapes_;
    // Per script: whether a string completion value is sent, which it is not when the script ends in an
    // assignment.
    std::vector<bool> script_sends_;
    std::vector<std::string> startup_warnings_;
    // Set once the running out of memory was told (or, while the engine was made, needs no reload).
    bool memory_reported_ = false;
    std::optional<EventSender> event_sender_;
    SharedText server_name_;
    SharedText profile_name_;
    SharedLineOperations pending_operations_;
    std::shared_ptr<map::Mapper> mapper_;
    std::optional<base::Sender<RuntimeAction>> action_sender_;
    SessionId session_id_ = 0;
    SharedCurrentLine current_line_;
    SharedJsCallbacks callbacks_;
    std::shared_ptr<void> runtime_watch_;
};

// The engine on the heap, as the session's runtime record holds it.
[[nodiscard]] ScriptEngineHandle make_script_engine_handle(ScriptEngine engine);

}  // namespace quorle::core
