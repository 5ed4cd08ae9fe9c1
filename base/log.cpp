#include "base/log.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <shared_mutex>

namespace quorle::base::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(Level::Off)};

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Error: return spdlog::level::err;
        case Level::Warn: return spdlog::level::warn;
        case Level::Info: return spdlog::level::info;
        case Level::Debug: return spdlog::level::debug;
        case Level::Trace: return spdlog::level::trace;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::critical:
        case spdlog::level::err: return Level::Error;
        case spdlog::level::warn: return Level::Warn;
        case spdlog::level::info: return Level::Info;
        case spdlog::level::debug: return Level::Debug;
        case spdlog::level::trace: return Level::Trace;
        default: return Level::Off;
    }
}

// The record's target travels in log_msg::logger_name, so one formatter serves every target.
class RecordFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        std::string line = format_record(from_spdlog(msg.level), {msg.logger_name.data(), msg.logger_name.size()},
                                         {msg.payload.data(), msg.payload.size()}, msg.time, msg.thread_id,
                                         msg.source.filename, static_cast<std::uint_least32_t>(msg.source.line));
        line += '\n';
        dest.append(line.data(), line.data() + line.size());
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<RecordFormatter>(); }
};

// Writes every record straight to the file descriptor: no buffer to lose at a crash.
class FdSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() override { ::close(fd_); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        const char* p = buf.data();
        std::size_t left = buf.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    void flush_() override {}

private:
    int fd_;
};

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CaptureSink(std::shared_ptr<LogCapture::Buffer> buffer) : buffer_(std::move(buffer)) {}
    const LogCapture::Buffer* buffer() const { return buffer_.get(); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        std::string line(buf.data(), buf.size());
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::lock_guard lock(buffer_->mutex);
        buffer_->lines.push_back(std::move(line));
    }
    void flush_() override {}

private:
    std::shared_ptr<LogCapture::Buffer> buffer_;
};

struct Sinks {
    std::shared_mutex mutex;
    std::shared_ptr<spdlog::sinks::sink> file;
    std::vector<std::shared_ptr<CaptureSink>> captures;
};

Sinks& sinks() {
    static Sinks s;
    return s;
}

std::shared_ptr<spdlog::sinks::sink> with_formatter(std::shared_ptr<spdlog::sinks::sink> sink) {
    sink->set_formatter(std::make_unique<RecordFormatter>());
    sink->set_level(spdlog::level::trace);
    return sink;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "OFF";
}

}  // namespace

void set_max_level(Level level) noexcept { g_max_level.store(static_cast<int>(level), std::memory_order_relaxed); }

Level max_level() noexcept { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

Result<void> install_file_logger(int fd) {
    auto& s = sinks();
    std::unique_lock lock(s.mutex);
    if (s.file) {
        ::close(fd);
        return fail("Failed to initialize file logger");
    }
    s.file = with_formatter(std::make_shared<FdSink>(fd));
    return {};
}

std::uint64_t thread_number() noexcept {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void write(Level level, std::string_view target, std::string_view message, const std::source_location& location) {
    if (!enabled(level)) return;
    spdlog::details::log_msg msg(
        spdlog::source_loc{location.file_name(), static_cast<int>(location.line()), location.function_name()},
        spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
        spdlog::string_view_t(message.data(), message.size()));
    msg.thread_id = thread_number();
    auto& s = sinks();
    std::shared_lock lock(s.mutex);
    if (s.file) s.file->log(msg);
    for (const auto& capture : s.captures) capture->log(msg);
}

std::string format_record(Level level, std::string_view target, std::string_view message,
                          std::chrono::system_clock::time_point time, std::uint64_t thread_number,
                          const char* file, std::uint_least32_t line) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::hh_mm_ss clock(seconds - day);
    std::string out = fmt::format("{:02}:{:02}:{:02} [{}] ", clock.hours().count(), clock.minutes().count(),
                                  clock.seconds().count(), level_name(level));
    if (level >= Level::Debug) {
        out += fmt::format("({}) {}: ", thread_number, target);
    }
    if (level == Level::Trace) {
        const bool has_file = file != nullptr && *file != '\0';
        out += fmt::format("[{}:{}] ", has_file ? file : "<unknown>", line > 0 ? std::to_string(line) : "<unknown>");
    }
    out += message;
    return out;
}

LogCapture::LogCapture(Level level) : buffer_(std::make_shared<Buffer>()), previous_(max_level()) {
    auto sink = std::make_shared<CaptureSink>(buffer_);
    with_formatter(sink);
    {
        auto& s = sinks();
        std::unique_lock lock(s.mutex);
        s.captures.push_back(std::move(sink));
    }
    set_max_level(level);
}

LogCapture::~LogCapture() {
    set_max_level(previous_);
    auto& s = sinks();
    std::unique_lock lock(s.mutex);
    std::erase_if(s.captures, [&](const auto& c) { return c->buffer() == buffer_.get(); });
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(buffer_->mutex);
    return buffer_->lines;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(buffer_->mutex);
    return std::any_of(buffer_->lines.begin(), buffer_->lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace quorle::base::log
