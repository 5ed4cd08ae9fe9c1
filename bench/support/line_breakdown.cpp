/*
 * Runs received text through the steps of a session on one thread and times each step separately.
 * Each read goes through the VT processor, whose actions are drained from a channel; lines are
 * matched against the triggers, the scripts they fire are run, and the resulting updates collect
 * in `pending`. A FlushOutput action then takes that batch through the log, the event channel and
 * the terminal buffer. Engine and trigger manager share the internal channel, which must be
 * emptied between steps. The totals become nanoseconds per completed line.
 */
#include "support/line_breakdown.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "base/bounded_channel.hpp"
#include "base/channel.hpp"
#include "core/src/session/connection/vt_processor.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/session/runtime/session_log.hpp"
#include "core/src/session/runtime/trigger/trigger_manager.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "support/bench_engine.hpp"
#include "support/corpus.hpp"
#include "support/session_bench.hpp"

namespace quorle::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Adds the time `work` takes.
class Stage {
  public:
    // If `work` throws, neither the total nor the count changes, as both are updated after it
    // returns.
    template <class Work>
    void time(Work&& work) {
        const auto start = Clock::now();
        std::forward<Work>(work)();
        total_ += Clock::now() - start;
        ++timings_;
    }
    // Per item, less what reading the clock added to each timing.
    [[nodiscard]] double per(std::size_t n, double clock_ns) const {
        // For example, 1,000 timings totalling 500,000 ns, with a clock cost of 20 ns, over 2,000
        // items give (500,000 - 20,000) / 2,000 = 240 ns.
        const double ns = std::chrono::duration<double, std::nano>(total_).count() -
                          clock_ns * static_cast<double>(timings_);
        // The correction can exceed a very short total, hence the floor at zero. `n` must not be
        // zero.
        return std::max(0.0, ns) / static_cast<double>(n);
    }

  private:
    Clock::duration total_{};
    std::size_t timings_ = 0;
};

// What timing nothing costs.
double clock_cost_ns() {
    constexpr std::size_t kTimings = 100'000;
    Stage empty;
    for (std::size_t i = 0; i < kTimings; ++i) empty.time([] {});
    // Zero is passed as the clock cost because that cost is what is being measured here.
    return empty.per(kTimings, 0);
}

// Takes what is queued at this moment and returns without waiting for more.
template <class T>
std::vector<T> drain(base::Receiver<T>& rx) {
    std::vector<T> items;
    while (auto item = rx.try_receive()) items.push_back(std::move(*item));
    return items;
}

// The triggers as the action handler adds them, their scripts compiled by `engine`.
void add_triggers(core::TriggerManager& manager, core::ScriptEngine& engine, std::size_t count,
                  core::RuntimeAction (*trigger)(std::size_t)) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto action = trigger(i);
        // `trigger` must return an AddTrigger action; for any other kind std::get throws.
        const auto& add = std::get<core::RuntimeAction::AddTrigger>(action.value);
        const core::TriggerDefinition& definition = *add.definition;
        std::optional<core::TriggerAction> run;
        // Plaintext scripts are kept as command text, while those in other languages are compiled
        // now and referred to by index, so compiling stays out of the timings.
        if (definition.language == core::ScriptLanguage::Plaintext) {
            run.emplace(
                core::TriggerAction::Commands{core::make_shared_text(definition.script.value_or(""))});
        } else {
            auto index = engine.add_script(definition.script.value_or(""));
            if (!index) throw std::runtime_error(index.error().message());
            run.emplace(core::TriggerAction::Script{*index});
        }
        auto added = manager.add_trigger({
            .action = std::move(*run),
            .name = add.name,
            .patterns = std::make_shared<const std::vector<std::string>>(
                definition.patterns.value_or(std::vector<std::string>{})),
            .raw_patterns = std::make_shared<const std::vector<std::string>>(),
            .anti_patterns = std::make_shared<const std::vector<std::string>>(),
            .prompt = definition.prompt,
            .enabled = definition.enabled,
        });
        if (!added) throw std::runtime_error(added.error().message());
    }
    // Done once for the whole set, after the last trigger and before any line is passed.
    manager.rebuild_trigger_sets();
}

// Any update other than an Append is logged as a line feed; in this benchmark that is the
// EnsureNewLine after a complete line.
std::string_view logged_text(const core::BufferUpdate& update) {
    if (const auto* append = std::get_if<core::BufferUpdate::Append>(&update.value))
        return append->line->text();
    return "\n";
}

}  // namespace

