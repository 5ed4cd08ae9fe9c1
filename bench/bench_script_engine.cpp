// Figures of a session's script engine: creation (the cost of a session start or reload before the user's
// modules), and the runs of a trigger's compiled script and of a callback with the matches of one line.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/channel.hpp"
#include "base/log.hpp"
#include "core/src/session/runtime/script_engine/elapsed_text.hpp"
#include "core/src/session/runtime/script_engine/log_target.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/session/runtime/trigger/trigger_manager.hpp"
#include "support/bench_engine.hpp"
#include "support/process_memory.hpp"

namespace {

using namespace quorle;
using bench::status_kib;
using core::RuntimeAction;
using core::ScriptEngine;

// A home folder of the benchmark's own for as long as the program runs.
class BenchHome {
  public:
    BenchHome() {
        std::string pattern = "/tmp/script-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        ::setenv("XDG_DOCUMENTS_DIR", path_.c_str(), 1);
    }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

  private:
    std::filesystem::path path_;
};

struct Session {
    Session() : channel(base::make_channel<RuntimeAction>()), triggers(channel.first) {}

    ScriptEngine make_engine() { return bench::make_bench_engine(io, channel.first, line_counter); }
    void drain() {
        while (channel.second.try_receive()) {
        }
    }

    asio::io_context io;
    std::pair<base::Sender<RuntimeAction>, base::Receiver<RuntimeAction>> channel;
    core::TriggerManager triggers;
    core::LineCounter line_counter = std::make_shared<std::size_t>(0);
};

const core::Matches kMatches = {{"0", "You hit the orc with your sword."}, {"1", "orc"}, {"weapon", "sword"}};

void BM_CreateEngine(benchmark::State& state) {
    Session session;
    for (auto _ : state) {
        ScriptEngine engine = session.make_engine();
        benchmark::DoNotOptimize(&engine);
    }
}
BENCHMARK(BM_CreateEngine)->Unit(benchmark::kMillisecond);

// The figures to watch are the runs with a 3-capture matches object and no command: "3 captures" of
// BM_RunScript and BM_CallFunction, without the program log. The command cases add the alias pass of the
// command, and BM_RunLogged the info record that every run writes, whose cost alone is BM_InfoRecord.
enum class Work { ThreeCaptures, CountsInAGlobal, SendsACommand };

const char* label(Work work) {
    switch (work) {
        case Work::ThreeCaptures:
            return "3 captures, no command";
        case Work::CountsInAGlobal:
            return "3 captures, counts in a global";
        case Work::SendsACommand:
            return "3 captures, sends a command";
    }
    return "";
}

void BM_RunScript(benchmark::State& state) {
    const auto work = static_cast<Work>(state.range(0));
    Session session;
    ScriptEngine engine = session.make_engine();
    const char* source = work == Work::ThreeCaptures ? "const target = matches[1]; target.length"
                         : work == Work::CountsInAGlobal
                             ? "const hits = (globalThis.hits || 0) + 1; globalThis.hits = hits;"
                             : "const target = matches[1]; 'kill ' + target";
    const std::size_t index = engine.add_script(source).value();
    for (auto _ : state) {
        auto outcome = engine.run_script(session.triggers, index, kMatches, 0);
        benchmark::DoNotOptimize(outcome);
        session.drain();
    }
    state.SetLabel(label(work));
}
BENCHMARK(BM_RunScript)
    ->Arg(static_cast<int>(Work::ThreeCaptures))
    ->Arg(static_cast<int>(Work::CountsInAGlobal))
    ->Arg(static_cast<int>(Work::SendsACommand))
    ->Unit(benchmark::kMicrosecond);

void BM_CallFunction(benchmark::State& state) {
    const auto work = static_cast<Work>(state.range(0));
    Session session;
    ScriptEngine engine = session.make_engine();
    {
        script::JsRuntime::Scope scope(engine.js_runtime());
        const char* callback = work == Work::ThreeCaptures ? "(m) => m[1].length" : "(m) => 'kill ' + m[1]";
        const std::string setup =
            std::string("core.ops.op_quorle_create_javascript_function_alias('a', [], ") + callback + ")";
        if (!engine.js_runtime().evaluate_script("setup.js", setup)) throw std::runtime_error("setup failed");
    }
    session.drain();
    for (auto _ : state) {
        auto outcome = engine.call_function(session.triggers, 0, kMatches, 0);
        benchmark::DoNotOptimize(outcome);
        session.drain();
    }
    state.SetLabel(label(work));
}
BENCHMARK(BM_CallFunction)
    ->Arg(static_cast<int>(Work::ThreeCaptures))
    ->Arg(static_cast<int>(Work::SendsACommand))
    ->Unit(benchmark::kMicrosecond);

// The 3-capture run with the info record of every run, written to a file of the benchmark's home as the
// program log writes it.
void BM_RunLogged(benchmark::State& state) {
    Session session;
    ScriptEngine engine = session.make_engine();
    const std::size_t index = engine.add_script("const target = matches[1]; target.length").value();
    base::log::set_max_level(base::log::Level::Info);
    for (auto _ : state) {
        auto outcome = engine.run_script(session.triggers, index, kMatches, 0);
        benchmark::DoNotOptimize(outcome);
    }
    base::log::set_max_level(base::log::Level::Off);
    state.SetLabel("3 captures, with the info record");
}
BENCHMARK(BM_RunLogged)->Unit(benchmark::kMicrosecond);

// The info record alone, as a run writes it: one unbuffered write of the formatted line.
void BM_InfoRecord(benchmark::State& state) {
    base::log::set_max_level(base::log::Level::Info);
    for (auto _ : state) {
        base::log::info(core::kScriptEngineLogTarget, "Script execution on {} took {}",
                        kMatches.front().second, core::elapsed_text(std::chrono::nanoseconds(1234)));
    }
    base::log::set_max_level(base::log::Level::Off);
    state.SetLabel("the record's own cost");
}
BENCHMARK(BM_InfoRecord)->Unit(benchmark::kMicrosecond);

// The floor under a record: the same bytes written with one write to a file opened as the program log is.
void BM_RecordWriteAlone(benchmark::State& state) {
    const auto file = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / "write-alone.log";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const std::string record =
        fmt::format("03:41:07 [INFO] Script execution on {} took 1.234µs\n", kMatches.front().second);
    for (auto _ : state) benchmark::DoNotOptimize(::write(fd, record.data(), record.size()));
    ::close(fd);
    state.SetLabel("one write of the record's bytes");
}
BENCHMARK(BM_RecordWriteAlone)->Unit(benchmark::kMicrosecond);

// The memory a session costs after one of its scripts ran out of heap: the engine is stopped and dropped, and
// a new one built, as the session does. Resident sizes in MiB before the run, at the peak and afterwards.
void BM_OutOfMemoryThenRebuild(benchmark::State& state) {
    Session session;
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        std::optional<ScriptEngine> engine(session.make_engine());
        before = static_cast<double>(status_kib("VmRSS:")) / 1024;
        const std::size_t index =
            engine->add_script("let a = []; for (;;) a.push(new Array(1e6).fill(1));").value();
        auto outcome = engine->run_script(session.triggers, index, kMatches, 0);
        benchmark::DoNotOptimize(outcome);
        if (!engine->js_runtime().out_of_memory()) throw std::runtime_error("the script did not run out");
        engine.reset();
        session.drain();
        engine.emplace(session.make_engine());
        after = static_cast<double>(status_kib("VmRSS:")) / 1024;
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_peak_MiB"] = static_cast<double>(status_kib("VmHWM:")) / 1024;
    state.counters["rss_after_MiB"] = after;
}
BENCHMARK(BM_OutOfMemoryThenRebuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const BenchHome home;
    const int log_fd =
        ::open((home.path() / "quorle.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0 || !base::log::install_file_logger(log_fd)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
