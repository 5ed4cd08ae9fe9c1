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
// holds; the ring's own slots are left out.
void report_memory_per_line(const std::vector<std::string_view>& reads) {
    std::size_t text = 0;
    std::size_t raw = 0;
    std::size_t spans = 0;
    const std::size_t before = mallinfo2().uordblks;
    {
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
        for (const auto entry : buffer.iter_from()) {
            text += entry.entry.line->text.size();
            raw += entry.entry.line->raw ? entry.entry.line->raw->size() : 0;
            spans += entry.entry.line->spans.size();
        }
        const double n = static_cast<double>(buffer.size());
        fmt::print(
            "terminal buffer: {} lines held, {:.0f} heap bytes per line (ring slots {} bytes in all, not "
            "included)\n"
            "  per line on average: text {:.1f} bytes, raw {:.1f} bytes, {:.2f} spans of {} bytes, {:.2f} "
            "display "
            "spans of {} bytes; StyledLine {} bytes, BufferedLine {} bytes\n",
            buffer.size(), static_cast<double>(held) / n, slots, static_cast<double>(text) / n,
            static_cast<double>(raw) / n, static_cast<double>(spans) / n, sizeof(quorle::core::VtSpan),
            static_cast<double>(spans) / n, sizeof(quorle::core::DisplaySpan),
            sizeof(quorle::core::StyledLine), sizeof(quorle::core::BufferedLine));
    }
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
