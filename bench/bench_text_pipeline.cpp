// Throughput of the received-text pipeline: the VT processor turning game output into styled lines on the
// session's action channel, and the terminal buffer taking lines while it holds its full 10,000; plus the
// memory a held line costs.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/connection/vt_processor.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "support/corpus.hpp"

namespace {

using quorle::base::make_channel;
using quorle::core::RuntimeAction;
using quorle::core::SharedStyledLine;
using quorle::core::TerminalBuffer;
using quorle::core::VtProcessor;

// The lines the processor makes of `reads`, each marked whether it ended with a line feed.
struct ProducedLine {
    SharedStyledLine line;
    bool complete;
};

std::vector<ProducedLine> produce_lines(const std::vector<std::string_view>& reads, std::size_t max_lines) {
    auto [tx, rx] = make_channel<RuntimeAction>();
    VtProcessor processor(tx);
    std::vector<ProducedLine> lines;
    for (std::string_view read : reads) {
        processor.process_read(read);
        while (auto action = rx.try_receive()) {
            if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
                lines.push_back({l->line, true});
            } else if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
                lines.push_back({p->line, false});
            }
        }
        if (lines.size() >= max_lines) break;
    }
    return lines;
}

void vt_processor_into_channel(benchmark::State& state, const std::string& corpus,
                               const std::vector<std::string_view>& reads) {
    std::size_t lines = 0;
    for (auto _ : state) {
        auto [tx, rx] = make_channel<RuntimeAction>();
        VtProcessor processor(tx);
        for (std::string_view read : reads) {
            processor.process_read(read);
            // The session loop takes the actions as they come; here they are taken after each read.
            while (auto action = rx.try_receive()) {
                ++lines;
                benchmark::DoNotOptimize(action);
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    state.counters["actions/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// Complete lines, each followed by EnsureNewLine as the pane applies them, into a buffer already full. The
// argument is how many distinct lines are cycled through: 20,000 stand for lines that arrive fresh from the
// session thread (twice the buffer, beyond the core's own cache); 200,000 make nearly every line cold in
// memory.
void terminal_buffer_push(benchmark::State& state, const std::vector<ProducedLine>& all_lines) {
    const auto distinct = std::min(all_lines.size(), static_cast<std::size_t>(state.range(0)));
    const std::span<const ProducedLine> lines(all_lines.data(), distinct);
    TerminalBuffer buffer;
    for (std::size_t i = 0; i < TerminalBuffer::kMaxLines; ++i) {
        buffer.push(lines[i % lines.size()].line);
        buffer.ensure_new_line();
    }
    std::size_t i = TerminalBuffer::kMaxLines % lines.size();
    for (auto _ : state) {
        buffer.push(lines[i].line);
        buffer.ensure_new_line();
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    benchmark::DoNotOptimize(buffer.line_count());
}

// Heap in use per held line, measured by filling a buffer with lines the processor made and that nothing else
// holds (glibc's allocator, as mallinfo2 sees it), and what it is made of: each line's shared block (its
// reference counts and the line's handle to its storage) and its one storage allocation, both as asked of
// the allocator, and the allocator's own overhead on top.
void report_memory_per_line(const std::vector<std::string_view>& reads) {
    using quorle::core::StyledLine;
    const std::size_t before = mallinfo2().uordblks;
    TerminalBuffer buffer;
    const std::size_t slots = mallinfo2().uordblks - before;
    {
        auto lines = produce_lines(reads, TerminalBuffer::kMaxLines * 3 / 2);
        for (const ProducedLine& produced : lines) {
            buffer.push(produced.line);
            if (produced.complete) buffer.ensure_new_line();
        }
    }
    const std::size_t held = mallinfo2().uordblks - before - slots;

    // What make_shared asks for: the counts (two 32-bit counts and the control block's vtable) and the line.
    constexpr std::size_t kSharedBlock = 16 + sizeof(StyledLine);
    std::size_t text = 0;
    std::size_t raw = 0;
    std::size_t spans = 0;
    StyledLine::Storage stored;
    std::size_t allocations = 0;
    for (const auto entry : buffer.iter_from()) {
        const StyledLine& line = *entry.entry.line;
        text += line.text().size();
        raw += line.has_raw() ? line.raw()->size() : 0;
        spans += line.spans().size();
        const StyledLine::Storage s = line.storage();
        stored.header += s.header;
        stored.spans += s.spans;
        stored.text += s.text;
        stored.raw += s.raw;
        allocations += s.total() > 0 ? 2 : 1;
    }
    const double n = static_cast<double>(buffer.size());
    const auto per_line = [n](std::size_t bytes) { return static_cast<double>(bytes) / n; };
    const std::size_t asked = kSharedBlock * buffer.size() + stored.total();
    fmt::print(
        "terminal buffer: {} lines held, {:.0f} heap bytes per line; {:.0f} with the ring's slots ({} bytes "
        "each, reserved up front)\n"
        "  per line on average: text {:.1f} bytes, raw text {:.1f} bytes, {:.2f} spans\n"
        "  stored per line: shared block {} + header {:.1f} + spans {:.1f} + text {:.1f} + raw operations "
        "{:.1f} = {:.1f} bytes asked for in {:.2f} allocations; allocator overhead {:.1f}\n",
        buffer.size(), per_line(held), per_line(held + slots), sizeof(quorle::core::BufferedLine),
        per_line(text), per_line(raw), per_line(spans), kSharedBlock, per_line(stored.header),
        per_line(stored.spans), per_line(stored.text), per_line(stored.raw), per_line(asked),
        per_line(allocations), per_line(held) - per_line(asked));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string corpus = quorle::bench::make_game_output();
    const std::vector<std::string_view> reads = quorle::bench::split_reads(corpus);
    const std::vector<ProducedLine> lines = produce_lines(reads, 200'000);
    fmt::print("corpus: {:.1f} MiB in {} reads of {} bytes\n", static_cast<double>(corpus.size()) / (1 << 20),
               reads.size(), quorle::bench::kReadSize);
    report_memory_per_line(reads);

    benchmark::RegisterBenchmark("VtProcessor/IntoChannel", vt_processor_into_channel, std::cref(corpus),
                                 std::cref(reads))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark("TerminalBuffer/PushWhileFull", terminal_buffer_push, std::cref(lines))
        ->Arg(20'000)
        ->Arg(200'000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
