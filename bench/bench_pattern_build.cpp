// Building the pattern sets of a session start: the time and memory until a session that received its
// aliases and triggers is ready to match. Prints, for patterns with Unicode classes (`\w`, `\s`, `\d`) and
// for the same patterns with ASCII classes:
// - 5,000 triggers of the form `^\w+ (says|tells you) '.*N.*'$`;
// - a start with 1,000 aliases and 1,000 triggers using `\w` (target: ready in under 1 s and 300 MB);
// each as the wall time of adding the automations and building every set, and the growth of the resident
// size and of the heap over the run.

#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/runtime/trigger/trigger_manager.hpp"
#include "support/process_memory.hpp"

namespace {

using namespace quorle;
using bench::reset_peak;
using bench::status_kib;
using Clock = std::chrono::steady_clock;

std::size_t heap_in_use() { return mallinfo2().uordblks; }

core::SharedTexts texts(std::string pattern) {
    return std::make_shared<const std::vector<std::string>>(std::vector<std::string>{std::move(pattern)});
}

void add_trigger(core::TriggerManager& manager, std::size_t n, std::string pattern) {
    auto added =
        manager.add_trigger({.action = core::TriggerAction(core::TriggerAction::JavascriptFunction{n}),
                             .name = core::make_shared_text(fmt::format("trigger {}", n)),
                             .patterns = texts(std::move(pattern)),
                             .raw_patterns = {},
                             .anti_patterns = {},
                             .prompt = false,
                             .enabled = true});
    if (!added) throw std::runtime_error(added.error().message());
}

void add_alias(core::TriggerManager& manager, std::size_t n, std::string pattern) {
    auto added = manager.add_javascript_function_alias(core::make_shared_text(fmt::format("alias {}", n)),
                                                       texts(std::move(pattern)), n);
    if (!added) throw std::runtime_error(added.error().message());
}

// Adds the automations, builds the sets as a session does before its first line and command, and matches one
// line and one command so that nothing is left to build.
void measure(const std::string& name, const std::function<void(core::TriggerManager&)>& add) {
    auto [tx, rx] = base::make_channel<core::RuntimeAction>();
    malloc_trim(0);
    reset_peak();
    const std::size_t resident_before = status_kib("VmRSS:");
    const std::size_t heap_before = heap_in_use();
    const auto started = Clock::now();
    {
        core::TriggerManager manager(tx);
        add(manager);
        manager.rebuild_trigger_sets();
        manager.rebuild_alias_set();
        const auto built = Clock::now();
        const std::size_t heap_built = heap_in_use();
        const std::size_t peak = status_kib("VmHWM:");
        const auto line = std::make_shared<const core::StyledLine>(
            core::StyledLine{"Grendel tells you 'n17 is here'", {}, std::nullopt});
        if (!manager.process_incoming_line(line)) throw std::runtime_error("line pass failed");
        if (!manager.process_outgoing("kill w17 now", 0)) throw std::runtime_error("command pass failed");
        const auto ready = Clock::now();
        fmt::print(
            "{}: built in {:.3f} s, first line and command after {:.3f} s; peak resident +{:.0f} MiB, "
            "heap +{:.0f} MiB\n",
            name, std::chrono::duration<double>(built - started).count(),
            std::chrono::duration<double>(ready - started).count(),
            (static_cast<double>(peak) - static_cast<double>(resident_before)) / 1024,
            (static_cast<double>(heap_built) - static_cast<double>(heap_before)) / (1 << 20));
    }
    while (rx.try_receive()) {
    }
}

void run_cases(bool unicode) {
    const std::string word = unicode ? R"(\w)" : "[A-Za-z0-9_]";
    const std::string space = unicode ? R"(\s)" : "[ \t]";
    const std::string digit = unicode ? R"(\d)" : "[0-9]";
    const std::string kind = unicode ? "Unicode classes" : "ASCII classes";
    measure(fmt::format("5,000 triggers, {}", kind), [&](core::TriggerManager& manager) {
        for (std::size_t n = 0; n < 5000; ++n)
            add_trigger(manager, n, fmt::format("^{}+ (says|tells you) '.*n{}.*'$", word, n));
    });
    measure(fmt::format("1,000 aliases and 1,000 triggers, {}", kind), [&](core::TriggerManager& manager) {
        for (std::size_t n = 0; n < 1000; ++n) {
            add_alias(manager, n, fmt::format("^(?:kill|k){}+w{}{}*(?<target>{}*)$", space, n, space, word));
            add_trigger(manager, n, fmt::format("^{}+ (says|tells you) '.*n{}.*'$", word, n));
        }
        // Some automations use the other classes too.
        for (std::size_t n = 0; n < 100; ++n)
            add_trigger(manager, 1000 + n, fmt::format("^HP: ({}+)/{}+ .*x{}", digit, digit, n));
    });
}

}  // namespace

int main() {
    try {
        run_cases(true);
        run_cases(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pattern_build: %s\n", e.what());
        return 1;
    }
    return 0;
}
