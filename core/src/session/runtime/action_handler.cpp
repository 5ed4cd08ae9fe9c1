// The action handler: the one place where a session acts on a runtime action.

#include <fmt/format.h>

#include <asio/this_coro.hpp>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"

namespace quorle::core {
namespace {

using HandlerResult = base::Result<ActionResult>;

std::string_view strip_first_char(std::string_view text) {
    // The callers strip an ASCII "=", so the first character is one byte.
    return text.substr(1);
}

// A script run that failed in the engine becomes a text for the terminal; one that threw says so itself.
ActionResult script_error_result(const base::Result<ScriptOutcome>& result, std::string_view prefix) {
    if (!result) return ActionResult::EchoText{fmt::format("{}{}", prefix, result.error().message())};
    if (const auto* thrown = std::get_if<ScriptOutcome::Exception>(&result->value))
        return ActionResult::EchoText{thrown->text};
    return ActionResult::Continue{};
}

SharedTexts shared_texts(const std::optional<std::vector<std::string>>& texts) {
    return std::make_shared<const std::vector<std::string>>(texts ? *texts : std::vector<std::string>{});
}

SharedText script_text(const std::optional<std::string>& script) {
    return make_shared_text(script.value_or(std::string()));
}

std::unexpected<base::Error> no_script_engine() { return base::fail("The session has no script engine"); }

// One visit of an action; every kind has its own member. Those that never wait (`now`) are called without a
// coroutine frame, as most actions of a busy session are; only those that deliver to the window (`later`) may
// suspend.
class ActionHandler {
  public:
    explicit ActionHandler(Runtime& runtime) : rt_(runtime) {}

    HandlerResult now(RuntimeAction::IncomingLine& a) {
        keep_hold(std::move(a.held));
        return process_line(std::move(a.line), false);
    }
    HandlerResult now(RuntimeAction::IncomingPartialLine& a) {
        keep_hold(std::move(a.held));
        return process_line(std::move(a.line), true);
    }
    HandlerResult now(RuntimeAction::LineProcessed& a) {
        rt_.finish_line(std::move(a.line), false);
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::PartialLineProcessed& a) {
        rt_.finish_line(std::move(a.line), true);
        return ActionResult::Continue{};
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::FlushOutput&) {
        FlushResult flushed = rt_.flush_output();
        co_return co_await deliver_flushed(std::move(flushed));
    }

    HandlerResult now(RuntimeAction::SendCommand& a) {
        const std::string_view text = *a.text;
        // Tested on the whole text: "=" sends the rest as one command, separators included.
        if (!text.empty() && text.front() == '=')
            return process_command(strip_first_char(text), a.local_echo, a.from_server);
        return ActionResult::Actions{Runtime::split_commands(text, a.local_echo, a.from_server)};
    }
    HandlerResult now(RuntimeAction::ProcessCommand& a) {
        return process_command(*a.text, a.local_echo, a.from_server);
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::OutgoingLine& a) {
        if (*a.captured) co_return ActionResult::Continue{};
        co_return co_await send_raw(*a.line, a.local_echo ? LocalEcho::On : LocalEcho::Off);
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::SendRaw& a) {
        co_return co_await send_raw(*a.text, a.local_echo ? LocalEcho::On : LocalEcho::Off);
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::Echo& a) {
        FlushResult echoed = a.warning ? rt_.echo_warning(*a.text) : rt_.echo(*a.text);
        co_return co_await deliver_flushed(std::move(echoed));
    }

    HandlerResult now(RuntimeAction::RunJavascriptScript& a) {
        return run_script(a.captured, [&](ScriptEngine& engine) {
            return script_error_result(
                engine.run_script(rt_.trigger_manager, a.script_index, *a.matches, a.depth,
                                  {.from_server = a.from_server, .local_echo = a.local_echo}),
                "JavaScript Error: ");
        });
    }
    HandlerResult now(RuntimeAction::CallJavascriptFunction& a) {
        return run_script(a.captured, [&](ScriptEngine& engine) {
            return script_error_result(
                engine.call_function(rt_.trigger_manager, a.function_index, *a.matches, a.depth,
                                     {.from_server = a.from_server, .local_echo = a.local_echo}),
                "Error in Javascript Function: ");
        });
    }

