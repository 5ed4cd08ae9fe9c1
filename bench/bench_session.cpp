// One real session end to end: its own thread, a game server on 127.0.0.1, and a headless window that
// consumes the session's event stream as the GUI does (woken by the stream's notify, draining everything,
// applying the buffer updates to a terminal buffer). Prints:
// - throughput in lines a second, from the server's first byte to the last buffer update the window applied,
//   best of a few runs, in three modes: the ~50 MiB game-output corpus with no triggers (target 1,000,000)
//   and with the 100 benchmark triggers (target 500,000), and the trigger-heavy corpus with the heavy set of
//   100 triggers, three of which run a small script on 7 lines of 10 (target 600,000);
// - latency of a command typed while the server is idle, until the server has read it (target: 1 ms);
// - idle cost: process CPU time per second, over 10 s, while the session is connected and idle (target: under
//   0.5% of a core), and while a script's only work is a `setInterval` of 1 s (target: under 1%);
// - how late a script's 10 ms timeout fires, median and maximum over 100 (target: median within 1 ms);
// - resident size after the corpus, with the terminal holding its 10,000 lines.
// - where a line's time goes on the session thread, per mode: each stage of the line path timed on its own
//   (line_breakdown.hpp), beside the whole path's time per line in the best run.
// `bench_session throughput [runs]` prints the throughput modes alone; `none`, `triggers` or `heavy` in place
// of `throughput` runs one of them; `breakdown [mode]` prints the breakdown alone; `memory` prints where a
// session's memory goes: the TypeScript compiler, a session's start, its triggers and connection, the peak of
// the trigger-heavy flood, what the allocator keeps after it, and a second session.

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/overloaded.hpp"
#include "core/src/session/event_stream.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "script_runtime/transpiler.hpp"
#include "support/corpus.hpp"
#include "support/headless_window.hpp"
#include "support/line_breakdown.hpp"
#include "support/load_average.hpp"
#include "support/process_memory.hpp"
#include "support/session_bench.hpp"
#include "support/trigger_set.hpp"

namespace {

using namespace quorle;
using bench::load_average;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using bench::bench_trigger;
using bench::BenchHome;
using bench::GameServer;
using bench::kBenchTriggers;

constexpr int kPings = 200;
constexpr auto kIdleSpan = 10s;
constexpr std::string_view kTimerReport = "timer lateness";

// A user module whose interval, a second after the start, times 100 timeouts of 10 ms one after the other
// and echoes how late they fired; afterwards the interval is its only work.
constexpr std::string_view kTimerModule = R"js(
const late = [];
let started = false;
function next() {
    const armed = performance.now();
    setTimeout(() => {
        late.push(performance.now() - armed - 10);
        if (late.length < 100) return next();
        late.sort((a, b) => a - b);
        echo(`timer lateness over 100 timeouts of 10 ms: median ${late[50].toFixed(3)} ms, max ${late[99].toFixed(3)} ms`);
    }, 10);
}
setInterval(() => {
    if (!started) {
        started = true;
        next();
    }
}, 1000);
)js";

// Watches for the echo of "go", counts the line ends after it and keeps the timer module's report.
class SessionWindow : public bench::HeadlessWindow {
  public:
    SessionWindow(core::RuntimeThreads& threads, core::SessionId id)
        : HeadlessWindow(threads, id, bench::kBenchServerName) {}

    // Line ends applied since the local echo of "go".
    [[nodiscard]] std::optional<std::size_t> lines_since_go() const { return lines_since_go_; }
    [[nodiscard]] Clock::time_point last_update() const { return last_update_; }
    // The last line that began with `kTimerReport`.
    [[nodiscard]] const std::optional<std::string>& timer_report() const { return timer_report_; }

  private:
    void on_updates(const std::vector<core::BufferUpdate>& updates) override {
        for (const core::BufferUpdate& step : updates) {
            if (const auto* append = std::get_if<core::BufferUpdate::Append>(&step.value)) {
                if (!lines_since_go_ && append->line->text() == "go") lines_since_go_ = 0;
                if (append->line->text().starts_with(kTimerReport)) timer_report_ = append->line->text();
            } else if (std::holds_alternative<core::BufferUpdate::EnsureNewLine>(step.value)) {
                if (lines_since_go_) ++*lines_since_go_;
            }
        }
        last_update_ = Clock::now();
    }

