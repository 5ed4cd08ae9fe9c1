#pragma once
// The rule for server and profile names. A name is one folder name inside the home directory, so the rule
// also keeps every name from reaching outside it (no separators, no "." or "..", never empty).

#include <string_view>

namespace quorle::core {

// Not empty, valid UTF-8, each character a Unicode letter or digit, "_" or "-". Names made by the program.
[[nodiscard]] bool is_valid_name(std::string_view name);

// One path segment that stays inside its folder: valid UTF-8, not empty, not "." or "..", no "/", "\\",
// NUL or other control character. Folders made by hand with such a name are used like any other.
[[nodiscard]] bool is_safe_folder_name(std::string_view name);

}  // namespace quorle::core
