// The session loop: one life of a session, from the session log and the map load to the last action.

#include <fmt/format.h>

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/session/session_stop.hpp"
#include "map/src/mapper/mapper.hpp"

namespace quorle::core {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxFollowUpLists = 100;
constexpr std::uint64_t kIdlePollsPerTurn = 32;
constexpr std::int32_t kMaxOverflowPolls = 1000;
// How long server lines wait after a reload for the window's automations.
constexpr Clock::duration kAutomationsWait = std::chrono::seconds(2);

// The loop's interval timer: due at once, then every period; a tick taken more than 5 ms late is not made up,
// the next one is due a period after it was taken. A tick only turns the script event loop, so while that
// has nothing to do the tick rests until the event loop's next timer and is due at once when work appears.
class Tick {
  public:
    static constexpr Clock::duration kPeriod = std::chrono::microseconds(100);
    static constexpr Clock::duration kLate = std::chrono::milliseconds(5);

    [[nodiscard]] bool is_due(Clock::time_point now) const noexcept { return now >= due_; }
    [[nodiscard]] Clock::time_point due() const noexcept { return due_; }
    [[nodiscard]] bool resting() const noexcept { return resting_; }
    void take(Clock::time_point now) noexcept {
        due_ = now - due_ > kLate ? now + kPeriod : due_ + kPeriod;
        resting_ = false;
    }
    // `until`: when the event loop has work again without outside help; nothing: it has work now.
    void rest(std::optional<Clock::time_point> until, Clock::time_point now) noexcept {
        if (until) {
            due_ = std::max(*until, now);
            resting_ = true;
        } else if (resting_) {
            due_ = now;
            resting_ = false;
        }
    }

  private:
    Clock::time_point due_ = Clock::now();
    bool resting_ = false;
};

// While the tick rests, an async op of the script runtime that completes ends the wait as a due tick would.
class CompletionWatch {
  public:
    CompletionWatch(script::JsRuntime* runtime, asio::steady_timer& timer)
        : runtime_(runtime != nullptr && runtime->watch_completions(timer) ? runtime : nullptr),
          armed_(runtime == nullptr || runtime_ != nullptr) {}
    CompletionWatch(const CompletionWatch&) = delete;
    CompletionWatch& operator=(const CompletionWatch&) = delete;
    ~CompletionWatch() {
        if (runtime_ != nullptr) runtime_->unwatch_completions();
    }
    // False when an op has completed already: turn the event loop instead of waiting.
    [[nodiscard]] bool armed() const noexcept { return armed_; }

  private:
    script::JsRuntime* runtime_;
    bool armed_;
};

// One level of the follow-up stack: the list an action returned, worked from its front, and what the session
// sent itself on the internal channel while this level's actions were handled, which goes first. So a
// command's alias actions come before the command's next sibling, and what one script sends keeps the
// order in which it was sent.
struct FollowUps {
    std::vector<RuntimeAction> actions;
    std::size_t next = 0;
    // A vector, not a deque: most levels never get any, and an empty deque allocates.
    std::vector<RuntimeAction> queued;
    std::size_t next_queued = 0;
};

// What one command typed or sent at the top level expands into, all levels together.
struct TreeBudget {
    std::size_t commands = 0;
    std::size_t bytes = 0;
};
constexpr std::size_t kMaxCommandsPerTree = 10'000;
constexpr std::size_t kMaxBytesPerTree = std::size_t{1} << 20;

// The text of an action that sends to the server (after the aliases), counted against its tree's budget.
std::optional<std::string_view> sent_text(const RuntimeAction& action) {
    if (const auto* line = std::get_if<RuntimeAction::OutgoingLine>(&action.value)) return *line->line;
    if (const auto* raw = std::get_if<RuntimeAction::SendRaw>(&action.value)) return *raw->text;
    return std::nullopt;
}

// What the connection sends: held back after a reload until the window's automations are in.
bool is_server_output(const RuntimeAction& action) {
    return std::holds_alternative<RuntimeAction::IncomingLine>(action.value) ||
           std::holds_alternative<RuntimeAction::IncomingPartialLine>(action.value) ||
           std::holds_alternative<RuntimeAction::FlushOutput>(action.value) ||
           std::holds_alternative<RuntimeAction::Connected>(action.value) ||
           std::holds_alternative<RuntimeAction::Disconnected>(action.value);
}

// The tick timer's wait doubles as the wait for both channels: an action arriving cancels it. A closed
// channel would end every wait at once, so it is watched no more.
class ChannelWatch {
  public:
    ChannelWatch(base::Receiver<RuntimeAction>& internal, bool internal_closed,
                 base::Receiver<RuntimeAction>& external, bool external_closed, asio::steady_timer& timer)
        : internal_(internal), external_(external) {
        internal_watched_ = !internal_closed && internal_.watch(timer);
        if (!internal_closed && !internal_watched_) return;
        external_watched_ = !external_closed && external_.watch(timer);
        armed_ = external_closed || external_watched_;
    }
    ChannelWatch(const ChannelWatch&) = delete;
    ChannelWatch& operator=(const ChannelWatch&) = delete;
    ~ChannelWatch() {
        if (internal_watched_) internal_.unwatch();
        if (external_watched_) external_.unwatch();
    }
    // False when an action is there already: take it instead of waiting.
    [[nodiscard]] bool armed() const noexcept { return armed_; }

