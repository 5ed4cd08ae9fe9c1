#pragma once
// The database behind a runtime's localStorage: one SQLite file in a folder given at runtime creation, opened
// (and the folder created) on first use. Used on the runtime's thread only.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

struct sqlite3;

namespace quorle::script {

class WebStorage {
  public:
    explicit WebStorage(std::filesystem::path folder);
    ~WebStorage();
    WebStorage(const WebStorage&) = delete;
    WebStorage& operator=(const WebStorage&) = delete;

    [[nodiscard]] base::Result<std::size_t> length();
    // The key at `index` in the order the keys were first set.
    [[nodiscard]] base::Result<std::optional<std::string>> key(std::size_t index);
    [[nodiscard]] base::Result<std::vector<std::string>> keys();
    [[nodiscard]] base::Result<std::optional<std::string>> get(std::string_view key);
    [[nodiscard]] base::Result<void> set(std::string_view key, std::string_view value);
    [[nodiscard]] base::Result<void> remove(std::string_view key);
    [[nodiscard]] base::Result<void> clear();

    static constexpr std::string_view kFileName = "local_storage.sqlite3";

  private:
    base::Result<sqlite3*> open();

    std::filesystem::path folder_;
    sqlite3* db_ = nullptr;
};

}  // namespace quorle::script