    HandlerResult now(RuntimeAction::AddAlias& a) {
        const AliasDefinition& definition = *a.definition;
        const auto patterns = std::make_shared<const std::vector<std::string>>(1, definition.pattern);
        base::Result<void> added;
        if (definition.language == ScriptLanguage::Plaintext) {
            added = rt_.trigger_manager.add_alias(a.name, patterns, script_text(definition.script));
        } else {
            auto index = compile(definition.script);
            if (!index) return std::unexpected(std::move(index.error()));
            added = rt_.trigger_manager.add_script_alias(a.name, patterns, *index);
        }
        if (!added) return std::unexpected(std::move(added.error()));
        // The file's flag holds: an alias saved as disabled does not fire until it is switched on.
        if (!definition.enabled) rt_.trigger_manager.set_alias_enabled(*a.name, false);
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::AddJavascriptFunctionAlias& a) {
        if (auto added =
                rt_.trigger_manager.add_javascript_function_alias(a.name, a.patterns, a.function_index);
            !added)
            return std::unexpected(std::move(added.error()));
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::AddTrigger& a) {
        const TriggerDefinition& definition = *a.definition;
        std::optional<TriggerAction> action;
        if (definition.language == ScriptLanguage::Plaintext) {
            action.emplace(TriggerAction::Commands{script_text(definition.script)});
        } else {
            auto index = compile(definition.script);
            if (!index) return std::unexpected(std::move(index.error()));
            action.emplace(TriggerAction::Script{*index});
        }
        auto added = rt_.trigger_manager.add_trigger({
            .action = std::move(*action),
            .name = a.name,
            .patterns = shared_texts(definition.patterns),
            .raw_patterns = shared_texts(definition.raw_patterns),
            .anti_patterns = shared_texts(definition.anti_patterns),
            .prompt = definition.prompt,
            .enabled = definition.enabled,
        });
        if (!added) return std::unexpected(std::move(added.error()));
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::AddJavascriptFunctionTrigger& a) {
        auto added = rt_.trigger_manager.add_trigger({
            .action = TriggerAction::JavascriptFunction{a.function_index},
            .name = a.name,
            .patterns = a.patterns,
            .raw_patterns = a.raw_patterns,
            .anti_patterns = a.anti_patterns,
            .prompt = a.prompt,
            .enabled = a.enabled,
        });
        if (!added) return std::unexpected(std::move(added.error()));
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::SetAliasEnabled& a) {
        rt_.trigger_manager.set_alias_enabled(*a.name, a.enabled);
        return ActionResult::Continue{};
    }
    HandlerResult now(RuntimeAction::SetTriggerEnabled& a) {
        rt_.trigger_manager.set_trigger_enabled(*a.name, a.enabled);
        return ActionResult::Continue{};
    }

    asio::awaitable<HandlerResult> later(RuntimeAction::RegisterHotkey& a) {
        const HotkeyId id = rt_.next_hotkey_id++;
        const HotkeyDefinition& hotkey = *a.hotkey;
        std::optional<TriggerAction> action;
        if (hotkey.language == ScriptLanguage::Plaintext) {
            action.emplace(TriggerAction::Commands{script_text(hotkey.script)});
        } else if (auto index = compile(hotkey.script)) {
            action.emplace(TriggerAction::Script{*index});
        } else {
            FlushResult warning =
                rt_.echo_warning(fmt::format("Error adding script: {}", index.error().message()));
            const auto warned = co_await rt_.deliver_flushed(std::move(warning));
            if (!warned) co_return std::unexpected(warned.error());
        }
        rt_.hotkeys.insert_or_assign(id, std::move(action));
        SessionEvent registered = SessionEvent::RegisterHotkey{id, a.hotkey};
        co_return co_await forward(std::move(registered));
    }
    HandlerResult now(RuntimeAction::HotkeyTriggered& a) {
        const auto found = rt_.hotkeys.find(a.id);
        if (found == rt_.hotkeys.end()) return base::fail(fmt::format("Hotkey {} not found", a.id));
        if (!found->second) return ActionResult::Continue{};
        // A copy: a script may register hotkeys while it runs.
        const TriggerAction action = *found->second;
        if (const auto* commands = std::get_if<TriggerAction::Commands>(&action.value))
            return ActionResult::Actions{Runtime::split_commands(*commands->text)};
        if (!rt_.script_engine) return no_script_engine();
        const Matches none;
        if (const auto* script = std::get_if<TriggerAction::Script>(&action.value)) {
            return script_error_result(
                rt_.script_engine->run_script(rt_.trigger_manager, script->index, none, 0),
                "Error in Javascript Function: ");
        }
        const auto& function = std::get<TriggerAction::JavascriptFunction>(action.value);
        return script_error_result(
            rt_.script_engine->call_function(rt_.trigger_manager, function.index, none, 0),
            "Error calling Javascript Function: ");
    }

