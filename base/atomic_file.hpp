#pragma once
// Writing a file so that a crash or a full disk never leaves it half-written.

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace quorle::base {

// Who may read the written file. `Shared` keeps the mode of the file it replaces (a new one gets 0644);
// `OwnerOnly` gives 0600 to a new file and to the file it replaces, for files that hold secrets.
enum class FileAccess { Shared, OwnerOnly };

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over `path`. On failure
// the temporary file is removed and `path` is left as it was. The error's cause is the system's error.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 FileAccess access = FileAccess::Shared);

}  // namespace quorle::base
