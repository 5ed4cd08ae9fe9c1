/*
 * Runs each session on an OS thread of its own, from registration to the final join. `spawn` makes
 * two channels, registers a handle with their senders and moves the rest into a `StartRecord` for
 * the new thread. There `serve` loops on one io_context: it builds a script engine, wraps it in a
 * `Runtime` and drives that until it ends or asks for a reload. On a reload the connection, both
 * receivers and the backlogs are moved out of the old `Runtime` and into the next. A
 * `SessionStop`, shared by the thread, the caller and the thread list, ends a session from
 * outside.
 */
#include "core/src/session/runtime/runtime_threads.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <deque>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"

namespace quorle::core {
namespace {

// What a session thread owns for its whole life.
struct StartRecord {
    jsx::PlyxJsxRoot widget_root;
    std::shared_ptr<map::Mapper> mapper;
    SharedText server;
    SharedText profile;
    // The senders are copied into each run and stay here, while the two receivers are moved into
    // the run's `Runtime` and moved back by `serve` on a reload.
    base::Sender<RuntimeAction> internal_tx;
    base::Receiver<RuntimeAction> external_rx;
    base::Receiver<RuntimeAction> internal_rx;
    base::Sender<RuntimeAction> external_tx;
    EventSender event_tx;
    SessionId session_id = 0;
    std::shared_ptr<SessionStop> stop;
    // Not owned. The registry must outlive the thread, whose last steps include unregistering
    // through this pointer.
    SessionRegistry* registry = nullptr;
};

// Runs the awaitable on the thread's io_context until it has finished; the connection task and the script
// runtime's work run alongside, and stay queued on the context afterwards.
template <class T>
std::optional<T> drive(asio::io_context& io, asio::awaitable<T> work) {
    // Stays empty when the work throws, so a caller can tell a failure from a value.
    std::optional<T> result;
    bool done = false;
    // Capturing the locals by reference holds because this function does not return before the
    // handler has set `done`. The handler runs inside `run_one` on this same thread, so the flag
    // needs no lock.
    asio::co_spawn(io, std::move(work), [&](const std::exception_ptr& failure, T value) {
        done = true;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                base::log::error(kRuntimeLogTarget, "Session task failed: {}", e.what());
            }
            return;
        }
        result = std::move(value);
    });
    while (!done) {
        // A return of 0 means that the context is stopped, for example because it ran out of work.
        // Until `restart` clears that state, every further `run_one` would return 0 at once and
        // the work could not go on.
        if (io.run_one() == 0) io.restart();
    }
    return result;
}

// Joins the messages of the error and its chain of causes, outermost first: "a" caused by "b"
// caused by "c" gives "a: b: c".
std::string one_line(const base::Error& error) {
    std::string text = error.message();
    for (const base::Error* cause = error.cause(); cause != nullptr; cause = cause->cause())
        text += ": " + cause->message();
    return text;
}

// The session cannot go on without its script engine: the window is told, below the unfinished loading line.
void report_start_failure(asio::io_context& io, StartRecord& start, const base::Error& error) {
    base::log::error(kRuntimeLogTarget, "Failed to start the session runtime: {}", error.full_description());
    auto line = std::make_shared<const StyledLine>(
        StyledLine::warn(fmt::format("Failed to start the session: {}", one_line(error))));
    // The first EnsureNewLine closes a line left open in the terminal, and the last one ends the
    // message's own line.
    auto updates = std::make_shared<const std::vector<BufferUpdate>>(std::vector<BufferUpdate>{
        BufferUpdate::EnsureNewLine{}, BufferUpdate::Append{std::move(line)}, BufferUpdate::EnsureNewLine{}});
    TaggedSessionEvent event{start.session_id, SessionEvent::UpdateBuffer{std::move(updates)}};
    // `tx` may be a reference because `drive` blocks until the coroutine is done, while the event
    // is moved into the coroutine's frame. The bool is there because `drive` needs a value type;
    // whether the window took the event is ignored.
    auto send = [](EventSender& tx, TaggedSessionEvent e) -> asio::awaitable<bool> {
        co_return (co_await tx.send(std::move(e))).has_value();
    };
    (void)drive(io, send(start.event_tx, std::move(event)));
}

