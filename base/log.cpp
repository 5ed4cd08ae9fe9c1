/*
 * Carries log records to one file descriptor and to the captures that are alive. write tests the
 * level, wraps the text in an spdlog message, and hands it first to the file sink, then to the
 * captures; the sinks share one line layout. The file sink is reached through an atomic pointer
 * without a lock, while the capture list is guarded by a shared mutex. The maximum level is one
 * value for the whole process and starts at Off, so a LogCapture changes what reaches the file as
 * well.
 */
#include "base/log.hpp"

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <shared_mutex>

namespace quorle::base::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(Level::Off)};

// Together with from_spdlog this is a lossless round trip for our levels, which the formatter
// relies on: it sees only the spdlog level and maps it back.
spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Error:
            return spdlog::level::err;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Info:
            return spdlog::level::info;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Trace:
            return spdlog::level::trace;
        case Level::Off:
            break;
    }
    return spdlog::level::off;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::critical:
        case spdlog::level::err:
            return Level::Error;
        case spdlog::level::warn:
            return Level::Warn;
        case spdlog::level::info:
            return Level::Info;
        case spdlog::level::debug:
            return Level::Debug;
        case spdlog::level::trace:
            return Level::Trace;
        default:
            return Level::Off;
    }
}

// The level in brackets and the blank after it.
std::string_view level_tag(Level level) {
    switch (level) {
        case Level::Error:
            return "[ERROR] ";
        case Level::Warn:
            return "[WARN] ";
        case Level::Info:
            return "[INFO] ";
        case Level::Debug:
            return "[DEBUG] ";
        case Level::Trace:
            return "[TRACE] ";
        case Level::Off:
            break;
    }
    return "[OFF] ";
}

void append(spdlog::memory_buf_t& out, std::string_view text) {
    out.append(text.data(), text.data() + text.size());
}

void append_number(spdlog::memory_buf_t& out, std::uint64_t number) {
    const fmt::format_int digits(number);
    out.append(digits.data(), digits.data() + digits.size());
}

