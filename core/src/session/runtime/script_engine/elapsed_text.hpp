#pragma once
// A duration as the log shows it: a decimal number with the largest fitting unit of s, ms, µs and ns, without
// trailing zeros ("1.5ms", "250ns", "2s").

#include <chrono>
#include <string>

namespace quorle::core {

[[nodiscard]] std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace quorle::core
