#pragma once
// File-system steps shared by the configuration files: what lies at a path, reading a file whole as UTF-8,
// and the console lines ("Warning: ...", "Info: ...") that some operations print instead of failing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorle::core {

enum class PathKind { Missing, Directory, Other };

// Symbolic links are followed; a path whose attributes cannot be read counts as Other.
[[nodiscard]] PathKind path_kind(const std::filesystem::path& path);

// The file's whole text; none when it does not exist (also when a folder on its way is missing). A folder in
// its place, a read error and bytes that are not UTF-8 are errors; the error never carries the file's text.
[[nodiscard]] base::Result<std::optional<std::string>> read_utf8_file(const std::filesystem::path& path);

// Removes `folder` with everything in it so that a failure changes nothing: the folder is first renamed
// aside within its parent, then emptied. `key_file` (the server.json or profile.json inside) goes first, so
// that what cannot be removed is never listed again. Fails only while nothing has changed; what resists
// afterwards is left in the hidden folder with a warning.
[[nodiscard]] base::Result<void> remove_folder_aside(const std::filesystem::path& folder,
                                                     std::string_view key_file);

// One line on standard error: "Warning: " and the text.
void print_warning(std::string_view text);
// One line on standard output: "Info: " and the text.
void print_info(std::string_view text);

}  // namespace quorle::core