    asio::awaitable<HandlerResult> later(RuntimeAction::PerformLineOperation& a) {
        // The addressed line may still wait in the pending output (it came in the same chunk as the line
        // whose trigger edits it): the window must have it before the edit, or the edit is lost.
        FlushResult flushed = rt_.flush_output();
        const auto delivered = co_await rt_.deliver_flushed(std::move(flushed));
        if (!delivered) co_return std::unexpected(delivered.error());
        SessionEvent edit = SessionEvent::PerformLineOperation{a.line_number, std::move(a.operation)};
        co_return co_await forward(std::move(edit));
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::SetCurrentLocation& a) {
        SessionEvent location = SessionEvent::SetCurrentLocation{a.area_id, a.room_number};
        co_return co_await forward(std::move(location));
    }
    asio::awaitable<HandlerResult> later(RuntimeAction::Connected&) {
        SessionEvent connected = SessionEvent::Connected{};
        co_return co_await forward(std::move(connected));
    }
    // A lost connection reaches the window as such, so that it can reconnect; never as Connected.
    asio::awaitable<HandlerResult> later(RuntimeAction::Disconnected&) {
        SessionEvent disconnected = SessionEvent::Disconnected{};
        co_return co_await forward(std::move(disconnected));
    }

    asio::awaitable<HandlerResult> later(RuntimeAction::Connect& a) {
        Connection connection(rt_.external_tx);
        if (a.send_on_connect)
            connection.set_on_connect(make_send_on_connect(rt_.external_tx, *a.send_on_connect));
        connection.spawn(co_await asio::this_coro::executor, *a.host, a.port);
        // Dropping the previous connection stops its task.
        rt_.connection.reset();
        rt_.connection.emplace(std::move(connection));
        co_return ActionResult::Continue{};
    }

    HandlerResult now(RuntimeAction::Reload&) { return ActionResult::Reload{}; }
    // The loop acts on it: it ends the wait for the automations after a reload.
    HandlerResult now(RuntimeAction::AutomationsLoaded&) { return ActionResult::Continue{}; }
    HandlerResult now(RuntimeAction::Shutdown&) { return ActionResult::Shutdown{}; }

    asio::awaitable<HandlerResult> unreachable() { co_return base::fail("Unhandled action"); }

  private:
    // The line's read stays counted until the window has it; the lines of one read share one hold.
    void keep_hold(std::shared_ptr<const void> held) {
        if (!held || (!rt_.pending_holds.empty() && rt_.pending_holds.back() == held)) return;
        rt_.pending_holds.push_back(std::move(held));
    }

    HandlerResult process_line(SharedStyledLine line, bool partial) {
        if (!partial) line = rt_.complete_line(std::move(line));
        auto passed = pass_line(line, partial);
        if (passed) return ActionResult::Continue{};
        // The line will not come back as processed: it is finished here, with what was queued for it, so that
        // it is still shown and logged and its line operations never land on the next line.
        rt_.finish_line(std::move(line), partial);
        const std::string& message = passed.error().message();
        return ActionResult::EchoText{partial ? fmt::format("Error processing partial line {}", message)
                                              : fmt::format("Error processing line {}", message)};
    }

    // The pass runs no script (it only queues their runs), so the line becomes the scripts' current line
    // once it is known that actions of it are queued.
    base::Result<void> pass_line(const SharedStyledLine& line, bool partial) {
        TriggerManager& triggers = rt_.trigger_manager;
        const auto make_current = [&] {
            if (rt_.script_engine) rt_.script_engine->set_current_line(line);
        };
        if (!rt_.from_external) {
            auto queued =
                partial ? triggers.process_partial_line(line) : triggers.process_incoming_line(line);
            if (queued) make_current();
            return queued;
        }
        auto passed = partial ? triggers.pass_partial_line(line) : triggers.pass_incoming_line(line);
        if (!passed) return std::unexpected(std::move(passed.error()));
        if (*passed == TriggerManager::LinePass::Queued) {
            make_current();
            return {};
        }
        // No trigger fired. Taken from the external channel, the line's end would be the very next action
        // (see `Runtime::from_external`); with a script event loop that has nothing to do, the turn before it
        // would do nothing. Then the line ends here, a round of the loop sooner.
        if (!rt_.script_engine || rt_.script_engine->js_runtime().idle_until().has_value()) {
            rt_.finish_line(line, partial);
            return {};
        }
        auto queued = triggers.queue_line_end(line, partial);
        if (queued) make_current();
        return queued;
    }

    HandlerResult process_command(std::string_view command, bool local_echo, bool from_server) {
        // Over the budget before any alias has run: the player is told the command itself is the problem.
        if (command.size() > TriggerManager::kMaxBytesPerInput) {
            return ActionResult::EchoText{fmt::format("Command too long: {} bytes, at most {}",
                                                      command.size(), TriggerManager::kMaxBytesPerInput)};
        }
        const auto origin =
            from_server ? TriggerManager::CommandOrigin::Server : TriggerManager::CommandOrigin::User;
        if (auto passed = rt_.trigger_manager.process_outgoing(command, 0, local_echo, origin); !passed)
            return ActionResult::EchoText{
                fmt::format("Error processing command {}", passed.error().message())};
        return ActionResult::Continue{};
    }

