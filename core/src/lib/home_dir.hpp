#pragma once
// The home directory: the folder quorle in the user's Documents folder, looked up and created on every call.

#include <filesystem>

#include "base/error.hpp"

namespace quorle::core {

[[nodiscard]] base::Result<std::filesystem::path> home_dir();

}  // namespace quorle::core
