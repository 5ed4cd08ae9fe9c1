#pragma once
// The state of one life of a session: what the session loop, the action handler and the session output share
// on the session thread. The thread body builds it at the start and again after every reload, carrying the
// connection, both receivers, the line counter and the queued line operations over. Used by the session
// thread only.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_channel.hpp"
#include "base/channel.hpp"
#include "base/error.hpp"
#include "core/src/session/connection/connection.hpp"
#include "core/src/session/runtime/action_result.hpp"
#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/runtime/session_log.hpp"
#include "core/src/session/runtime/trigger/trigger_entry.hpp"
#include "core/src/session/runtime/trigger/trigger_manager.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/shared_text.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::map {
class Mapper;
}  // namespace quorle::map

namespace quorle::core {

inline constexpr std::string_view kRuntimeLogTarget = "quorle_core::session::runtime";

class ScriptEngine;
class SessionStop;

// The record owns its engine; the deleter comes with the engine, so the record builds without its definition.
using ScriptEngineHandle = std::unique_ptr<ScriptEngine, void (*)(ScriptEngine*)>;

// The line operations that scripts queue for the current line; shared with the script engine.
using SharedLineOperations = std::shared_ptr<std::vector<LineOperation>>;
// The number of the terminal's current line; shared with the script engine, which holds it weakly.
using LineCounter = std::shared_ptr<std::size_t>;
// Into the window's session stream, which holds at most kSessionStreamCapacity events.
using EventSender = base::BoundedSender<TaggedSessionEvent>;
inline constexpr std::size_t kSessionStreamCapacity = 1024;

// Nothing was pending, or the buffer update for the caller to deliver through `event_tx`.
using FlushResult = base::Result<std::optional<TaggedSessionEvent>>;

enum class LocalEcho { On, Off };

struct Runtime {
    ScriptEngineHandle script_engine{nullptr, nullptr};
    std::optional<Connection> connection;
    TriggerManager trigger_manager;
    std::vector<BufferUpdate> pending_output;
    std::optional<SessionLog> session_log;
    EventSender event_tx;
    SharedText server;
    SharedText profile;
    base::Receiver<RuntimeAction> external_rx;
    base::Receiver<RuntimeAction> internal_rx;
    base::Sender<RuntimeAction> external_tx;
    base::Sender<RuntimeAction> internal_tx;
    SharedLineOperations pending_line_operations;
    LineCounter line_number;
    // A hotkey whose script did not compile has no action.
    std::map<HotkeyId, std::optional<TriggerAction>> hotkeys;
    HotkeyId next_hotkey_id = 0;
    std::shared_ptr<map::Mapper> mapper;
    SessionId session_id = 0;
    // Set by the session thread for the runs after a reload: server lines wait until the window's automations
    // are in again (`RuntimeAction::AutomationsLoaded`) or a short while has passed.
    bool hold_server_lines = false;
    // What the session sent itself outside any follow-up list (a script timer, the triggers of a line taken
    // from outside), not yet handled; each entry is worked, with all it leads to, before the next and before
    // outside input. A reload hands it to the next run.
    std::deque<RuntimeAction> internal_backlog;
    // The server's lines held back after a reload, in order; a further reload hands them on.
    std::deque<RuntimeAction> held_lines;
    // Set by the session thread; null (never stopped) in records that tests build.
    std::shared_ptr<SessionStop> stop;

    // The read budget holds of the server lines in `pending_output`; the next flush hands them on.
    std::vector<std::shared_ptr<const void>> pending_holds;

    // What the terminal's last line is, as far as the output shows: open after the window's loading line,
    // kept across a reload; unknown in a record built without a session thread until it ends a line.
    enum class TerminalLine : std::uint8_t { Unknown, Ended, Open };
    TerminalLine terminal_line = TerminalLine::Unknown;
    // Set for a run whose terminal line was left open by the run before: that run's log ended the line when
    // it closed, so the line end that the terminal still needs is not this log's first line.
    bool log_line_ended = false;
    // The server text the open terminal line holds, as shown, when server text began that line and nothing
    // else has been added to it; a complete line that ends it is processed joined to it.
    SharedStyledLine open_server_line;
    // The whole line of a join being processed, and the part of it that was shown already. Output that
    // comes before the whole line is finished (its triggers' own) takes the shown part off the terminal
    // first, so that it stands before the whole line as it does before every other line.
    struct Join {
        SharedStyledLine whole;
        SharedStyledLine shown;
        bool taken_off = false;
    };
    std::optional<Join> pending_join;
    // Set by the loop for each action it hands to the handler: whether it took it from the external channel,
    // which it reads only while the internal one is empty and no follow-ups are stacked. A received line
    // that no trigger fires on is then ended in its own handling, since its end would be the next action.
    bool from_external = false;
    // The text of one flush for the session log, gathered for a single write; kept for its room.
    std::string log_text;

