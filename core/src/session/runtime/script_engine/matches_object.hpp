#pragma once
// The matches object of a script run, made in script by an object literal of its keys' shape. A trigger's
// matches have the same keys on every run, so one small function per list of keys makes the object inside the
// engine, which costs a fraction of building it property by property from the host. Used on the runtime's
// thread only.

#include <v8-function.h>
#include <v8-local-handle.h>
#include <v8-primitive.h>

#include <cstddef>
#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/session/runtime_action.hpp"
#include "script_runtime/js_exception.hpp"
#include "script_runtime/js_runtime.hpp"
#include "script_runtime/tracked_global.hpp"

namespace quorle::core {

class MatchesObjects {
  public:
    // No builder noted yet.
    static constexpr std::size_t kNoShape = static_cast<std::size_t>(-1);

    // The prelude for a run or call, inside a Scope: it makes a new plain object with one string property per
    // pair, in order (a later pair overwrites an earlier one of the same key), stores it as the property
    // "matches" of `target` unless that is undefined, and returns it. `shape` is the caller's note of the
    // builder that one script's or callback's last keys used. The prelude's arguments stay valid until the
    // next call. Fails only when the builder cannot be compiled (a stopped runtime).
    [[nodiscard]] std::expected<script::JsRuntime::Prelude, script::JsException> prelude(
        script::JsRuntime& runtime, v8::Local<v8::Value> target, const Matches& matches, std::size_t& shape);

    void clear() noexcept;

  private:
    struct Builder {
        std::vector<std::string> keys;
        script::TrackedGlobal<v8::Function> function;
        // The keys that the literal cannot spell, passed after the texts.
        std::vector<script::TrackedGlobal<v8::String>> passed_keys;
    };

    [[nodiscard]] bool fits(std::size_t shape, const Matches& matches) const noexcept;
    std::expected<std::size_t, script::JsException> find_or_add(script::JsRuntime& runtime,
                                                                const Matches& matches);

    std::vector<Builder> builders_;
    std::unordered_map<std::string, std::size_t> by_keys_;
    // The last prelude's arguments; handles of the caller's scope.
    std::vector<v8::Local<v8::Value>> args_;
};

}  // namespace quorle::core