  private:
    base::Receiver<RuntimeAction>& internal_;
    base::Receiver<RuntimeAction>& external_;
    bool internal_watched_ = false;
    bool external_watched_ = false;
    bool armed_ = false;
};

// The error and its causes on one line, for a terminal line.
std::string one_line(const base::Error& error) {
    std::string text = error.message();
    for (const base::Error* cause = error.cause(); cause != nullptr; cause = cause->cause())
        text += ": " + cause->message();
    return text;
}

}  // namespace

asio::awaitable<void> Runtime::load_maps() {
    for (const map::MapNotice& notice : mapper->take_start_notices()) {
        if (notice.warning) {
            echo_warning_unflushed(notice.text);
        } else {
            echo_unflushed(notice.text);
        }
    }
    // The write-behind's notices reach this session from the worker through its own action channel; the
    // session's id keeps one listener across reloads.
    mapper->listen(session_id, [tx = internal_tx.downgrade()](const map::MapNotice& notice) {
        auto sender = tx.upgrade();
        if (!sender) return false;
        return sender->send(RuntimeAction::Echo{make_shared_text(notice.text), notice.warning}).has_value();
    });
    echo_unflushed("Loading maps...");
    auto loaded = co_await mapper->load_all_areas();
    if (!loaded) {
        echo_warning_unflushed(fmt::format("Failed to load all maps: {}", loaded.error().debug_string()));
    } else {
        // An area left out must be said: a script's find-or-create would otherwise make a second of its name.
        for (const map::AreaLoadFailure& failure : *loaded) {
            const std::string text =
                fmt::format("Failed to load map area {}: {}", failure.area_id, failure.error.message());
            base::log::warn(kRuntimeLogTarget, "{}", text);
            echo_warning_unflushed(text);
        }
    }
    const auto atlas = mapper->atlas();
    for (const auto& [id, area] : atlas->areas())
        echo_unflushed(fmt::format("Loaded map area: {} ({})", area->name, id));
}

void Runtime::event_loop_turn(std::int32_t& overflow) {
    if (!script_engine) return;
    // Once the run's first turn has written its warning, a turn of an event loop that has nothing to do now
    // ends after one poll: the 31 more of an idle turn would find nothing either, and cost a busy session as
    // much as the rest of a line's work.
    const bool quiet = overflow >= kMaxOverflowPolls && script_engine->js_runtime().idle_until().has_value();
    std::uint64_t polls = 0;
    for (;;) {
        auto polled = script_engine->poll_event_loop();
        if (!polled) {
            const std::string text = polled.error().full_description();
            base::log::warn(kRuntimeLogTarget, "Error in script engine event loop: {}", text);
            echo_warning_unflushed(text);
            return;
        }
        if (*polled == script::LoopStatus::Pending || quiet) return;
        if (++polls < kIdlePollsPerTurn) continue;
        if (overflow >= kMaxOverflowPolls) return;
        // Once per run: a thousand identical records at every start would bury the program log.
        if (overflow == 0)
            base::log::warn(kRuntimeLogTarget, "Script runtime event loop reached max iterations, deferring");
        ++overflow;
    }
}

