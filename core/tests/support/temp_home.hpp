#pragma once
// A temporary Documents folder for tests: XDG_DOCUMENTS_DIR points at it while the fixture lives, so
// home_dir() is its quorle folder. Also small file helpers for arranging and checking folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quorle::core::testing {

class TempHome {
  public:
    // `documents_name` is the Documents folder's own name, so tests can put characters into the home's path.
    explicit TempHome(std::string_view documents_name = "Documents");
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // The quorle folder (not created until home_dir() runs or a helper writes into it).
    [[nodiscard]] const std::filesystem::path& home() const { return home_; }
    [[nodiscard]] const std::filesystem::path& documents() const { return documents_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path documents_;
    std::filesystem::path home_;
    std::optional<std::string> previous_;
};

// Writes `bytes` to `path`, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);
// Writes the home's settings.json readable by its owner only, as a file holding an API key should be.
void write_settings(const std::filesystem::path& home, std::string_view json);
// The names of the entries of a folder, sorted.
[[nodiscard]] std::vector<std::string> entry_names(const std::filesystem::path& folder);

// The error's outermost message, or "(succeeded)" so that a wrong success fails a comparison instead of
// reading an error that is not there.
template <class T>
[[nodiscard]] std::string error_message(const base::Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error().message();
}

// The message of the error's first cause, "(no cause)" when it has none, or "(succeeded)".
template <class T>
[[nodiscard]] std::string cause_message(const base::Result<T>& result) {
    if (result) return "(succeeded)";
    return result.error().cause() != nullptr ? result.error().cause()->message() : std::string("(no cause)");
}

}  // namespace quorle::core::testing