    std::optional<std::size_t> lines_since_go_;
    Clock::time_point last_update_;
    std::optional<std::string> timer_report_;
};

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t resident_kib() { return bench::status_kib("VmRSS:"); }

// Process CPU time per second of wall time while the driver sleeps.
void print_idle_cost(std::string_view what) {
    const double cpu_before = cpu_seconds();
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(kIdleSpan);
    const double cpu = cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    fmt::print("{}: {:.2f} ms CPU per second ({:.2f}% of a core) over {:.0f} s\n", what, cpu / wall * 1000,
               cpu / wall * 100, wall);
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One throughput mode: a corpus and the triggers the session gets before it.
struct Mode {
    std::string_view key;
    std::string_view name;
    const std::string& corpus;
    std::size_t triggers;
    core::RuntimeAction (*trigger)(std::size_t);
    double target;
};

std::size_t count_lines(const std::string& corpus) {
    return static_cast<std::size_t>(std::ranges::count(corpus, '\n'));
}

// Lines a second of one run of the mode; with `measure_idle`, the idle figures after it.
double run(const Mode& mode, bool measure_idle) {
    const std::string& corpus = mode.corpus;
    const std::size_t corpus_lines = count_lines(corpus);
    const std::size_t resident_before = resident_kib();
    const BenchHome home;
    GameServer server(corpus);
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    SessionWindow window(threads, 1);

    window.pump_until([&] { return window.ready(); });
    for (std::size_t i = 0; i < mode.triggers; ++i) window.send(mode.trigger(i));
    window.send(
        core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
    window.pump_until([&] { return window.connected(); });

    window.send(core::RuntimeAction::SendCommand{core::make_shared_text("go")});
    // The echo of "go" ends its own line; every corpus line then ends one more.
    window.pump_until(
        [&] { return window.lines_since_go() && *window.lines_since_go() >= corpus_lines + 1; });
    const auto elapsed = window.last_update() - server.corpus_started();
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double lines_per_second = static_cast<double>(corpus_lines) / seconds;
    fmt::print("{}: {} lines ({:.1f} MiB) in {:.3f} s: {:.0f} lines/s, {:.1f} MiB/s (load {})\n", mode.name,
               corpus_lines, static_cast<double>(corpus.size()) / (1 << 20), seconds, lines_per_second,
               static_cast<double>(corpus.size()) / (1 << 20) / seconds, load_average());
    const std::size_t resident_after = resident_kib();
    fmt::print(
        "  resident after the corpus: {:.1f} MiB ({:+.1f} MiB over the driver before the session, which "
        "holds the corpus text), terminal holding {} lines\n",
        static_cast<double>(resident_after) / 1024,
        (static_cast<double>(resident_after) - static_cast<double>(resident_before)) / 1024,
        window.terminal().size());

    if (!measure_idle) {
        window.send(core::RuntimeAction::Shutdown{});
        threads.join_all();
        return lines_per_second;
    }

    std::vector<double> latencies;
    for (int i = 0; i < kPings; ++i) {
        std::this_thread::sleep_for(5ms);
        const auto sent = Clock::now();
        window.send(core::RuntimeAction::SendCommand{core::make_shared_text("ping")});
        latencies.push_back(micros(server.ping_read(static_cast<std::size_t>(i)) - sent));
        window.pump_until([] { return true; });
    }
    std::ranges::sort(latencies);
    fmt::print("command latency over {} idle sends: median {:.0f} us, p99 {:.0f} us, max {:.0f} us\n", kPings,
               latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.back());

    std::this_thread::sleep_for(200ms);
    window.pump_until([] { return true; });
    print_idle_cost("idle connected session");

    window.send(core::RuntimeAction::Shutdown{});
    threads.join_all();
    return lines_per_second;
}

// jemalloc's own figures; the harness runs with the program's allocator, except in the sanitizer builds,
// which keep their own (and have no such function).
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

struct MemoryFigures {
    double resident = 0;            // MiB, the process's resident set
    double anonymous = 0;           // MiB of it not backed by files
    double peak = 0;                // MiB, the highest resident set since the last reset
    double allocated = 0;           // MiB the program holds in the allocator
    double allocator_resident = 0;  // MiB the allocator keeps resident, its free pages included
    double allocator_retained = 0;  // MiB of address space the allocator keeps unmapped for later
};

double status_mib(std::string_view field) { return static_cast<double>(bench::status_kib(field)) / 1024; }

double allocator_mib(const char* name) {
    if (mallctl == nullptr) return -1;
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    (void)mallctl("epoch", &epoch, &size, &epoch, size);
    std::size_t value = 0;
    size = sizeof value;
    if (mallctl(name, &value, &size, nullptr, 0) != 0) return -1;
    return static_cast<double>(value) / (1 << 20);
}

MemoryFigures memory_now() {
    return {status_mib("VmRSS:"),
            status_mib("RssAnon:"),
            status_mib("VmHWM:"),
            allocator_mib("stats.allocated"),
            allocator_mib("stats.resident"),
            allocator_mib("stats.retained")};
}

void print_memory(std::string_view stage, const MemoryFigures& now, const MemoryFigures& before) {
    // V8's heaps are mapped by V8 itself, so anonymous memory outside the allocator is mostly theirs (and the
    // threads' stacks).
    const auto outside = [](const MemoryFigures& f) { return f.anonymous - f.allocator_resident; };
    fmt::print(
        "  {:<44} resident {:6.1f} MiB ({:+6.1f}), peak {:6.1f}; allocator: live {:5.1f} ({:+5.1f}), "
        "resident "
        "{:5.1f} ({:+5.1f}), retained {:5.1f}; anonymous outside the allocator {:5.1f} ({:+5.1f})\n",
        stage, now.resident, now.resident - before.resident, now.peak, now.allocated,
        now.allocated - before.allocated, now.allocator_resident,
        now.allocator_resident - before.allocator_resident, now.allocator_retained, outside(now),
        outside(now) - outside(before));
}

// Where a session's memory goes, stage by stage, each figure beside its change from the stage before.
void run_memory(const std::string& corpus) {
    const std::size_t corpus_lines = count_lines(corpus);
    const BenchHome home;
    MemoryFigures last = memory_now();
    const auto stage = [&](std::string_view what) {
        const MemoryFigures now = memory_now();
        print_memory(what, now, last);
        last = now;
    };
    fmt::print("memory, trigger-heavy corpus (load {})\n", load_average());
    stage("driver holding the corpus");
    GameServer server(corpus);
    const std::string no_corpus;
    GameServer second_server(no_corpus);
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    SessionWindow window(threads, 1);
    window.pump_until([&] { return window.ready(); });
    auto& transpiler = script::Transpiler::shared();
    if (transpiler.running()) {
        // A first run: the built-in modules needed the compiler.
        stage("session started, TypeScript compiler started");
        transpiler.wait_until_warm();
        stage("TypeScript compiler after its warm-up");
        while (transpiler.running()) std::this_thread::sleep_for(50ms);
        stage("TypeScript compiler let go when idle");
    } else {
        stage("session started (built-in modules from the last run)");
    }
    for (std::size_t i = 0; i < bench::kHeavyTriggers; ++i) window.send(bench::heavy_bench_trigger(i));
    window.send(
        core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
    window.pump_until([&] { return window.connected(); });
    std::this_thread::sleep_for(1s);
    stage("100 triggers, connected, idle 1 s");
    bench::reset_peak();
    window.send(core::RuntimeAction::SendCommand{core::make_shared_text("go")});
    window.pump_until(
        [&] { return window.lines_since_go() && *window.lines_since_go() >= corpus_lines + 1; });
    stage("after the flood (peak: during it)");
    std::this_thread::sleep_for(12s);
    window.pump_until([] { return true; });
    stage("idle 12 s after the flood");

    SessionWindow second(threads, 2);
    second.pump_until([&] { return second.ready(); });
    for (std::size_t i = 0; i < bench::kHeavyTriggers; ++i) second.send(bench::heavy_bench_trigger(i));
    second.send(core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), second_server.port(),
                                             std::nullopt});
    second.pump_until([&] { return second.connected(); });
    std::this_thread::sleep_for(1s);
    stage("a second session, connected, idle 1 s");
    second.send(core::RuntimeAction::Shutdown{});
    window.send(core::RuntimeAction::Shutdown{});
    threads.join_all();
}

core::RuntimeAction no_trigger(std::size_t) { throw std::logic_error("the mode has no triggers"); }

// A connected session whose user module keeps a timer of 1 s armed.
void run_with_interval() {
    const BenchHome home;
    const std::filesystem::path modules = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / "quorle" /
                                          bench::kBenchServerName / "modules";
    std::filesystem::create_directories(modules);
    std::ofstream(modules / "timer.js") << kTimerModule;
    const std::string no_corpus;
    GameServer server(no_corpus);
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    SessionWindow window(threads, 1);
    window.pump_until([&] { return window.ready(); });
    window.send(
        core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
    window.pump_until([&] { return window.connected(); });
    window.pump_until([&] { return window.timer_report().has_value(); });
    fmt::print("{}\n", *window.timer_report());
    print_idle_cost("connected session with a setInterval of 1 s");
    window.send(core::RuntimeAction::Shutdown{});
    threads.join_all();
}

}  // namespace

int main(int argc, char** argv) {
    // "throughput" runs the three modes, "none", "triggers" or "heavy" one of them.
    const std::string_view only = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    const bool throughput_only = !only.empty();
    const int runs = argc > 2 && only != "breakdown" ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string corpus = bench::make_game_output();
    const std::string heavy = bench::make_heavy_output();
    const std::vector<Mode> modes = {
        {"none", "no triggers         ", corpus, 0, no_trigger, 1'000'000},
        {"triggers", "100 triggers        ", corpus, kBenchTriggers, bench_trigger, 500'000},
        {"heavy", "trigger-heavy (100) ", heavy, bench::kHeavyTriggers, bench::heavy_bench_trigger, 600'000},
    };
    try {
        if (only == "memory") {
            run_memory(heavy);
            return 0;
        }
        if (only == "breakdown") {
            const BenchHome home;
            const std::string_view which = argc > 2 ? std::string_view(argv[2]) : std::string_view();
            for (const Mode& mode : modes)
                if (which.empty() || which == mode.key)
                    bench::print_line_breakdown(
                        mode.key, bench::measure_line_breakdown(mode.corpus, mode.triggers, mode.trigger));
            return 0;
        }
        fmt::print("throughput, best of {} runs per mode (load average before: {})\n", runs, load_average());
        std::vector<double> best(modes.size(), 0.0);
        for (int r = 0; r < runs; ++r) {
            for (std::size_t m = 0; m < modes.size(); ++m) {
                if (only.empty() || only == "throughput" || only == modes[m].key)
                    best[m] = std::max(best[m], run(modes[m], false));
            }
        }
        for (std::size_t m = 0; m < modes.size(); ++m) {
            if (best[m] == 0.0) continue;
            fmt::print("best {}: {:.0f} lines/s (target {:.0f}: {})\n", modes[m].name, best[m],
                       modes[m].target, best[m] >= modes[m].target ? "met" : "missed");
        }
        if (throughput_only) return 0;
        {
            const BenchHome home;
            for (std::size_t m = 0; m < modes.size(); ++m) {
                fmt::print("whole path in the best run, {}: {:.0f} ns per line\n", modes[m].key,
                           1e9 / best[m]);
                bench::print_line_breakdown(
                    modes[m].key,
                    bench::measure_line_breakdown(modes[m].corpus, modes[m].triggers, modes[m].trigger));
            }
        }
        (void)run(modes[1], true);
        run_with_interval();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session: %s\n", e.what());
        return 1;
    }
    return 0;
}
