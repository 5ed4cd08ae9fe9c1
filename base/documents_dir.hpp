#pragma once
// The platform's Documents folder: the one platform-specific lookup of the program. Looked up on every call.

#include <filesystem>
#include <optional>

namespace quorle::base {

// Linux: XDG_DOCUMENTS_DIR from the environment, then from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else $HOME/Documents; none when no home is known.
[[nodiscard]] std::optional<std::filesystem::path> documents_dir();

}  // namespace quorle::base
