// Trigger matching over game-output lines: lines a second for 0, 10, 100 and 1,000 triggers, and the heap
// taken by the compiled sets. Targets: 100 triggers at 1,000,000 lines/s or more, 1,000 at 300,000 or more,
// on one core.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/runtime/trigger/trigger_manager.hpp"
#include "support/trigger_set.hpp"

namespace {

using namespace quorle;
using core::TriggerManager;

// The corpus takes monster names from the keywords of triggers 0 to 999, so this should cover the
// largest count the benchmark registers, which is 1000.
constexpr std::size_t kMaxTriggers = 1000;
// A multiple of 20, so the last line is a prompt and the one-in-20 rhythm holds when the benchmark
// wraps back to the first line.
constexpr std::size_t kLines = 20'000;

// Game output: combat, speech, channels, movement, loot and room lines, a prompt every 20 lines. Monster
// names come from a pool of which a tenth are keywords of the 1,000 triggers.
std::vector<core::SharedStyledLine> make_corpus() {
    // The fixed seed makes a build produce the same lines on every run, which keeps figures
    // comparable. An added or removed draw changes all the lines after it.
    std::mt19937 random(7);
    std::vector<std::string> monsters;
    // One keyword comes from each block of ten triggers: i = 0 picks among 0 to 9, i = 990 among
    // 990 to 999. That gives 100 names.
    for (std::size_t i = 0; i < kMaxTriggers; i += 10)
        monsters.push_back(bench::trigger_keyword(i + random() % 10));
    // These 900 names bring the pool to 1,000, which is what makes the keywords a tenth of it.
    for (std::size_t i = 0; i < 900; ++i) monsters.push_back(bench::name_for(5000 + i));
    static constexpr std::array<const char*, 6> kWeapons{"sword", "axe", "dagger", "mace", "staff", "spear"};
    static constexpr std::array<const char*, 4> kDirections{"north", "south", "east", "west"};
    static constexpr std::array<const char*, 5> kChannels{"gossip", "newbie", "trade", "clan", "ooc"};
    // Returns std::string so that one helper serves both the literal arrays and the name vector.
    // The list must not be empty, because its size is the divisor.
    const auto pick = [&](const auto& list) -> std::string { return list[random() % list.size()]; };

    std::vector<core::SharedStyledLine> lines;
    lines.reserve(kLines);
    for (std::size_t n = 0; n < kLines; ++n) {
        const auto monster = pick(monsters);
        std::string text;
        std::string colour = "\x1b[0m";
        switch (n % 20 == 19 ? 99 : random() % 9) {
            case 0:
                text = fmt::format("You hit the {} with your {}.", monster, pick(kWeapons));
                colour = "\x1b[1;32m";
                break;
            case 1:
                text = fmt::format("The {} misses you narrowly, snarling with rage and spite.", monster);
                colour = "\x1b[31m";
                break;
            case 2:
                // The two names are drawn separately, so one line can hold two different keywords
                // or the same name twice.
                text = fmt::format("{} tells you 'meet me at the fountain near the {}'", monster,
                                   pick(monsters));
                colour = "\x1b[35m";
                break;
            case 3:
                text = fmt::format("[{}] {}: anyone selling a {} of sharpness? paying well", pick(kChannels),
                                   monster, pick(kWeapons));
                colour = "\x1b[36m";
                break;
            case 4:
                text = fmt::format("{} leaves to the {}.", monster, pick(kDirections));
                break;
            case 5:
                text =
                    fmt::format("You get {} gold coins from the corpse of the {}.", random() % 500, monster);
                colour = "\x1b[33m";
                break;
            case 6:
                text = fmt::format("A {} is here.", monster);
                break;
            case 7:
                text = "The narrow street winds between leaning houses towards the old harbour wall.";
                break;
            case 99:
                text = fmt::format("HP: {}/{} MP: {}/{} > ", random() % 900, 900, random() % 300, 300);
                break;
            default:
                text = fmt::format("A cold wind blows from the {} as the {} watches you.", pick(kDirections),
                                   monster);
                break;
        }
        // The length and the raw copy are both taken before the text is moved into the line below;
        // read afterwards, the span's length could no longer be relied on.
        const auto size = text.size();
        auto raw = colour + text + "\x1b[0m";
        // The single span covers the whole text in the default style, so the colour codes exist
        // only in the raw text.
        lines.push_back(std::make_shared<const core::StyledLine>(core::StyledLine{
            std::move(text), {core::VtSpan{core::Style::default_style(), 0, size}}, std::move(raw)}));
    }
    return lines;
}

// Built on the first call and then shared. The benchmark calls it before its first heap reading,
// so the corpus stays out of the measured bytes.
const std::vector<core::SharedStyledLine>& corpus() {
    static const auto lines = make_corpus();
    return lines;
}

// Bytes glibc's allocator has handed out at this moment; only the difference between two readings
// is of use.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

void add_triggers(TriggerManager& manager, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Most triggers call a script; every tenth sends plain text through the (empty) alias pass.
        core::TriggerAction action = bench::trigger_sends_text(i)
                                         ? core::TriggerAction(core::TriggerAction::Commands{
                                               core::make_shared_text(std::string(bench::kTriggerText))})
                                         : core::TriggerAction(core::TriggerAction::JavascriptFunction{i});
        // Each trigger gets exactly one pattern and no raw or anti patterns, so the figures cover
        // plain text matching only.
        auto result = manager.add_trigger({.action = std::move(action),
                                           .name = core::make_shared_text(fmt::format("trigger {}", i)),
                                           .patterns = std::make_shared<const std::vector<std::string>>(
                                               std::vector<std::string>{bench::trigger_pattern(i)}),
                                           .raw_patterns = {},
                                           .anti_patterns = {},
                                           .prompt = false,
                                           .enabled = true});
        // A refused trigger ends the run, as a smaller set would be reported under the wrong
        // count.
        if (!result) throw std::runtime_error(result.error().message());
    }
}

