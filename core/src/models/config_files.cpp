/*
 * Wraps the file-system calls of the configuration code so that failures come back as values and
 * an absent file is told apart from an unreadable one. path_kind sorts a path into three cases,
 * and read_utf8_file uses it before opening anything. remove_folder_aside deletes in an order that
 * keeps a failure reversible for as long as possible, and falls back on print_warning once it no
 * longer is.
 */
#include "core/src/models/config_files.hpp"

#include <fmt/format.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/path_text.hpp"
#include "base/utf8.hpp"

namespace quorle::core {

namespace fs = std::filesystem;

PathKind path_kind(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // The type is looked at before ec, because a path that does not exist may set ec as well and
    // would otherwise end up as Other.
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
    // Cleared so that an old value is not taken for the cause of this open. If the open fails and
    // leaves errno at 0, EIO is reported instead.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        // The file can vanish between path_kind and the open; that counts as missing too, not as
        // an error.
        if (err == ENOENT) return std::optional<std::string>();
        return std::unexpected(base::system_error(err != 0 ? err : EIO));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(base::system_error(EIO));
    if (!base::is_valid_utf8(text)) return base::fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(text));
}

base::Result<void> remove_folder_aside(const fs::path& folder, std::string_view key_file) {
    // The leading dot hides it; the name is cut so that the file system still takes it.
    const std::string name = folder.filename().native();
    // "abc" becomes ".abc.deleting". The longest result is 1 + 200 + 9 = 210 bytes. Staying in the
    // same parent lets a plain rename do the move.
    const fs::path aside = folder.parent_path() / fmt::format(".{}.deleting", name.substr(0, 200));
    std::error_code ec;
    // A link to a folder elsewhere goes alone, as before: moving it aside and emptying it would reach into
    // the folder it points at.
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        if (::unlink(folder.c_str()) != 0)
            return base::fail("Failed to remove " + base::plain_path(folder), base::system_error(errno));
        return {};
    }
    // An earlier removal may have left this folder behind. It has to go first, since rename does
    // not replace a directory that still has entries.
    const fs::file_status left = fs::symlink_status(aside, ec);
    if (left.type() == fs::file_type::directory) {
        fs::remove_all(aside, ec);
        if (ec) return base::fail("Failed to clear " + base::plain_path(aside), base::system_error(ec));
    }
    if (::rename(folder.c_str(), aside.c_str()) != 0) {
        return base::fail("Failed to move " + base::plain_path(folder) + " aside", base::system_error(errno));
    }
    const fs::path key = aside / key_file;
    // ENOENT is accepted, so a folder that never had its key file can still be removed.
    if (::unlink(key.c_str()) != 0 && errno != ENOENT) {
        // Kept before the rename back, which may overwrite errno; both messages below give the
        // unlink's cause.
        const int err = errno;
        if (::rename(aside.c_str(), folder.c_str()) != 0) {
            return base::fail("Failed to remove " + base::plain_path(key) + "; the folder is left at " +
                                  base::plain_path(aside),
                              base::system_error(err));
        }
        return base::fail("Failed to remove " + base::plain_path(key), base::system_error(err));
    }
    // The key file is gone by now, so there is no way back: a failure from here on is only a
    // warning and the call still succeeds.
    fs::remove_all(aside, ec);
    if (ec) {
        print_warning(fmt::format("Failed to remove everything of {}; what is left stays in {}: {}",
                                  base::plain_path(folder), base::plain_path(aside),
                                  base::system_error(ec).message()));
    }
    return {};
}

void print_warning(std::string_view text) {
    fmt::print(stderr, "Warning: {}\n", text);
    std::fflush(stderr);
}

void print_info(std::string_view text) {
    fmt::print(stdout, "Info: {}\n", text);
    // Standard output may be buffered when it is not a terminal; the flush makes the line appear
    // at once.
    std::fflush(stdout);
}

}  // namespace quorle::core