    // One life of the session: opens the session log, loads the map, reports readiness, then serves the
    // actions until a reload or shutdown is asked for, a stop is requested or an error can no longer be
    // shown. True when a reload was asked for. Runs inside the session thread's io_context.
    [[nodiscard]] asio::awaitable<bool> run();

    // Carries out one action and tells the loop what next. Suspends only while it delivers to the window.
    [[nodiscard]] asio::awaitable<base::Result<ActionResult>> handle_action(RuntimeAction action);
    // The same for an action that never waits; nothing (and the action untouched) for one that may.
    [[nodiscard]] std::optional<base::Result<ActionResult>> handle_action_now(RuntimeAction& action);

    // Hands the event to the window's stream, waiting while it is full; fails once the stream is gone.
    [[nodiscard]] asio::awaitable<base::Result<void>> deliver(SessionEvent event);
    // The buffer update of a flush, when there is one; a failed flush fails the same way.
    [[nodiscard]] asio::awaitable<base::Result<void>> deliver_flushed(FlushResult flushed);

    // A complete server line as the triggers see it: joined to the server text that the terminal line it
    // ends shows already, unless other output started a new line in between.
    [[nodiscard]] SharedStyledLine complete_line(SharedStyledLine rest);

    // The end of a server line's processing: the current line is cleared, the queued line operations are
    // applied and what is kept goes to the pending output, a complete line ended, a partial one not. A
    // joined line takes the place of the terminal line it ends.
    void finish_line(SharedStyledLine line, bool partial);

    // One `ProcessCommand` per piece of the text cut at every ";" and line feed, empty pieces kept.
    [[nodiscard]] static std::vector<RuntimeAction> split_commands(std::string_view text,
                                                                   bool local_echo = true,
                                                                   bool from_server = false);
    // The pieces of the text cut at every line feed, empty pieces kept; a carriage return right before a line
    // feed goes with it, any other stays in place.
    [[nodiscard]] static std::vector<std::string_view> split_lines(std::string_view text);

    // The current line after the queued line operations, which are all taken; null when one gagged it.
    [[nodiscard]] SharedStyledLine apply_pending_line_operations(SharedStyledLine line);

    // Each piece of the text between line feeds becomes a terminal line of its own, never continuing an
    // unfinished pending line; then the output is flushed.
    [[nodiscard]] FlushResult echo(std::string_view text);
    [[nodiscard]] FlushResult echo_warning(std::string_view text);
    // The same without the flush.
    void echo_unflushed(std::string_view text);
    void echo_warning_unflushed(std::string_view text);

    // Queues the text and CR LF for the game server, shows it as the command's local echo unless `echo` is
    // Off, and flushes. A failed write is shown as a warning after the echo.
    [[nodiscard]] FlushResult send_line(std::string_view text, LocalEcho echo = LocalEcho::On);

    // Writes the pending output to the session log and hands it over as one buffer update. A session log
    // that cannot be written is closed with a warning line, and the output goes on without it.
    [[nodiscard]] FlushResult flush_output();

    // Opens a new session log file named after the profile and the local time (now), replacing the open
    // one.
    [[nodiscard]] base::Result<void> open_session_log();
    [[nodiscard]] base::Result<void> open_session_log(std::chrono::system_clock::time_point now);

  private:
    void push_lines(std::string_view text, SharedStyledLine (*make)(std::string_view));
    void push_append(SharedStyledLine line);
    void end_line();
    void take_off_joined_line();

    asio::awaitable<void> load_maps();
    // `overflow` counts the turns' surplus idle polls over the whole run.
    void event_loop_turn(std::int32_t& overflow);
};

// "{profile}-%Y-%m-%d_%H-%M-%S{suffix}.log" with `now` in local time; the suffix is empty for attempt 0,
// else "-{attempt}".
[[nodiscard]] std::string session_log_file_name(std::string_view profile,
                                                std::chrono::system_clock::time_point now, unsigned attempt);

}  // namespace quorle::core
