// The flood through a real window: one real session against a game server on 127.0.0.1 writing the ~50
// MiB corpus with 100 triggers, its event stream read on the GUI thread of an offscreen Qt application
// (woken by one coalesced queued call, draining everything), the buffer updates applied to the terminal
// buffer and a real split terminal pane painting at its natural rate. The same run measures the same
// window without the pane (buffer only) for the headless figure. Prints lines a second from the server's
// first byte to the last update applied (target: at least 400,000 and within 20% of the headless figure),
// the longest the session's events waited for the window to drain them (target: under one frame), and the
// frames painted. `bench_terminal_session heavy` runs the trigger-heavy mix instead (the trigger-heavy
// corpus, 100 triggers of which three run JavaScript on most lines) with the program log on a file at the
// level of QUORLE_LOG (debug when unset, as in the program), and prints the records the log got.

#include <fmt/format.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/overloaded.hpp"
#include "core/src/lib/logging.hpp"
#include "core/src/session/event_stream.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "support/corpus.hpp"
#include "support/load_average.hpp"
#include "support/session_bench.hpp"
#include "support/trigger_set.hpp"
#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"

namespace {

using namespace quorle;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
  public:
    std::size_t paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The session pane's part in a flood: the stream, the buffer and, when windowed, the terminal widget.
class BenchWindow {
  public:
    BenchWindow(core::RuntimeThreads& threads, core::SessionId id, bool windowed)
        : stream_(core::event_stream(std::make_shared<const core::SessionParams>(core::SessionParams{
                                         .server_name = core::make_shared_text(bench::kBenchServerName),
                                         .profile_name = core::make_shared_text("Driver"),
                                         .caption = core::make_shared_text(""),
                                         .widget_root = {},
                                         .mapper = nullptr,
                                         .session_id = id,
                                     }),
                                     threads)) {
        if (windowed) {
            pane_ = std::make_unique<ui::SplitTerminalPane>(buffer_, std::make_shared<ui::Selection>());
            pane_->resize(1280, 800);
            pane_->live_view().installEventFilter(&paints_);
            pane_->show();
        }
        stream_.set_notify([this] {
            // One queued call however many events arrive before the window drains.
            if (scheduled_.exchange(true)) return;
            scheduled_at_.store(Clock::now().time_since_epoch().count());
            QMetaObject::invokeMethod(
                &receiver_, [this] { drain(); }, Qt::QueuedConnection);
        });
    }

    // Runs the application's event loop, as the program does, until `done` holds after a drain.
    void pump_until(const std::function<bool()>& done, std::chrono::seconds timeout = 120s) {
        const auto deadline = Clock::now() + timeout;
        QEventLoop loop;
        const auto check = [&] {
            if (done() || ended_ || Clock::now() > deadline) loop.quit();
        };
        after_drain_ = check;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(50);
        drain();
        if (!done()) loop.exec();
        after_drain_ = nullptr;
        if (done()) return;
        if (ended_) throw std::runtime_error("the session ended");
        throw std::runtime_error("timed out");
    }

    void send(core::RuntimeAction action) {
        if (!action_tx_ || !action_tx_->send(std::move(action))) throw std::runtime_error("send failed");
    }

    [[nodiscard]] bool ready() const { return action_tx_.has_value(); }
    [[nodiscard]] bool connected() const { return connected_; }
    [[nodiscard]] std::optional<std::size_t> lines_since_go() const { return lines_since_go_; }
    [[nodiscard]] Clock::time_point last_update() const { return last_update_; }
    [[nodiscard]] Clock::duration longest_wait() const { return longest_wait_; }
    [[nodiscard]] std::size_t paints() const { return paints_.paints; }
    [[nodiscard]] Clock::duration longest_full_wait() const { return longest_full_wait_; }
    [[nodiscard]] std::size_t full_drains() const { return full_drains_; }
    void reset_longest_wait() {
        longest_wait_ = {};
        longest_full_wait_ = {};
        full_drains_ = 0;
    }

  private:
    void drain() {
        Clock::duration waited{};
        if (scheduled_.exchange(false)) {
            const Clock::time_point asked{Clock::duration(scheduled_at_.load())};
            waited = Clock::now() - asked;
            longest_wait_ = std::max(longest_wait_, waited);
        }
        std::size_t events = 0;
        for (;; ++events) {
            auto next = stream_.try_next();
            if (!next) {
                ended_ = next.error() == base::TryReceiveError::Closed;
                break;
            }
            std::visit(
                base::Overloaded{
                    [&](core::SessionEvent::RuntimeReady& ready) { action_tx_ = std::move(ready.action_tx); },
                    [&](core::SessionEvent::Connected&) { connected_ = true; },
                    [&](core::SessionEvent::UpdateBuffer& update) { apply(*update.updates); },
                    [](auto&) {},
                },
                next->event.value);
        }
        if (pane_) pane_->lines_arrived();
        // A drain that takes a full stream's worth found the session waiting for room, or close to it.
        if (events >= kStreamCapacity) {
            ++full_drains_;
            longest_full_wait_ = std::max(longest_full_wait_, waited);
        }
        if (after_drain_) after_drain_();
    }

    void apply(const std::vector<core::BufferUpdate>& updates) {
        for (const core::BufferUpdate& step : updates) {
            if (const auto* append = std::get_if<core::BufferUpdate::Append>(&step.value)) {
                if (!lines_since_go_ && append->line->text() == "go") lines_since_go_ = 0;
                buffer_->push(append->line);
            } else {
                buffer_->ensure_new_line();
                if (lines_since_go_) ++*lines_since_go_;
            }
        }
        last_update_ = Clock::now();
    }

