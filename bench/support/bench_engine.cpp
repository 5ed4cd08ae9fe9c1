/*
 * Builds a script engine from fixed parameters plus the caller's io context, action sender and
 * line counter, and turns a failed creation into an exception, so that a caller holds a working
 * engine or nothing.
 */
#include "support/bench_engine.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/session_bench.hpp"

namespace quorle::bench {

core::ScriptEngine make_bench_engine(asio::io_context& io, const base::Sender<core::RuntimeAction>& internal,
                                     const core::LineCounter& line_counter) {
    auto engine = core::ScriptEngine::create(core::ScriptEngineParams{
        .widget_root = {},
        .mapper = nullptr,
        .server_name = core::make_shared_text(kBenchServerName),
        .profile_name = core::make_shared_text("Driver"),
        .action_sender = internal,
        .pending_operations = std::make_shared<std::vector<core::LineOperation>>(),
        .line_counter = line_counter,
        .async_runtime = io,
        .event_sender = std::nullopt,
        .session_id = 1,
    });
    // Checked before the dereference below, which needs a value; the exception carries the
    // engine's own description of the error.
    if (!engine) throw std::runtime_error(engine.error().full_description());
    return std::move(*engine);
}

}  // namespace quorle::bench
