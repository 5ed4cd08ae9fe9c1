#pragma once
// The two forms in which paths appear inside messages.

#include <filesystem>
#include <string>

namespace quorle::base {

// The path's characters as they are; a byte sequence that is not UTF-8 becomes U+FFFD.
[[nodiscard]] std::string plain_path(const std::filesystem::path& path);

// The path inside double quotes; backslash and double quote escaped with a backslash, tab, carriage return and
// line feed as \t, \r and \n, other non-printable characters as \u{hex}.
[[nodiscard]] std::string quoted_path(const std::filesystem::path& path);

}  // namespace quorle::base
