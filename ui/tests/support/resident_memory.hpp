#pragma once
// How much memory the test process holds, for tests that bound what a long line may cost.

#include <cstddef>

namespace quorle::ui::testing {

// The process's resident set in bytes, from /proc/self/statm.
[[nodiscard]] std::size_t resident_bytes();

}  // namespace quorle::ui::testing