// Copies from `start` and moves nothing out of it, as every reload builds another engine from the
// same record.
base::Result<ScriptEngineHandle> build_script_engine(StartRecord& start, asio::io_context& io,
                                                     const SharedLineOperations& pending_line_operations,
                                                     const LineCounter& line_number) {
    auto engine = ScriptEngine::create(ScriptEngineParams{
        .widget_root = start.widget_root,
        .mapper = start.mapper,
        .server_name = start.server,
        .profile_name = start.profile,
        .action_sender = start.internal_tx,
        .pending_operations = pending_line_operations,
        .line_counter = line_number,
        .async_runtime = io,
        .event_sender = start.event_tx,
        .session_id = start.session_id,
        .watch_runtime = [stop = start.stop](script::JsRuntime& runtime) -> std::shared_ptr<void> {
            stop->set_runtime(runtime.isolate(), runtime.loop_stop());
            // A shared_ptr made from a null pointer and a deleter still calls the deleter when its
            // last copy goes. Whoever holds it thus keeps the isolate known to the stop, and
            // dropping it makes the stop forget the isolate.
            return {nullptr, [stop](void*) { stop->set_runtime(nullptr); }};
        },
        .registry = start.registry,
    });
    if (!engine) return std::unexpected(std::move(engine.error()));
    return make_script_engine_handle(std::move(*engine));
}

// Moves both receivers out of `start` and copies the rest, so `serve` must put the receivers back
// before the next call. The trigger manager and hotkeys start anew with each run.
Runtime make_record(StartRecord& start, ScriptEngineHandle engine, std::optional<Connection> connection,
                    const SharedLineOperations& pending_line_operations, const LineCounter& line_number) {
    return Runtime{
        .script_engine = std::move(engine),
        .connection = std::move(connection),
        .trigger_manager = TriggerManager(start.internal_tx),
        .pending_output = {},
        .session_log = std::nullopt,
        .event_tx = start.event_tx,
        .server = start.server,
        .profile = start.profile,
        .external_rx = std::move(start.external_rx),
        .internal_rx = std::move(start.internal_rx),
        .external_tx = start.external_tx,
        .internal_tx = start.internal_tx,
        .pending_line_operations = pending_line_operations,
        .line_number = line_number,
        .hotkeys = {},
        .next_hotkey_id = 0,
        .mapper = start.mapper,
        .session_id = start.session_id,
        .stop = start.stop,
    };
}

// Every life of the session, from the first run to the last; returns when the session ends.
void serve(StartRecord& start, asio::io_context& io) {
    // Made once, outside the loop, so each run is given the same list and the line count is not
    // started over by a new record.
    const auto pending_line_operations = std::make_shared<std::vector<LineOperation>>();
    const auto line_number = std::make_shared<std::size_t>(0);
    std::optional<Connection> connection;
    // The window's loading line is open; after a reload the terminal ends as the last run left it.
    Runtime::TerminalLine terminal_line = Runtime::TerminalLine::Open;
    bool reloading = false;
    std::deque<RuntimeAction> internal_backlog;
    std::deque<RuntimeAction> held_lines;
    for (;;) {
        auto engine = build_script_engine(start, io, pending_line_operations, line_number);
        // A failure during a reload ends the session too; the kept connection is then destroyed as
        // this function returns.
        if (!engine) {
            report_start_failure(io, start, engine.error());
            return;
        }
        if (reloading) base::log::info(kRuntimeLogTarget, "Session runtime reloaded successfully");
        std::optional<Runtime> record;
        record.emplace(make_record(start, std::move(*engine), std::move(connection), pending_line_operations,
                                   line_number));
        record->hold_server_lines = reloading;
        record->internal_backlog = std::move(internal_backlog);
        record->held_lines = std::move(held_lines);
        record->terminal_line = terminal_line;
        // The line end that an open terminal line still needs is no line of a new log: the loading line is
        // not in it, and the last run's log ended its own open line when it closed.
        record->log_line_ended = terminal_line == Runtime::TerminalLine::Open;
        // Moving from an optional leaves it engaged with a moved-from connection, so it is emptied
        // explicitly, here and again after the move back.
        connection.reset();
        // Shown with the run's first output, as the program log alone would leave the player guessing.
        for (const std::string& warning : record->script_engine->take_startup_warnings())
            record->echo_warning_unflushed(warning);

        // A stop requested while the engine was being built skips the run altogether. `drive`
        // gives an empty result when the run threw, and `value_or(false)` turns that into the end
        // of the session instead of a reload.
        const bool reload = !start.stop->requested() && drive(io, record->run()).value_or(false);
        if (!reload) {
            base::log::info(kRuntimeLogTarget, "Dropping inner");
            record.reset();
            return;
        }
        base::log::info(kRuntimeLogTarget, "Reloading session runtime...");
        // Kept across the reload: the connection with its task, and both channels.
        connection = std::move(record->connection);
        record->connection.reset();
        internal_backlog = std::move(record->internal_backlog);
        held_lines = std::move(record->held_lines);
        terminal_line = record->terminal_line;
        // `make_record` takes the receivers from `start`, so they must be back there before the
        // loop comes round.
        start.external_rx = std::move(record->external_rx);
        start.internal_rx = std::move(record->internal_rx);
        // The old run is dropped before the next engine is built. A runtime watch released after
        // that would clear the new isolate from the stop.
        record.reset();
        reloading = true;
    }
}

