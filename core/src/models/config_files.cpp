#include "core/src/models/config_files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf8.hpp"

namespace quorle::core {

namespace fs = std::filesystem;

PathKind path_kind(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return PathKind::Missing;
    if (!ec && status.type() == fs::file_type::directory) return PathKind::Directory;
    return PathKind::Other;
}

base::Result<std::optional<std::string>> read_utf8_file(const fs::path& path) {
    switch (path_kind(path)) {
        case PathKind::Missing:
            return std::optional<std::string>();
        case PathKind::Directory:
            return std::unexpected(base::system_error(EISDIR));
        case PathKind::Other:
            break;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        if (err == ENOENT) return std::optional<std::string>();
        return std::unexpected(base::system_error(err != 0 ? err : EIO));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(base::system_error(EIO));
    if (!base::is_valid_utf8(text)) return base::fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(text));
}

void print_warning(std::string_view text) {
    fmt::print(stderr, "Warning: {}\n", text);
    std::fflush(stderr);
}

void print_info(std::string_view text) {
    fmt::print(stdout, "Info: {}\n", text);
    std::fflush(stdout);
}

}  // namespace quorle::core
