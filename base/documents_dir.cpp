/*
 * Tries the sources for the documents folder from most to least specific, and the first that gives
 * a path wins. The config file is parsed by hand, line by line, and whatever it can't supply falls
 * through to the fixed folder under the home directory. Nothing here checks that the resulting
 * folder exists.
 */
#include "base/documents_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace quorle::base {
namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset; otherwise an empty XDG_CONFIG_HOME would make the config
    // path relative to the working directory.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// One line of user-dirs.dirs reads XDG_DOCUMENTS_DIR="$HOME/Documents"; only $HOME is expanded there.
std::optional<std::filesystem::path> from_user_dirs(const std::optional<std::string>& home) {
    std::filesystem::path config;
    if (auto xdg = env("XDG_CONFIG_HOME")) {
        config = *xdg;
    } else if (home) {
        config = std::filesystem::path(*home) / ".config";
    } else {
        return std::nullopt;
    }
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (!line.starts_with(kKey)) continue;
        std::string value = line.substr(kKey.size());
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) {
            if (!home) return std::nullopt;
            // With home /home/u, "$HOME/Docs" loses its first 5 characters and becomes
            // /home/u/Docs.
            value = *home + value.substr(5);
        }
        if (value.empty() || value.front() != '/') return std::nullopt;
        return std::filesystem::path(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> documents_dir() {
    if (auto direct = env("XDG_DOCUMENTS_DIR")) return std::filesystem::path(*direct);
    const auto home = env("HOME");
    if (auto configured = from_user_dirs(home)) return configured;
    if (home) return std::filesystem::path(*home) / "Documents";
    return std::nullopt;
}

}  // namespace quorle::base
