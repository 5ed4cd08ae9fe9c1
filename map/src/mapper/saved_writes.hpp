#pragma once
// The write-behind operations still unsent when the program ended, kept in a file of the server's maps
// folder until its next session sends them. The file is pretty JSON: an object whose one member
// "unsent_map_writes" lists the operations in queue order, each an object with its "kind" (the operation's
// name) and its payload, request records in the form they are sent in.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "map/src/mapper/sync_operation.hpp"

namespace quorle::map {

// The file's name in the server's maps folder.
inline constexpr std::string_view kSavedWritesFileName = "unsent_map_writes.json";

[[nodiscard]] std::string saved_writes_text(const std::deque<SyncOperation>& operations);
// Every operation of the text, or the first thing that is wrong with it.
[[nodiscard]] base::Result<std::vector<SyncOperation>> parse_saved_writes(std::string_view text);

// Writes the file atomically, making its folder when needed; with no operations, removes it instead.
[[nodiscard]] base::Result<void> save_writes(const std::filesystem::path& file,
                                             const std::deque<SyncOperation>& operations);

struct SavedWrites {
    std::vector<SyncOperation> operations;
    // Why a file that was there could not be used; it was then moved aside, to the name given in the text.
    std::optional<std::string> problem;
};
// The operations of the file, when there is one. A file that cannot be read or parsed is renamed beside
// itself ("….unreadable", numbered when that is taken) and reported, never dropped.
[[nodiscard]] SavedWrites read_saved_writes(const std::filesystem::path& file);

}  // namespace quorle::map
