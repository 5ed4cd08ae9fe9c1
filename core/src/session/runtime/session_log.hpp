#pragma once
// The session log: a plain-text copy of a session's terminal in the server's `logs` folder, written through a
// 64 KiB buffer that the session output flushes at every flush. Used by the session thread only.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace quorle::core {

class SessionLog {
  public:
    static constexpr std::size_t kBufferSize = 65'536;

    // Creates the file; fails when the name is taken, so an existing log is never emptied.
    [[nodiscard]] static base::Result<SessionLog> create_new(const std::filesystem::path& path);
    // Takes over a file already opened for writing.
    SessionLog(std::FILE* file, std::filesystem::path path);

    SessionLog(SessionLog&&) noexcept = default;
    SessionLog& operator=(SessionLog&& other) noexcept;
    // Ends an unfinished last line, writes out what is still buffered and closes the file; errors then are
    // ignored.
    ~SessionLog();

    [[nodiscard]] base::Result<void> write(std::string_view bytes);
    [[nodiscard]] base::Result<void> flush();

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    // Whether the last byte written was not a line feed.
    [[nodiscard]] bool line_open() const noexcept { return line_open_; }

  private:
    struct Close {
        void operator()(std::FILE* file) const noexcept { (void)std::fclose(file); }
    };

    // A log read later must not end in the middle of a line, a prompt's for instance.
    void end_line() noexcept;

    // Declared before the file, which uses it until it is closed.
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<std::FILE, Close> file_;
    std::filesystem::path path_;
    bool line_open_ = false;
};

}  // namespace quorle::core
