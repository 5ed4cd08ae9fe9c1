#pragma once
// The user's script modules: the .js, .ts, .jsx and .tsx files in the modules folder of the session's server
// folder, imported by a generated root module that the runtime loads as its main module. Used on the session
// thread only.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script_runtime/js_runtime.hpp"

namespace quorle::core {

inline constexpr std::string_view kUserModulesSpecifier = "quorle://modules";

// One line "import '<url>';" per URL, in order, joined by line feeds without a final one. Each URL is written
// as an escaped string literal, so no file name can break the whole root module.
[[nodiscard]] std::string user_modules_root_source(std::span<const std::string> urls);

// Finds, loads and evaluates the modules of `server_name`'s folder, driving the event loop until their
// top-level code (top-level awaits included) has finished. Never fails: every outcome ends in a log record,
// and a problem found while scanning the folder loads no module at all. A module that fails to load or throws
// also gives the warning to show in the session's terminal.
[[nodiscard]] std::optional<std::string> load_user_modules(script::JsRuntime& runtime,
                                                           std::string_view server_name);

}  // namespace quorle::core
