/*
 * Appends bytes to an exclusively created file through a buffer the object owns, tracking whether
 * the last write left a line unfinished. Bytes may stay buffered until a flush or close, so a
 * successful write does not prove they reached the file. Destruction and move assignment end an
 * open line before closing the old file.
 */
#include "core/src/session/runtime/session_log.hpp"

#include <cerrno>
#include <utility>

#include "base/path_text.hpp"

namespace quorle::core {

base::Result<SessionLog> SessionLog::create_new(const std::filesystem::path& path) {
    errno = 0;
    // "x": exclusive creation, so two sessions or a quick reload cannot empty each other's log.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        return base::fail("Failed to create session log " + base::plain_path(path),
                          base::system_error(errno));
    }
    return SessionLog(file, path);
}

SessionLog::SessionLog(std::FILE* file, std::filesystem::path path)
    : buffer_(std::make_unique<char[]>(kBufferSize)), file_(file), path_(std::move(path)) {
    (void)std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferSize);
}

SessionLog::~SessionLog() { end_line(); }

SessionLog& SessionLog::operator=(SessionLog&& other) noexcept {
    if (this != &other) {
        end_line();
        // The old file is closed while its buffer still exists.
        file_ = std::move(other.file_);
        buffer_ = std::move(other.buffer_);
        path_ = std::move(other.path_);
        line_open_ = std::exchange(other.line_open_, false);
    }
    return *this;
}

void SessionLog::end_line() noexcept {
    // The defaulted move constructor copies the flag but empties the source's file pointer, so a
    // moved-from log can get here with the flag set and no file.
    if (file_ && line_open_) (void)std::fputc('\n', file_.get());
    line_open_ = false;
}

base::Result<void> SessionLog::write(std::string_view bytes) {
    // Nothing written leaves the line state alone, and back() below needs at least one byte.
    if (bytes.empty()) return {};
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        return base::fail("Failed to write session log " + base::plain_path(path_),
                          base::system_error(errno));
    }
    // "HP> " leaves the line open, "ok\n" ends it; a failed write keeps the earlier state.
    line_open_ = bytes.back() != '\n';
    return {};
}

base::Result<void> SessionLog::flush() {
    errno = 0;
    if (std::fflush(file_.get()) != 0) {
        return base::fail("Failed to write session log " + base::plain_path(path_),
                          base::system_error(errno));
    }
    return {};
}

}  // namespace quorle::core