    asio::awaitable<HandlerResult> send_raw(std::string_view text, LocalEcho echo) {
        for (const std::string_view piece : Runtime::split_lines(text)) {
            FlushResult sent = rt_.send_line(piece, echo);
            const auto delivered = co_await rt_.deliver_flushed(std::move(sent));
            if (!delivered) co_return std::unexpected(delivered.error());
        }
        FlushResult flushed = rt_.flush_output();
        co_return co_await deliver_flushed(std::move(flushed));
    }

    // The capture flag is on while the script runs; left on, it keeps the alias's command from the server.
    template <class Run>
    HandlerResult run_script(const std::optional<SharedFlag>& captured, Run&& run) {
        if (!rt_.script_engine) return no_script_engine();
        ScriptEngine& engine = *rt_.script_engine;
        engine.set_capture(true);
        ActionResult result = std::forward<Run>(run)(engine);
        if (captured && engine.capture()) **captured = true;
        return result;
    }

    base::Result<std::size_t> compile(const std::optional<std::string>& script) {
        if (!rt_.script_engine) return no_script_engine();
        return rt_.script_engine->add_script(script.value_or(std::string()));
    }

    // GCC 12 destroys some temporaries of a co_await expression twice, so the callers hand in named objects.
    asio::awaitable<HandlerResult> forward(SessionEvent event) {
        const auto delivered = co_await rt_.deliver(std::move(event));
        if (!delivered) co_return std::unexpected(delivered.error());
        co_return ActionResult::Continue{};
    }
    asio::awaitable<HandlerResult> deliver_flushed(FlushResult flushed) {
        const auto delivered = co_await rt_.deliver_flushed(std::move(flushed));
        if (!delivered) co_return std::unexpected(delivered.error());
        co_return ActionResult::Continue{};
    }

    Runtime& rt_;
};

}  // namespace

std::optional<base::Result<ActionResult>> Runtime::handle_action_now(RuntimeAction& action) {
    ActionHandler handler(*this);
    return std::visit(
        [&handler](auto& a) -> std::optional<HandlerResult> {
            if constexpr (requires { handler.now(a); }) {
                return handler.now(a);
            } else {
                return std::nullopt;
            }
        },
        action.value);
}

asio::awaitable<base::Result<ActionResult>> Runtime::handle_action(RuntimeAction action) {
    if (auto done = handle_action_now(action)) co_return std::move(*done);
    ActionHandler handler(*this);
    co_return co_await std::visit(
        [&handler](auto& a) -> asio::awaitable<HandlerResult> {
            if constexpr (requires { handler.later(a); }) {
                return handler.later(a);
            } else {
                // Never reached: every kind is handled by one of the two.
                return handler.unreachable();
            }
        },
        action.value);
}

asio::awaitable<base::Result<void>> Runtime::deliver(SessionEvent event) {
    TaggedSessionEvent tagged{session_id, std::move(event)};
    // Most deliveries find room: they then need no wait.
    auto tried = event_tx.try_send(std::move(tagged));
    if (tried) co_return base::Result<void>{};
    if (tried.error().kind == base::TrySendErrorKind::Closed)
        co_return std::unexpected(tried.error().error());
    auto sent = co_await event_tx.send(std::move(tried.error().value));
    if (!sent) co_return std::unexpected(sent.error().error());
    co_return base::Result<void>{};
}

asio::awaitable<base::Result<void>> Runtime::deliver_flushed(FlushResult flushed) {
    if (!flushed) co_return std::unexpected(std::move(flushed.error()));
    if (!*flushed) co_return base::Result<void>{};
    co_return co_await deliver(std::move((*flushed)->event));
}

std::vector<RuntimeAction> Runtime::split_commands(std::string_view text, bool local_echo, bool from_server) {
    std::vector<RuntimeAction> actions;
    for (const std::string_view piece : split_command_text(text))
        actions.emplace_back(
            RuntimeAction::ProcessCommand{make_shared_text(std::string(piece)), local_echo, from_server});
    return actions;
}

std::vector<std::string_view> Runtime::split_lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            pieces.push_back(text);
            return pieces;
        }
        // The carriage return of a CR LF belongs to the line end, which sending adds again.
        pieces.push_back(text.substr(0, lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf));
        text.remove_prefix(lf + 1);
    }
}

}  // namespace quorle::core
