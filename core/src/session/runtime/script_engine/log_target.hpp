#pragma once
// The log target of the script engine and its module loader.

#include <string_view>

namespace quorle::core {

inline constexpr std::string_view kScriptEngineLogTarget = "quorle_core::session::runtime::script_engine";

}  // namespace quorle::core
