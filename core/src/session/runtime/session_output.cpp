// The session output: everything the terminal shows goes through `Runtime::pending_output`, and a flush
// writes it to the session log and hands it to the window as one buffer update.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "base/error.hpp"
#include "base/log.hpp"
#include "base/overloaded.hpp"
#include "base/path_text.hpp"
#include "core/src/lib/home_dir.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"

namespace quorle::core {
namespace {

// Suffixes tried for a session log name that is taken before giving up.
constexpr unsigned kMaxLogNameAttempts = 1000;

SharedStyledLine echo_line(std::string_view text) {
    return std::make_shared<const StyledLine>(StyledLine::echo(text));
}
SharedStyledLine warn_line(std::string_view text) {
    return std::make_shared<const StyledLine>(StyledLine::warn(text));
}

// The error and its causes on one line, for a terminal line.
std::string one_line(const base::Error& error) {
    std::string text = error.message();
    for (const base::Error* cause = error.cause(); cause != nullptr; cause = cause->cause())
        text += ": " + cause->message();
    return text;
}

// What one update adds to the session log: the text of a line, a line feed at a line's end.
std::string_view logged_text(const BufferUpdate& update) {
    static constexpr std::string_view kLineFeed = "\n";
    return std::visit(base::Overloaded{
                          [](const BufferUpdate::Append& a) { return a.line->text(); },
                          [](const BufferUpdate::EnsureNewLine&) { return kLineFeed; },
                          [](const BufferUpdate::ReplaceLast& r) { return std::string_view(r.log_text()); },
                      },
                      update.value);
}

bool ends_unfinished(const std::vector<BufferUpdate>& output) {
    return !output.empty() && std::holds_alternative<BufferUpdate::Append>(output.back().value);
}

}  // namespace

SharedStyledLine Runtime::apply_pending_line_operations(SharedStyledLine line) {
    if (pending_line_operations->empty()) return line;
    // Taken out first: applying an operation must not see the queue change under it.
    std::vector<LineOperation> operations = std::exchange(*pending_line_operations, {});
    for (const LineOperation& operation : operations) {
        line = StyledLine::apply_operation(operation, std::move(line));
        if (!line) return nullptr;
    }
    return line;
}

void Runtime::end_line() {
    pending_output.emplace_back(BufferUpdate::EnsureNewLine{});
    ++*line_number;
    terminal_line = TerminalLine::Ended;
    open_server_line = nullptr;
}

void Runtime::take_off_joined_line() {
    if (!pending_join || pending_join->taken_off) return;
    pending_join->taken_off = true;
    // The log has the shown part already: it ends there.
    pending_output.emplace_back(
        BufferUpdate::ReplaceLast{nullptr, pending_join->shown->text().empty() ? "" : "\n"});
    terminal_line = TerminalLine::Ended;
    open_server_line = nullptr;
}

void Runtime::push_append(SharedStyledLine line) {
    take_off_joined_line();
    pending_output.emplace_back(BufferUpdate::Append{std::move(line)});
    if (terminal_line == TerminalLine::Ended) terminal_line = TerminalLine::Open;
    open_server_line = nullptr;
}

void Runtime::push_lines(std::string_view text, SharedStyledLine (*make)(std::string_view)) {
    take_off_joined_line();
    // Also after an unfinished line that was flushed already, such as a prompt: an echo is a line of its
    // own.
    if (terminal_line == TerminalLine::Open || ends_unfinished(pending_output)) end_line();
    for (;;) {
        const std::size_t lf = text.find('\n');
        push_append(make(text.substr(0, lf)));
        end_line();
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

SharedStyledLine Runtime::complete_line(SharedStyledLine rest) {
    pending_join.reset();
    if (!open_server_line) return rest;
    auto whole = std::make_shared<const StyledLine>(StyledLine::concat(*open_server_line, *rest));
    pending_join = Join{whole, open_server_line};
    return whole;
}

void Runtime::finish_line(SharedStyledLine line, bool partial) {
    if (script_engine) script_engine->set_current_line();
    std::optional<Join> join;
    if (!partial && pending_join && pending_join->whole == line) join = std::exchange(pending_join, {});
    SharedStyledLine kept = apply_pending_line_operations(std::move(line));
    if (partial) {
        if (!kept) return;
        // Server text that begins a line, and the partial lines that continue it, are what a complete line
        // that ends it is joined to.
        SharedStyledLine shown =
            terminal_line == TerminalLine::Ended ? kept
            : open_server_line
                ? std::make_shared<const StyledLine>(StyledLine::concat(*open_server_line, *kept))
                : nullptr;
        push_append(kept);
        open_server_line = std::move(shown);
        return;
    }
    if (!join) {
        if (!kept) return;
        push_append(std::move(kept));
        end_line();
        return;
    }
    const std::string_view shown = join->shown->text();
    if (!kept) {
        if (!join->taken_off) {
            pending_output.emplace_back(BufferUpdate::ReplaceLast{nullptr, shown.empty() ? "" : "\n"});
            terminal_line = TerminalLine::Ended;
            open_server_line = nullptr;
        }
        return;
    }
    // The log has the shown part already: it gets the rest as processed, or as received where an edit
    // reached into the part it has. A terminal whose shown part was taken off starts a new line with it.
    std::string log_text(kept->text().starts_with(shown) ? kept->text().substr(shown.size())
                                                         : join->whole->text().substr(shown.size()));
    pending_output.emplace_back(BufferUpdate::ReplaceLast{std::move(kept), std::move(log_text)});
    end_line();
}

void Runtime::echo_unflushed(std::string_view text) { push_lines(text, echo_line); }

void Runtime::echo_warning_unflushed(std::string_view text) { push_lines(text, warn_line); }

FlushResult Runtime::echo(std::string_view text) {
    echo_unflushed(text);
    return flush_output();
}

FlushResult Runtime::echo_warning(std::string_view text) {
    echo_warning_unflushed(text);
    return flush_output();
}

FlushResult Runtime::send_line(std::string_view text, LocalEcho echo) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text);
    bytes.append("\r\n");
    // Unlike an echo, the local echo continues an unfinished line: a command typed after a prompt.
    if (echo == LocalEcho::On) {
        push_append(std::make_shared<const StyledLine>(StyledLine::output(text)));
        end_line();
    }
    if (connection) {
        if (auto written = connection->write(make_shared_text(std::move(bytes))); !written) {
            base::log::warn(kRuntimeLogTarget, "Error writing to connection: {}", written.error().message());
            echo_warning_unflushed(fmt::format("Send error: {}", written.error().message()));
        }
    }
    return flush_output();
}

FlushResult Runtime::flush_output() {
    if (pending_output.empty()) return std::optional<TaggedSessionEvent>();
    if (session_log) {
        auto logged = [&]() -> base::Result<void> {
            log_text.clear();
            for (const BufferUpdate& update : pending_output) {
                const std::string_view text = logged_text(update);
                if (log_line_ended) {
                    if (std::holds_alternative<BufferUpdate::EnsureNewLine>(update.value)) {
                        log_line_ended = false;
                        continue;
                    }
                    if (!text.empty()) log_line_ended = false;
                }
                log_text += text;
            }
            if (auto r = session_log->write(log_text); !r) return r;
            return session_log->flush();
        }();
        // A full disk must not cost the session its output: the log is given up, the terminal says so once.
        if (!logged) {
            base::log::warn(kRuntimeLogTarget, "Closing the session log after a write error: {}",
                            logged.error().full_description());
            session_log.reset();
            echo_warning_unflushed(
                fmt::format("Session log closed after a write error: {}", one_line(logged.error())));
        }
    }
    const std::size_t flushed = pending_output.size();
    auto updates = std::make_shared<const std::vector<BufferUpdate>>(std::exchange(pending_output, {}));
    // The next read is likely as long: growing from nothing again costs a dozen reallocations every time.
    pending_output.reserve(flushed);
    return TaggedSessionEvent{
        session_id, SessionEvent::UpdateBuffer{std::move(updates), std::exchange(pending_holds, {})}};
}

base::Result<void> Runtime::open_session_log() { return open_session_log(std::chrono::system_clock::now()); }

base::Result<void> Runtime::open_session_log(std::chrono::system_clock::time_point now) {
    auto home = home_dir();
    if (!home) return std::unexpected(std::move(home.error()));
    const std::filesystem::path folder = *home / *server / "logs";
    // A server folder made by hand, or copied without its empty folders, has none yet; the server folder
    // itself is not made here.
    std::error_code made;
    std::filesystem::create_directory(folder, made);
    if (made) {
        return base::fail("Failed to create the session log folder " + base::plain_path(folder),
                          base::system_error(made));
    }
    // A name already taken gets a number: an existing log is never emptied.
    for (unsigned attempt = 0;; ++attempt) {
        const std::filesystem::path path = folder / session_log_file_name(*profile, now, attempt);
        auto created = SessionLog::create_new(path);
        if (created) {
            // The old writer writes out its buffer and closes its file first.
            session_log.reset();
            session_log.emplace(std::move(*created));
            return {};
        }
        std::error_code ec;
        const auto type = std::filesystem::symlink_status(path, ec).type();
        const bool taken = !ec && type != std::filesystem::file_type::not_found;
        if (!taken || attempt + 1 == kMaxLogNameAttempts) return std::unexpected(std::move(created.error()));
    }
}

std::string session_log_file_name(std::string_view profile, std::chrono::system_clock::time_point now,
                                  unsigned attempt) {
    const std::tm local = fmt::localtime(std::chrono::system_clock::to_time_t(now));
    std::string name = fmt::format("{}-{:%Y-%m-%d_%H-%M-%S}", profile, local);
    if (attempt != 0) name += fmt::format("-{}", attempt);
    name += ".log";
    return name;
}

}  // namespace quorle::core
