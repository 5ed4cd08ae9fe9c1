#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/path_text.hpp"

namespace quorle::base {
namespace {

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) return std::unexpected(system_error(errno));
    return {};
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   FileAccess access) {
    // Renaming would replace a file that the user made read-only; writing into it would be refused, so this
    // is too. The mode bits are checked as well as access(), which grants root everything.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        ((target.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        return fail("Failed to write " + plain_path(path), system_error(EACCES));
    }
    std::string temp = path.native() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return fail("Failed to create a temporary file beside " + plain_path(path), system_error(errno));
    }
    // A shared rewrite keeps the file's permissions, as writing into it would; the temporary file is 0600
    // from its creation, so a secret is never readable by others on the way.
    if (access == FileAccess::Shared) {
        struct stat existing {};
        const bool exists = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        ::fchmod(fd, exists ? (existing.st_mode & 07777) : 0644);
    } else {
        ::fchmod(fd, 0600);
    }
    auto written = write_all(fd, bytes);
    if (::close(fd) != 0 && written) written = std::unexpected(system_error(errno));
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = std::unexpected(system_error(errno));
    if (!written) {
        ::unlink(temp.c_str());
        return fail("Failed to write " + plain_path(path), written.error());
    }
    return {};
}

}  // namespace quorle::base
