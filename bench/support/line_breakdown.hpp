#pragma once
// Where the session's time per received line goes: the stages of the line path run one after the other on
// this thread, each timed on its own, over a whole corpus cut into reads. The components are the real ones
// (the VT processor, the trigger manager, the script engine, the session log, the window's event channel
// and terminal buffer); the session loop's own rounds between them are not in it.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/src/session/runtime_action.hpp"

namespace quorle::bench {

struct LineBreakdown {
    std::size_t lines = 0;
    std::size_t script_runs = 0;
    // Nanoseconds per line of each stage.
    double bytes_to_lines = 0;
    double trigger_pass = 0;
    double script_runs_ns = 0;
    double session_log = 0;
    double delivery = 0;
    double window_apply = 0;
};

// Needs a home folder (BenchHome) for the script engine. `trigger(i)` gives the AddTrigger action of
// trigger `i`.
[[nodiscard]] LineBreakdown measure_line_breakdown(const std::string& corpus, std::size_t triggers,
                                                   core::RuntimeAction (*trigger)(std::size_t));

void print_line_breakdown(std::string_view mode, const LineBreakdown& breakdown);

}  // namespace quorle::bench
