#pragma once
// Module specifiers and URLs: resolving an import against the importing module's URL, and file URLs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorle::script {

// The lower-cased scheme of an absolute URL ("file", "ext", "quorle"); nullopt when `text` has none. A single
// letter before the colon is a drive letter, not a scheme.
[[nodiscard]] std::optional<std::string> url_scheme(std::string_view text);

// The URL that `specifier` names when imported from `referrer`: an absolute URL as it is (scheme lower-cased,
// dot segments removed), a specifier starting with "/", "./" or "../" relative to the referrer. Bare names
// are rejected.
[[nodiscard]] base::Result<std::string> resolve_module_specifier(std::string_view specifier,
                                                                 std::string_view referrer);

// "file:///..." for an absolute path, every byte outside the plain path characters percent-encoded (the
// single quote too, so that the URL fits between quotes in generated source).
[[nodiscard]] base::Result<std::string> file_url_from_path(const std::filesystem::path& path);

// The local path of a file URL (no host or "localhost"; query and fragment ignored).
[[nodiscard]] base::Result<std::filesystem::path> path_from_file_url(std::string_view url);

// The path part of a URL without query and fragment, for telling a module's kind by its extension.
[[nodiscard]] std::string_view url_path(std::string_view url);

}  // namespace quorle::script