asio::awaitable<bool> Runtime::run() {
    const auto executor = co_await asio::this_coro::executor;
    Tick tick;
    asio::steady_timer tick_timer(executor);
    std::vector<FollowUps> follow_ups;
    // The stack holds one command's tree at a time: the budget is that tree's.
    TreeBudget tree;
    std::optional<Clock::time_point> hold_until;
    // A stop request ends a resting tick's wait, so that the loop sees it at once.
    auto [stop_wake_tx, stop_wake_rx] = base::make_channel<std::monostate>();
    if (stop) stop->on_request([wake = std::move(stop_wake_tx)] { (void)wake.send(std::monostate{}); });

    // Echo a text, flush and deliver; false when any of it fails.
    const auto echo_delivered = [this](std::string_view text) -> asio::awaitable<bool> {
        FlushResult flushed = echo(text);
        if (!flushed || !*flushed) co_return false;
        co_return (co_await deliver_flushed(std::move(flushed))).has_value();
    };
    const auto closing = [this] {
        base::log::info(kRuntimeLogTarget, "Session [{}, {} - {}] Closing", session_id, *server, *profile);
    };
    const auto take_internal = [this](auto& into) {
        while (auto sent = internal_rx.try_receive()) into.push_back(std::move(*sent));
    };

    if (auto opened = open_session_log(); !opened) {
        // The session runs on without its log; the terminal says so once.
        base::log::warn(kRuntimeLogTarget, "Could not open the session log: {}",
                        opened.error().full_description());
        echo_warning_unflushed(fmt::format("Could not open the session log: {}", one_line(opened.error())));
    }
    base::log::info(kRuntimeLogTarget, "Session [{}, {} - {}] Started", session_id, *server, *profile);
    if (mapper) co_await load_maps();
    SessionEvent ready_event = SessionEvent::RuntimeReady{external_tx};
    if (auto ready = co_await deliver(std::move(ready_event)); !ready)
        base::log::error(kRuntimeLogTarget, "Failed to send runtime ready event: {}",
                         ready.error().message());

    base::log::info(kRuntimeLogTarget, "Starting session event loop");
    if (hold_server_lines) hold_until = Clock::now() + kAutomationsWait;
    std::int32_t overflow = 0;
    bool internal_closed = false;
    bool external_closed = false;
    for (;;) {
        if (stop && stop->requested()) {
            closing();
            co_return false;
        }
        event_loop_turn(overflow);
        // A script timer's or promise's sends: each one a command of its own, after what is stacked.
        take_internal(internal_backlog);
        if (hold_until && Clock::now() >= *hold_until) hold_until.reset();

        std::optional<RuntimeAction> action;
        from_external = false;
        // Where the action came from: 0 for the top level, else the follow-up list of that depth.
        const std::size_t level = follow_ups.size();
        if (!follow_ups.empty()) {
            FollowUps& top = follow_ups.back();
            if (top.next_queued < top.queued.size()) {
                action.emplace(std::move(top.queued[top.next_queued++]));
            } else if (top.next < top.actions.size()) {
                action.emplace(std::move(top.actions[top.next++]));
            } else {
                follow_ups.pop_back();
                continue;
            }
        } else if (!internal_backlog.empty()) {
            action.emplace(std::move(internal_backlog.front()));
            internal_backlog.pop_front();
        } else if (!hold_until && !held_lines.empty()) {
            action.emplace(std::move(held_lines.front()));
            held_lines.pop_front();
            from_external = true;
        } else {
            // The three sources in their fixed order: the tick, the internal channel, the external channel.
            // What is ready now is taken without waiting; only when nothing is do they race, and the wait
            // takes nothing itself, so the race loses no action. A wait that ends looks at them again, so
            // each tick turns the event loop once.
            script::JsRuntime* scripts = script_engine ? &script_engine->js_runtime() : nullptr;
            // The internal channel was emptied right after the event-loop turn: nothing since can have sent.
            bool internal_empty = true;
            while (!action && !(stop && stop->requested())) {
                const auto now = Clock::now();
                if (hold_until && now >= *hold_until) {
                    hold_until.reset();
                    if (!held_lines.empty()) break;
                }
                tick.rest(scripts != nullptr ? scripts->idle_until() : Clock::time_point::max(), now);
                if (tick.is_due(now)) {
                    tick.take(now);
                    break;
                }
                if (!internal_closed && !std::exchange(internal_empty, false)) {
                    auto internal = internal_rx.try_receive();
                    if (internal) {
                        action.emplace(std::move(*internal));
                    } else {
                        internal_closed = internal.error() == base::TryReceiveError::Closed;
                    }
                }
                while (!action && !external_closed) {
                    auto external = external_rx.try_receive();
                    if (!external) {
                        external_closed = external.error() == base::TryReceiveError::Closed;
                        break;
                    }
                    if (hold_until && is_server_output(*external)) {
                        held_lines.push_back(std::move(*external));
                        continue;
                    }
                    action.emplace(std::move(*external));
                    from_external = true;
                }
                if (action) break;
                tick_timer.expires_at(hold_until ? std::min(tick.due(), *hold_until) : tick.due());
                const ChannelWatch watch(internal_rx, internal_closed, external_rx, external_closed,
                                         tick_timer);
                if (!watch.armed()) continue;
                if (!tick.resting()) {
                    std::error_code ignored;
                    co_await tick_timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
                    continue;
                }
                const CompletionWatch completions(scripts, tick_timer);
                const bool stop_watched = stop_wake_rx.watch(tick_timer);
                if (completions.armed() && stop_watched) {
                    std::error_code ignored;
                    co_await tick_timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
                }
                if (stop_watched) stop_wake_rx.unwatch();
                // A completed op makes the event loop busy: the tick is due at the next look.
            }
            if (!action) continue;
        }

        // The whole tree of one command is cut at once, with one line for it: a command whose expansion
        // grows without end must neither flood the server nor keep the session from its next command.
        const auto cut_tree = [&](std::string_view shown) -> asio::awaitable<void> {
            follow_ups.clear();
            (void)co_await echo_delivered(shown);
        };
        if (level > 0) {
            if (const auto text = sent_text(*action)) {
                tree.bytes += text->size();
                if (++tree.commands > kMaxCommandsPerTree || tree.bytes > kMaxBytesPerTree) {
                    base::log::warn(kRuntimeLogTarget,
                                    "Command expansion cut off after {} commands, {} bytes",
                                    tree.commands - 1, tree.bytes - text->size());
                    co_await cut_tree("Error: Maximum command expansion exceeded");
                    continue;
                }
            }
        }
        if (std::holds_alternative<RuntimeAction::AutomationsLoaded>(action->value)) hold_until.reset();

        std::optional<base::Result<ActionResult>> handled = handle_action_now(*action);
        if (!handled) handled.emplace(co_await handle_action(std::move(*action)));
        // What the action sent the session on its way comes right after the rest of its own level.
        if (level == 0) {
            take_internal(internal_backlog);
        } else {
            take_internal(follow_ups[level - 1].queued);
        }
        base::Result<ActionResult>& result = *handled;
        if (!result) {
            const std::string description = result.error().full_description();
            base::log::warn(kRuntimeLogTarget, "Error in runtime: {}", description);
            const std::string shown = fmt::format("Error in runtime: {}", description);
            if (!co_await echo_delivered(shown)) {
                base::log::warn(kRuntimeLogTarget, "Failed to echo line");
                co_return false;
            }
            continue;
        }
        if (auto* echo_text = std::get_if<ActionResult::EchoText>(&result->value)) {
            if (!co_await echo_delivered(echo_text->text)) {
                base::log::warn(kRuntimeLogTarget, "Failed to echo line");
                co_return false;
            }
        } else if (std::holds_alternative<ActionResult::Reload>(result->value)) {
            // What the session sent itself and has not handled yet goes to the next run, as if it still
            // waited in the channel; the follow-up lists end with this run.
            std::deque<RuntimeAction> left;
            for (auto level = follow_ups.rbegin(); level != follow_ups.rend(); ++level) {
                std::move(level->queued.begin() + static_cast<std::ptrdiff_t>(level->next_queued),
                          level->queued.end(), std::back_inserter(left));
            }
            std::ranges::move(internal_backlog, std::back_inserter(left));
            internal_backlog = std::move(left);
            // What was received before the reload reaches the log and the window: the new run would drop it,
            // and the line numbers would run ahead of the terminal's.
            FlushResult pending = flush_output();
            if (auto flushed = co_await deliver_flushed(std::move(pending)); !flushed)
                base::log::warn(kRuntimeLogTarget, "Could not deliver the output before the reload: {}",
                                flushed.error().message());
            co_return true;
        } else if (std::holds_alternative<ActionResult::Shutdown>(result->value)) {
            closing();
            co_return false;
        } else if (auto* actions = std::get_if<ActionResult::Actions>(&result->value)) {
            if (follow_ups.size() >= kMaxFollowUpLists) {
                base::log::warn(kRuntimeLogTarget, "Maximum action stack depth exceeded: {}",
                                kMaxFollowUpLists);
                co_await cut_tree("Error: Maximum execution depth exceeded");
            } else {
                if (follow_ups.empty()) tree = {};
                follow_ups.push_back(FollowUps{std::move(actions->actions), 0, {}});
            }
        }
    }
}

}  // namespace quorle::core