// Everything of a record's line before its message, written straight into the record's buffer: a record's
// cost should be little more than its write.
void append_prefix(spdlog::memory_buf_t& out, Level level, std::string_view target,
                   std::chrono::system_clock::time_point time, std::uint64_t thread, const char* file,
                   std::uint_least32_t line) {
    constexpr std::int64_t kSecondsADay = 24 * 60 * 60;
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    // The remainder is made non-negative for times before 1970: -1 gives -1, then 86399, which is
    // 23:59:59. No time zone is applied, so the clock shows UTC.
    const auto of_day = static_cast<unsigned>(((seconds % kSecondsADay) + kSecondsADay) % kSecondsADay);
    const unsigned parts[3] = {of_day / 3600, of_day / 60 % 60, of_day % 60};
    char clock[9] = {'0', '0', ':', '0', '0', ':', '0', '0', ' '};
    // The parts stay below 60, so two digits suffice, and i * 3 steps over the colons: second 3725
    // of the day gives 1, 2, 5 and "01:02:05 ". The array has no terminator; its size is the
    // text's length.
    for (int i = 0; i < 3; ++i) {
        clock[i * 3] = static_cast<char>('0' + parts[i] / 10);
        clock[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    out.append(clock, clock + sizeof clock);
    append(out, level_tag(level));
    // Relies on the order of the enumerators: Trace must compare above Debug for a trace record to
    // carry thread and target too.
    if (level >= Level::Debug) {
        out.push_back('(');
        append_number(out, thread);
        append(out, ") ");
        append(out, target);
        append(out, ": ");
    }
    if (level == Level::Trace) {
        out.push_back('[');
        append(out,
               file != nullptr && *file != '\0' ? std::string_view(file) : std::string_view("<unknown>"));
        out.push_back(':');
        if (line > 0) {
            append_number(out, line);
        } else {
            append(out, "<unknown>");
        }
        append(out, "] ");
    }
}

// The record's target travels in log_msg::logger_name, so one formatter serves every target.
class RecordFormatter final : public spdlog::formatter {
  public:
    // The thread printed is whatever msg.thread_id holds; write replaces spdlog's own value with
    // thread_number before a message gets here.
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        append_prefix(dest, from_spdlog(msg.level), {msg.logger_name.data(), msg.logger_name.size()},
                      msg.time, msg.thread_id, msg.source.filename,
                      static_cast<std::uint_least32_t>(msg.source.line));
        dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
        dest.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<RecordFormatter>(); }
};

// A sink whose layout is always the record format: the sink API's pattern and formatter setters are ignored.
class RecordSink : public spdlog::sinks::sink {
  public:
    // Nothing to do, as neither sink holds records back in a buffer.
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  protected:
    // Has no state and writes only to the buffer it is given, so concurrent log calls can share it
    // without a lock.
    RecordFormatter formatter_;
};

// Writes every record straight to the file descriptor, the whole line in one write: no buffer to lose at a
// crash. No lock of ours: the kernel holds a regular file's position lock through each write, so records of
// different threads never interleave within a line.
class FdSink final : public RecordSink {
  public:
    // Takes ownership of the descriptor; the destructor closes it.
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() override { ::close(fd_); }

    void log(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_.format(msg, buf);
        const char* p = buf.data();
        std::size_t left = buf.size();
        // After a short write the loop goes on at the first unwritten byte. An interrupted call
        // wrote nothing and is repeated; after another error the rest of the record is dropped,
        // because log returns nothing to report it with.
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

  private:
    int fd_;
};

// Shares the buffer with its LogCapture. The buffer's address also identifies the sink when the
// capture ends and removes it from the list.
class CaptureSink final : public RecordSink {
  public:
    explicit CaptureSink(std::shared_ptr<LogCapture::Buffer> buffer) : buffer_(std::move(buffer)) {}
    const LogCapture::Buffer* buffer() const { return buffer_.get(); }

    void log(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_.format(msg, buf);
        // The formatter ends the line with a line feed, so there is at least one byte, and the
        // last one is cut off here.
        std::string line(buf.data(), buf.size() - 1);
        // Needed although write already holds a lock: that one is shared, so several threads can
        // append at once.
        std::lock_guard lock(buffer_->mutex);
        buffer_->lines.push_back(std::move(line));
    }

  private:
    std::shared_ptr<LogCapture::Buffer> buffer_;
};

// The common message, whose fields are all a bare "{}" of a text or an integer, without fmt's general
// machinery; false (with `out` partly written) for anything else, which fmt then formats from the start.
// The result is the same text fmt gives.
bool format_plain_fields(fmt::memory_buffer& out, std::string_view format, const fmt::format_args& args) {
    int next = 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t brace = from;
        while (brace < format.size() && format[brace] != '{' && format[brace] != '}') ++brace;
        if (brace == format.size()) break;
        // Leaves escaped braces, "{0}", "{:x}" and a lone brace to fmt; only "{}" goes on.
        if (format[brace] == '}' || brace + 1 >= format.size() || format[brace + 1] != '}') return false;
        out.append(format.data() + from, format.data() + brace);
        const bool appended = fmt::visit_format_arg(
            [&](auto value) {
                using T = decltype(value);
                if constexpr (std::is_same_v<T, const char*>) {
                    if (value == nullptr) return false;
                    out.append(std::string_view(value));
                    return true;
                } else if constexpr (std::is_same_v<T, fmt::string_view>) {
                    out.append(value);
                    return true;
                } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned> ||
                                     std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>) {
                    const fmt::format_int digits(value);
                    out.append(digits.data(), digits.data() + digits.size());
                    return true;
                } else {
                    // Covers bool, char, floating point and custom types, and also a missing
                    // argument, which fmt then reports as an error.
                    return false;
                }
            },
            args.get(next++));
        if (!appended) return false;
        // Steps over the "{}". In "a {} b" the brace is at 2, so "a " was copied before the
        // argument and the tail " b" starts at 4.
        from = brace + 2;
    }
    out.append(format.data() + from, format.data() + format.size());
    return true;
}

struct Sinks {
    // Guards file_owner and captures: exclusive to change them, shared to walk the captures.
    std::shared_mutex mutex;
    // Installed once and kept for the whole process, so a record reads it without the mutex.
    std::unique_ptr<FdSink> file_owner;
    std::atomic<FdSink*> file{nullptr};
    std::vector<std::shared_ptr<CaptureSink>> captures;
    // Mirrors captures.size(), so that write can skip the mutex when no capture exists.
    std::atomic<std::size_t> capture_count{0};
};

