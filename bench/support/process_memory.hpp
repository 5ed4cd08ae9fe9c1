#pragma once
// What the benchmark process holds in memory, read from /proc/self/status.

#include <cstddef>
#include <string_view>

namespace quorle::bench {

// The value in KiB of the status line that starts with `field` ("VmRSS:", "VmHWM:"), or 0 when there is none.
[[nodiscard]] std::size_t status_kib(std::string_view field);
// The peak resident size ("VmHWM:") starts again from the current one.
void reset_peak();

}  // namespace quorle::bench