// How many of the first `count` triggers match at least one line of the corpus.
std::size_t triggers_matching_some_line(std::size_t count) {
    // Sources go in by trigger index, so a hit's number is used directly as the index into the
    // flags.
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < count; ++i) sources.push_back(bench::trigger_pattern(i));
    auto set = core::PatternSet::compile(sources);
    if (!set) throw std::runtime_error(set.error().message());
    // One flag per trigger, so a trigger that matches thousands of lines still counts once.
    std::vector<bool> seen(count);
    for (const auto& line : corpus()) {
        for (const int hit : set->matches(line->text())) seen[static_cast<std::size_t>(hit)] = true;
    }
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
}

// The library may call this several times for one count while it settles the iterations; each call
// builds its own channel, manager and sets.
void BM_IncomingLines(benchmark::State& state) {
    const auto& lines = corpus();
    auto [tx, rx] = base::make_channel<core::RuntimeAction>();
    TriggerManager manager(tx);
    add_triggers(manager, static_cast<std::size_t>(state.range(0)));
    // Read after the triggers are added, so the difference covers the building of the sets and not
    // the trigger records.
    const auto before = heap_in_use();
    manager.rebuild_trigger_sets();
    const auto built = heap_in_use() - before;

    std::size_t next = 0;
    std::size_t actions = 0;
    for (auto _ : state) {
        if (!manager.process_incoming_line(lines[next])) state.SkipWithError("line pass failed");
        // The index moves on before the drain test, so the queue is emptied at 1024, 2048, up to
        // 19456, and again at the wrap to 0: 20 drains a pass, inside the timed loop.
        if (++next == lines.size()) next = 0;
        // The session loop takes the actions as they come; so does the benchmark, in batches.
        if ((next & 1023) == 0) {
            while (rx.try_receive()) ++actions;
        }
    }
    while (rx.try_receive()) ++actions;
    state.SetItemsProcessed(state.iterations());
    // Actions left over from an unfinished batch were counted after the loop, so the ratio covers
    // every line processed.
    state.counters["actions_per_line"] =
        static_cast<double>(actions) / static_cast<double>(state.iterations());
    // Worked out after the timed loop with a separate pattern set, so it adds nothing to the line
    // rate.
    state.counters["triggers_matching"] =
        static_cast<double>(triggers_matching_some_line(static_cast<std::size_t>(state.range(0))));
    state.counters["sets_built_bytes"] = static_cast<double>(built);
    // Uses the same starting point as the built figure, so the gap between the two shows what the
    // heap gained while lines were matched. The queue is drained first to keep waiting actions out
    // of it.
    state.counters["sets_after_run_bytes"] = static_cast<double>(heap_in_use() - before);
}

// The count of 0 gives the cost of the line pass alone, a baseline for the other three.
BENCHMARK(BM_IncomingLines)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