    static constexpr std::size_t kStreamCapacity = 1024;

    QObject receiver_;
    std::function<void()> after_drain_;
    std::size_t full_drains_ = 0;
    Clock::duration longest_full_wait_{};
    std::atomic<bool> scheduled_{false};
    std::atomic<Clock::rep> scheduled_at_{0};
    std::shared_ptr<core::TerminalBuffer> buffer_ = std::make_shared<core::TerminalBuffer>();
    PaintCounter paints_;
    std::unique_ptr<ui::SplitTerminalPane> pane_;
    std::optional<base::Sender<core::RuntimeAction>> action_tx_;
    bool connected_ = false;
    bool ended_ = false;
    std::optional<std::size_t> lines_since_go_;
    Clock::time_point last_update_;
    Clock::duration longest_wait_{};
    // Last: it calls into the members above until it is gone.
    core::SessionStream stream_;
};

// This thread's CPU time: how busy the window's thread was, whatever else the machine runs.
double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The triggers a run adds before it connects.
struct TriggerMix {
    std::size_t count;
    core::RuntimeAction (*trigger)(std::size_t);
};

double run(const std::string& corpus, std::size_t corpus_lines, bool windowed, const TriggerMix& mix) {
    const bench::BenchHome home;
    bench::GameServer server(corpus);
    core::SessionRegistry registry;
    core::RuntimeThreads threads(registry);
    double lines_per_second = 0;
    {
        BenchWindow window(threads, 1, windowed);
        window.pump_until([&] { return window.ready(); });
        for (std::size_t i = 0; i < mix.count; ++i) window.send(mix.trigger(i));
        window.send(
            core::RuntimeAction::Connect{core::make_shared_text("127.0.0.1"), server.port(), std::nullopt});
        window.pump_until([&] { return window.connected(); });
        window.reset_longest_wait();
        const std::size_t paints_before = window.paints();

        const double cpu_before = thread_cpu_seconds();
        window.send(core::RuntimeAction::SendCommand{core::make_shared_text("go")});
        window.pump_until(
            [&] { return window.lines_since_go() && *window.lines_since_go() >= corpus_lines + 1; });
        const double seconds =
            std::chrono::duration<double>(window.last_update() - server.corpus_started()).count();
        lines_per_second = static_cast<double>(corpus_lines) / seconds;
        const double window_cpu = thread_cpu_seconds() - cpu_before;
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        fmt::print(
            "{:>8}: {} lines in {:.3f} s: {:.0f} lines/s; events waited for a drain at most {:.2f} ms; {} "
            "drains "
            "found the stream full, after at most {:.2f} ms",
            windowed ? "windowed" : "headless", corpus_lines, seconds, lines_per_second,
            ms(window.longest_wait()), window.full_drains(), ms(window.longest_full_wait()));
        if (windowed)
            fmt::print(", {} frames painted ({:.0f} a second)", window.paints() - paints_before,
                       static_cast<double>(window.paints() - paints_before) / seconds);
        fmt::print("; the window's thread busy {:.0f}% of the time ({:.2f} us a line)\n",
                   window_cpu / seconds * 100, window_cpu / static_cast<double>(corpus_lines) * 1e6);
        window.send(core::RuntimeAction::Shutdown{});
    }
    threads.join_all();
    return lines_per_second;
}

// The program log as the program sets it up, in a home folder of its own that outlives the runs' homes.
class ProgramLog {
  public:
    ProgramLog() {
        std::string pattern = "/tmp/terminal-bench-log-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        home_ = pattern;
        ::setenv("XDG_DOCUMENTS_DIR", home_.c_str(), 1);
        core::init_logging("bench");
    }
    ~ProgramLog() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // Records written since the last call.
    std::size_t new_records() {
        std::ifstream in(home_ / "quorle" / "quorle.log", std::ios::binary);
        const auto lines = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
        const std::size_t added = lines - seen_;
        seen_ = lines;
        return added;
    }

  private:
    std::filesystem::path home_;
    std::size_t seen_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool heavy = argc > 1 && std::string_view(argv[1]) == "heavy";
    const std::string corpus = heavy ? bench::make_heavy_output() : bench::make_game_output();
    const auto corpus_lines = static_cast<std::size_t>(std::ranges::count(corpus, '\n'));
    const TriggerMix mix = heavy ? TriggerMix{bench::kHeavyTriggers, bench::heavy_bench_trigger}
                                 : TriggerMix{bench::kBenchTriggers, bench::bench_trigger};
    try {
        std::optional<ProgramLog> log;
        if (heavy) {
            log.emplace();
            (void)log->new_records();
            fmt::print("trigger-heavy mix, program log on a file at QUORLE_LOG={}\n",
                       std::getenv("QUORLE_LOG"));
        }
        for (int round = 0; round < 3; ++round) {
            const double headless = run(corpus, corpus_lines, false, mix);
            if (log) fmt::print("  the program log got {} records\n", log->new_records());
            const double windowed = run(corpus, corpus_lines, true, mix);
            if (log) {
                fmt::print("  the program log got {} records (load {})\n", log->new_records(),
                           bench::load_average());
            }
            fmt::print("  windowed is {:.1f}% of headless\n", windowed / headless * 100);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_terminal_session: %s\n", e.what());
        return 1;
    }
    return 0;
}