LineBreakdown measure_line_breakdown(const std::string& corpus, std::size_t triggers,
                                     core::RuntimeAction (*trigger)(std::size_t)) {
    asio::io_context io;
    auto [internal_tx, internal_rx] = base::make_channel<core::RuntimeAction>();
    auto [external_tx, external_rx] = base::make_channel<core::RuntimeAction>();
    const auto line_counter = std::make_shared<std::size_t>(0);
    core::ScriptEngine engine = make_bench_engine(io, internal_tx, line_counter);
    core::TriggerManager manager(internal_tx);
    add_triggers(manager, engine, triggers, trigger);
    core::VtProcessor processor(external_tx);
    // XDG_DOCUMENTS_DIR must be set, since a path cannot be built from a null pointer.
    const std::filesystem::path log_path =
        std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / "breakdown.log";
    std::error_code ignored;
    // A run that throws does not reach the removal at the end, so its log may still be here.
    std::filesystem::remove(log_path, ignored);
    std::optional<core::SessionLog> log;
    if (auto created = core::SessionLog::create_new(log_path)) {
        log.emplace(std::move(*created));
    } else {
        throw std::runtime_error(created.error().full_description());
    }
    auto [event_tx, event_rx] =
        base::make_bounded_channel<core::TaggedSessionEvent>(core::kSessionStreamCapacity);
    core::TerminalBuffer terminal;

    LineBreakdown result;
    Stage vt, pass, scripts, logging, delivery, apply;
    std::vector<core::BufferUpdate> pending;
    std::string log_text;
    for (const std::string_view read : split_reads(corpus)) {
        std::vector<core::RuntimeAction> actions;
        vt.time([&] {
            processor.process_read(read);
            actions = drain(external_rx);
        });
        for (core::RuntimeAction& action : actions) {
            core::SharedStyledLine line;
            bool partial = false;
            if (auto* complete = std::get_if<core::RuntimeAction::IncomingLine>(&action.value)) {
                line = complete->line;
            } else if (auto* prompt = std::get_if<core::RuntimeAction::IncomingPartialLine>(&action.value)) {
                line = prompt->line;
                partial = true;
            }
            // `line` stays null for an action that carries no line; such an action goes on to the
            // flush check below.
            if (line) {
                std::vector<core::RuntimeAction> fired;
                pass.time([&] {
                    // The line stays set while the scripts it fired run, and is cleared after the
                    // last of them.
                    engine.set_current_line(line);
                    auto passed =
                        partial ? manager.pass_partial_line(line) : manager.pass_incoming_line(line);
                    if (!passed) throw std::runtime_error(passed.error().message());
                    // Drained inside the timing, so fetching the fired actions counts towards the
                    // trigger pass.
                    fired = drain(internal_rx);
                });
                for (core::RuntimeAction& run : fired) {
                    auto* script = std::get_if<core::RuntimeAction::RunJavascriptScript>(&run.value);
                    // Other actions queued by the pass are dropped here, neither run nor counted
                    // as script runs.
                    if (script == nullptr) continue;
                    ++result.script_runs;
                    // With the event-loop turn that follows each run in the session loop.
                    scripts.time([&] {
                        // Whatever the script sends is drained and discarded at the end of this
                        // timing; left in the channel, it would turn up among the actions fired by
                        // the next line.
                        engine.set_capture(true);
                        auto ran =
                            engine.run_script(manager, script->script_index, *script->matches, script->depth,
                                              {.from_server = true, .local_echo = true});
                        if (!ran) throw std::runtime_error(ran.error().message());
                        (void)engine.poll_event_loop();
                        (void)drain(internal_rx);
                    });
                }
                engine.set_current_line();
                pending.emplace_back(core::BufferUpdate::Append{line});
                // A partial line gets no line end and is not counted, though its time is: 19 lines
                // and one prompt are divided by 19.
                if (!partial) {
                    pending.emplace_back(core::BufferUpdate::EnsureNewLine{});
                    ++result.lines;
                }
                continue;
            }
            // Actions of other kinds are ignored, and a flush with nothing pending causes no log
            // write and no event.
            if (!std::holds_alternative<core::RuntimeAction::FlushOutput>(action.value) || pending.empty())
                continue;
            logging.time([&] {
                log_text.clear();
                for (const core::BufferUpdate& update : pending) log_text += logged_text(update);
                if (!log->write(log_text) || !log->flush()) throw std::runtime_error("log write failed");
            });
            std::shared_ptr<const std::vector<core::BufferUpdate>> updates;
            delivery.time([&] {
                updates = std::make_shared<const std::vector<core::BufferUpdate>>(std::move(pending));
                // The old storage now belongs to the shared batch, so the next one starts from an
                // empty vector.
                pending = {};
                // The event is received again in the same timing, so events never pile up in the
                // bounded channel. `updates` keeps the batch alive for the apply step.
                if (!event_tx.try_send(
                        core::TaggedSessionEvent{1, core::SessionEvent::UpdateBuffer{updates, {}}}))
                    throw std::runtime_error("delivery failed");
                (void)event_rx.try_receive();
            });
            apply.time([&] {
                for (const core::BufferUpdate& step : *updates) terminal.apply(step);
            });
        }
    }
    // Closes the log before its file is removed, as some platforms refuse to delete an open file.
    log.reset();
    std::filesystem::remove(log_path, ignored);
    // Every stage is divided by the same line count, even those timed per read or per batch, so
    // that the figures can be added up.
    const std::size_t lines = result.lines;
    const double clock_ns = clock_cost_ns();
    result.bytes_to_lines = vt.per(lines, clock_ns);
    result.trigger_pass = pass.per(lines, clock_ns);
    result.script_runs_ns = scripts.per(lines, clock_ns);
    result.session_log = logging.per(lines, clock_ns);
    result.delivery = delivery.per(lines, clock_ns);
    result.window_apply = apply.per(lines, clock_ns);
    return result;
}

// The session thread sum covers the first five stages; the window's apply is left out and printed
// apart. `b.lines` must not be zero, as it divides the script runs.
void print_line_breakdown(std::string_view mode, const LineBreakdown& b) {
    fmt::print(
        "breakdown {}: ns per line over {} lines ({:.2f} script runs a line): bytes to lines {:.0f}, trigger "
        "pass {:.0f}, script runs {:.0f}, session log {:.0f}, delivery {:.0f}; session thread sum {:.0f}; "
        "window's apply {:.0f}\n",
        mode, b.lines, static_cast<double>(b.script_runs) / static_cast<double>(b.lines), b.bytes_to_lines,
        b.trigger_pass, b.script_runs_ns, b.session_log, b.delivery,
        b.bytes_to_lines + b.trigger_pass + b.script_runs_ns + b.session_log + b.delivery, b.window_apply);
}

}  // namespace quorle::bench
