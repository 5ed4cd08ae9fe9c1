#pragma once
// What a session's thread is asked to do: the message type of the session's two action channels, sent by the
// window, the connection task and its VT processor, the script operations and the alias and trigger manager.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/models/alias_definition.hpp"
#include "core/src/models/hotkey_definition.hpp"
#include "core/src/models/trigger_definition.hpp"
#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/shared_text.hpp"
#include "core/src/session/styled_line.hpp"
#include "map/src/lib/ids.hpp"

namespace quorle::core {

// A boolean shared by several holders; read and set on the session thread only.
using SharedFlag = std::shared_ptr<bool>;
using SharedTexts = std::shared_ptr<const std::vector<std::string>>;

// The captures of an alias or trigger match: (group name, or number in decimal; captured text), group 0
// first.
using Matches = std::vector<std::pair<std::string, std::string>>;
using SharedMatches = std::shared_ptr<const Matches>;

// The automation records travel behind shared pointers: inline they would make every action, a received
// line's included, several times larger on the session's channels.
struct RuntimeAction {
    struct Connect {
        SharedText host;
        std::uint16_t port = 0;
        std::optional<SharedText> send_on_connect;
    };
    // A line the server ended with a line feed. `held` keeps the read it came from counted as unprocessed
    // while the action waits for the session loop.
    struct IncomingLine {
        SharedStyledLine line;
        std::shared_ptr<const void> held;
    };
    // Text without a line feed yet at the end of a read, typically a prompt.
    struct IncomingPartialLine {
        SharedStyledLine line;
        std::shared_ptr<const void> held;
    };
    struct LineProcessed {
        SharedStyledLine line;
    };
    struct PartialLineProcessed {
        SharedStyledLine line;
    };
    struct PerformLineOperation {
        std::size_t line_number = 0;
        LineOperation operation;
    };
    // `local_echo` is off for the profile's login text, which usually holds a password: its lines are sent
    // without being shown in the terminal or written to the session log.
    // `from_server`: made by a trigger, so server text may stand in it (see TriggerManager::CommandOrigin).
    struct SendCommand {
        SharedText text;
        bool local_echo = true;
        bool from_server = false;
    };
    struct SendRaw {
        SharedText text;
        bool local_echo = true;
    };
    // Sent to the server unless an alias script set `captured` by then.
    struct OutgoingLine {
        SharedFlag captured;
        SharedText line;
        bool local_echo = true;
    };
    // One piece of a split command; only ever a follow-up of the action handler, never sent on a channel.
    struct ProcessCommand {
        SharedText text;
        bool local_echo = true;
        bool from_server = false;
    };
    struct Echo {
        SharedText text;
        // Shown as a warning line.
        bool warning = false;
    };
    // `captured` is present for aliases, absent for triggers. What the run sends inherits `from_server` and
    // `local_echo` from the input that fired it.
    struct RunJavascriptScript {
        SharedMatches matches;
        std::size_t script_index = 0;
        std::optional<SharedFlag> captured;
        std::uint32_t depth = 0;
        bool from_server = false;
        bool local_echo = true;
    };
    struct CallJavascriptFunction {
        SharedMatches matches;
        std::size_t function_index = 0;
        std::optional<SharedFlag> captured;
        std::uint32_t depth = 0;
        bool from_server = false;
        bool local_echo = true;
    };
    struct RegisterHotkey {
        std::shared_ptr<const HotkeyDefinition> hotkey;
        SharedText name;
    };
    struct AddAlias {
        SharedText name;
        std::shared_ptr<const AliasDefinition> definition;
    };
    struct AddJavascriptFunctionAlias {
        SharedText name;
        SharedTexts patterns;
        std::size_t function_index = 0;
    };
    struct AddTrigger {
        SharedText name;
        std::shared_ptr<const TriggerDefinition> definition;
    };
    struct AddJavascriptFunctionTrigger {
        SharedText name;
        SharedTexts patterns;
        SharedTexts raw_patterns;
        SharedTexts anti_patterns;
        std::size_t function_index = 0;
        bool prompt = false;
        bool enabled = true;
    };
    struct SetAliasEnabled {
        SharedText name;
        bool enabled = true;
    };
    struct SetTriggerEnabled {
        SharedText name;
        bool enabled = true;
    };
    struct HotkeyTriggered {
        HotkeyId id = 0;
    };
    struct SetCurrentLocation {
        map::AreaId area_id;
        std::optional<map::RoomNumber> room_number;
    };
    // End of a received chunk: the pending output goes to the log and the window.
    struct FlushOutput {};
    struct Connected {};
    // An established connection to the game server has ended without being asked to.
    struct Disconnected {};
    struct Reload {};
    // The window's last action after a runtime-ready event: every automation it sends for it is in.
    struct AutomationsLoaded {};
    struct Shutdown {};

    std::variant<Connect, IncomingLine, IncomingPartialLine, LineProcessed, PartialLineProcessed,
                 PerformLineOperation, SendCommand, SendRaw, OutgoingLine, ProcessCommand, Echo,
                 RunJavascriptScript, CallJavascriptFunction, RegisterHotkey, AddAlias,
                 AddJavascriptFunctionAlias, AddTrigger, AddJavascriptFunctionTrigger, SetAliasEnabled,
                 SetTriggerEnabled, HotkeyTriggered, SetCurrentLocation, FlushOutput, Connected, Disconnected,
                 Reload, AutomationsLoaded, Shutdown>
        value;

    template <class A>
    requires std::is_constructible_v<decltype(value), A&&> RuntimeAction(
        A&& action)  // NOLINT(google-explicit-constructor): an action is any of its kinds
        : value(std::forward<A>(action)) {}
};

}  // namespace quorle::core
