#pragma once
// The program log facade: records with a level and a target (a module path), written by one process-wide file
// logger. A record's line layout depends on its level; every record is written and flushed as it is logged.

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"

namespace quorle::base::log {

// From least to most verbose; Off admits nothing and is the level before the log is set up.
enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

void set_max_level(Level level) noexcept;
[[nodiscard]] Level max_level() noexcept;
[[nodiscard]] inline bool enabled(Level level) noexcept {
    return level <= max_level() && level != Level::Off;
}

// Installs the process-wide file logger on an already opened file, which it then owns. A second call fails
// with "Failed to initialize file logger".
[[nodiscard]] Result<void> install_file_logger(int fd);

// One record. Callers normally use the level functions below, which check the level first.
void write(Level level, std::string_view target, std::string_view message,
           const std::source_location& location);
// One record whose message is formatted into a buffer on the stack first, so a record allocates nothing.
void write_formatted(Level level, std::string_view target, const std::source_location& location,
                     fmt::string_view format, fmt::format_args args);

// The line of one record, without its line feed: time (UTC), level, and for debug and trace the thread
// counter and target, for trace the source location.
[[nodiscard]] std::string format_record(Level level, std::string_view target, std::string_view message,
                                        std::chrono::system_clock::time_point time,
                                        std::uint64_t thread_number, const char* file,
                                        std::uint_least32_t line);

// The process-local number of the calling thread (1 for the first thread that asks, then 2, ...).
[[nodiscard]] std::uint64_t thread_number() noexcept;

template <class... Args>
struct FormatAt {
    fmt::format_string<Args...> format;
    std::source_location location;

    template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
    consteval FormatAt(const S& text, std::source_location where = std::source_location::current())
        : format(text), location(where) {}
};

template <class... Args>
void log_at(Level level, std::string_view target, const FormatAt<std::type_identity_t<Args>...>& f,
            Args&&... args) {
    if (!enabled(level)) return;
    write_formatted(level, target, f.location, f.format, fmt::make_format_args(args...));
}

template <class... Args>
void error(std::string_view target, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    log_at<Args...>(Level::Error, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    log_at<Args...>(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    log_at<Args...>(Level::Info, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    log_at<Args...>(Level::Debug, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view target, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    log_at<Args...>(Level::Trace, target, f, std::forward<Args>(args)...);
}

// For tests: while alive, collects every formatted record line and raises the maximum level to `level`
// (restoring the previous level when destroyed).
class LogCapture {
  public:
    explicit LogCapture(Level level = Level::Trace);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    // True when some record's line contains `text`.
    [[nodiscard]] bool contains(std::string_view text) const;

    struct Buffer {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };

  private:
    std::shared_ptr<Buffer> buffer_;
    Level previous_;
};

}  // namespace quorle::base::log
