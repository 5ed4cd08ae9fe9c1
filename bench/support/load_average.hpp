#pragma once
// How loaded the machine is, printed beside a figure so that a reader can weigh it.

#include <string>

namespace quorle::bench {

// The load averages over 1, 5 and 15 minutes ("0.52 0.61 0.70"), or "unknown".
[[nodiscard]] std::string load_average();

}  // namespace quorle::bench
