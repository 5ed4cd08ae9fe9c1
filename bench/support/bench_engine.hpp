#pragma once
// A session's script engine for the benchmarks: no map, no widgets, no window events, commands on `internal`.

#include <asio/io_context.hpp>

#include "base/channel.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/session/runtime_action.hpp"

namespace quorle::bench {

// Throws when the engine cannot be made: a benchmark without one measures nothing.
[[nodiscard]] core::ScriptEngine make_bench_engine(asio::io_context& io,
                                                   const base::Sender<core::RuntimeAction>& internal,
                                                   const core::LineCounter& line_counter);

}  // namespace quorle::bench