void runtime_thread_main(StartRecord start) {
    {
        // Declared outside the try so that a context that cannot be made is logged on its own, and
        // inside the block so that it is destroyed before the session is unregistered.
        std::optional<asio::io_context> io;
        try {
            io.emplace(1);
        } catch (const std::exception& e) {
            base::log::error(kRuntimeLogTarget, "Failed to build the session's async runtime: {}", e.what());
        }
        if (io) {
            try {
                // An exception that left the thread's function would end the whole program through
                // std::terminate.
                serve(start, *io);
            } catch (const std::exception& e) {
                base::log::error(kRuntimeLogTarget, "Session thread failed: {}", e.what());
            }
        }
        // Tasks still on the context (a connection task winding down) go with it.
    }
    base::log::info(kRuntimeLogTarget, "Unregistering session");
    // Reached after a failed start as well as after a normal end, since the failures caught above
    // do not return early.
    start.registry->unregister(start.session_id);
    base::log::info(kRuntimeLogTarget, "Runtime thread shutting down");
}

}  // namespace

RuntimeThreads::RuntimeThreads(SessionRegistry& registry) : registry_(registry) {}

// Destroying a std::thread that is still joinable calls std::terminate, so the threads are joined
// before the list goes.
RuntimeThreads::~RuntimeThreads() { join_all(); }

base::Result<RuntimeThreads::Started> RuntimeThreads::spawn(SpawnParams params, const EventSender& event_tx) {
    auto [external_tx, external_rx] = base::make_channel<RuntimeAction>();
    auto [internal_tx, internal_rx] = base::make_channel<RuntimeAction>();
    auto stop = std::make_shared<SessionStop>();
    // Copies the texts and senders, and so has to come before `start` is filled, which moves from
    // the same variables.
    auto handle = std::make_shared<const SessionHandle>(SessionHandle{
        .server = params.server,
        .profile = params.profile,
        .caption = params.caption,
        .external_tx = external_tx,
        .internal_tx = internal_tx,
        .event_tx = event_tx,
        .session_id = params.session_id,
    });
    registry_.register_session(params.session_id, handle);

    StartRecord start{
        .widget_root = std::move(params.widget_root),
        .mapper = std::move(params.mapper),
        .server = std::move(params.server),
        .profile = std::move(params.profile),
        .internal_tx = std::move(internal_tx),
        .external_rx = std::move(external_rx),
        .internal_rx = std::move(internal_rx),
        .external_tx = std::move(external_tx),
        .event_tx = event_tx,
        .session_id = params.session_id,
        .stop = stop,
        .registry = &registry_,
    };
    std::thread thread;
    try {
        thread = std::thread(runtime_thread_main, std::move(start));
    } catch (const std::system_error& e) {
        // Takes back the registration, as no thread will run to do so. `session_id` is still good
        // here because it was copied into `start`, not moved.
        registry_.unregister(params.session_id);
        return base::fail("Failed to start the session thread", base::Error(e.what()));
    }
    const std::lock_guard lock(mutex_);
    // The list keeps its own copy of the stop, with which `join_all` can end the session even if
    // the caller has dropped the one returned.
    threads_.push_back({std::move(thread), stop});
    return Started{std::move(handle), std::move(stop)};
}

// Must not be called from a session thread, which would then try to join itself. A second call
// finds the list empty and returns at once.
void RuntimeThreads::join_all() {
    const std::lock_guard lock(mutex_);
    // Every session is asked before the first join, so they wind down side by side: three that
    // need 1, 2 and 3 seconds take about 3 in all, not 6.
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) it->stop->request();
    while (!threads_.empty()) {
        Entry entry = std::move(threads_.back());
        threads_.pop_back();
        if (entry.thread.joinable()) entry.thread.join();
    }
}

}  // namespace quorle::core
