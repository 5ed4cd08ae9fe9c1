#pragma once
// Start-up of the program log and the script platform; the first thing the program does.

#include <optional>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quorle::core {

inline constexpr std::string_view kCoreTarget = "quorle_core";

// The level named by a QUORLE_LOG value (lower-cased first); anything unknown is debug.
[[nodiscard]] base::log::Level log_level_from_env_value(std::string_view value);

// Sets up the program log at the level of QUORLE_LOG, writes the first record, then starts the script platform.
// Never fails outward: a failure goes to standard error and start-up goes on without a log.
void init_logging(std::string_view build_description);

}  // namespace quorle::core
