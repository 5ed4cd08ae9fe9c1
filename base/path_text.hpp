#pragma once
// The two forms in which paths appear inside messages.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorle::base {

// The path's characters as they are; a byte sequence that is not UTF-8 becomes U+FFFD.
[[nodiscard]] std::string plain_path(const std::filesystem::path& path);

// Text inside double quotes, escaped as below; the debug form of texts in messages.
[[nodiscard]] std::string quoted_text(std::string_view text);

// The path inside double quotes; backslash and double quote escaped with a backslash, tab, carriage return
// and line feed as \t, \r and \n, other non-printable characters as \u{hex}.
[[nodiscard]] std::string quoted_path(const std::filesystem::path& path);

}  // namespace quorle::base
