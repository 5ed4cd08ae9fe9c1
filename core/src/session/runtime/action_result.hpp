#pragma once
// What the action handler tells the session loop after it handled one action.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/session/runtime_action.hpp"

namespace quorle::core {

struct ActionResult {
    struct Continue {};
    // Shown in the terminal as an echo, flushed and delivered by the loop.
    struct EchoText {
        std::string text;
    };
    struct Reload {};
    struct Shutdown {};
    // Follow-up actions, run in order before the next action from outside.
    struct Actions {
        std::vector<RuntimeAction> actions;
    };

    std::variant<Continue, EchoText, Reload, Shutdown, Actions> value;

    template <class R>
    requires std::is_constructible_v<decltype(value), R&&> ActionResult(
        R&& result)  // NOLINT(google-explicit-constructor): a result is any of its kinds
        : value(std::forward<R>(result)) {}
};

}  // namespace quorle::core
