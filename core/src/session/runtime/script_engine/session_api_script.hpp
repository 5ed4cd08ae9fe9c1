#pragma once
// The script that every session runtime evaluates first, as "<quorle>": the session API that user scripts
// see, built on the session ops.

#include <string_view>

namespace quorle::core {

inline constexpr std::string_view kSessionApiScriptName = "<quorle>";

[[nodiscard]] std::string_view session_api_script();

}  // namespace quorle::core