// Built on first use, so a record logged while other static objects are being constructed still
// finds it ready.
Sinks& sinks() {
    static Sinks s;
    return s;
}

}  // namespace

void set_max_level(Level level) noexcept {
    g_max_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

Level max_level() noexcept { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

// Owns `fd` from the call on, whatever the outcome: a second install closes it and fails, and the
// first sink stays in place.
Result<void> install_file_logger(int fd) {
    auto& s = sinks();
    std::unique_lock lock(s.mutex);
    if (s.file_owner) {
        ::close(fd);
        return fail("Failed to initialize file logger");
    }
    s.file_owner = std::make_unique<FdSink>(fd);
    // The release store pairs with the acquire load in write: a thread that sees the pointer also
    // sees the finished sink.
    s.file.store(s.file_owner.get(), std::memory_order_release);
    return {};
}

// Numbers threads from 1 in the order of their first call here; a thread keeps its number for
// life.
std::uint64_t thread_number() noexcept {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void write(Level level, std::string_view target, std::string_view message,
           const std::source_location& location) {
    if (!enabled(level)) return;
    // The message only views target and text, which therefore need to last just for this call: the
    // sinks render their own line before returning.
    spdlog::details::log_msg msg(
        spdlog::source_loc{location.file_name(), static_cast<int>(location.line()), location.function_name()},
        spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
        spdlog::string_view_t(message.data(), message.size()));
    msg.thread_id = thread_number();
    auto& s = sinks();
    if (FdSink* file = s.file.load(std::memory_order_acquire)) file->log(msg);
    if (s.capture_count.load(std::memory_order_acquire) == 0) return;
    // While this is held, a LogCapture can be neither added nor removed, so the sinks in the loop
    // stay alive.
    std::shared_lock lock(s.mutex);
    for (const auto& capture : s.captures) capture->log(msg);
}

void write_formatted(Level level, std::string_view target, const std::source_location& location,
                     fmt::string_view format, fmt::format_args args) {
    fmt::memory_buffer message;
    if (!format_plain_fields(message, {format.data(), format.size()}, args)) {
        // The quick path may have copied some text before giving up, and fmt starts over from the
        // beginning.
        message.clear();
        fmt::vformat_to(fmt::appender(message), format, args);
    }
    write(level, target, {message.data(), message.size()}, location);
}

// Gives the same line as the sinks but without the line feed. Time and thread come from the
// caller, so the result depends on the arguments alone.
std::string format_record(Level level, std::string_view target, std::string_view message,
                          std::chrono::system_clock::time_point time, std::uint64_t thread_number,
                          const char* file, std::uint_least32_t line) {
    spdlog::memory_buf_t out;
    append_prefix(out, level, target, time, thread_number, file, line);
    append(out, message);
    return {out.data(), out.size()};
}

// Registers the sink before changing the level, so that a record admitted by the new level already
// finds the capture.
LogCapture::LogCapture(Level level) : buffer_(std::make_shared<Buffer>()), previous_(max_level()) {
    {
        auto& s = sinks();
        std::unique_lock lock(s.mutex);
        s.captures.push_back(std::make_shared<CaptureSink>(buffer_));
        s.capture_count.store(s.captures.size(), std::memory_order_release);
    }
    set_max_level(level);
}

// Captures that overlap must end in reverse order, since each puts back the level it found. With
// Off, then Info, then Trace, ending the inner one restores Info and the outer one Off.
LogCapture::~LogCapture() {
    set_max_level(previous_);
    auto& s = sinks();
    std::unique_lock lock(s.mutex);
    std::erase_if(s.captures, [&](const auto& c) { return c->buffer() == buffer_.get(); });
    s.capture_count.store(s.captures.size(), std::memory_order_release);
}

// Returns a copy made under the lock, so later records do not change it.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(buffer_->mutex);
    return buffer_->lines;
}

// Searches line by line, prefix included; a text that spans two records is not found.
bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(buffer_->mutex);
    return std::any_of(buffer_->lines.begin(), buffer_->lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace quorle::base::log
