#pragma once
// Servers: a folder in the home directory per game server, named after it, holding server.json (host and
// port) and the folders of its profiles, automations, modules, maps and session logs. Nothing is cached:
// every operation works on the folders as they are.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quorle::core {

struct FieldError {
    std::string field;
    std::string message;

    friend bool operator==(const FieldError&, const FieldError&) = default;
};

// The failing fields of a validation, in field order.
struct ValidationErrors {
    std::vector<FieldError> fields;

    // One "field: message" line per failing field, joined by line feeds.
    [[nodiscard]] std::string text() const;
};

using Validation = std::expected<void, ValidationErrors>;

struct ServerConfig {
    std::string host;
    std::uint16_t port = 0;

    // Host not empty, port at least 1; reports every failing field.
    [[nodiscard]] Validation validate() const;

    friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

struct Server {
    std::string name;
    std::filesystem::path path;
    ServerConfig config;

    friend bool operator==(const Server&, const Server&) = default;
};

// The subfolders of a server's folder, in the order in which they are created.
inline constexpr std::string_view kServerSubdirectories[] = {"profiles", "aliases", "hotkeys", "triggers",
                                                             "modules",  "maps",    "logs"};

// The text of a server.json, unvalidated: an object with "host" and "port", or an array of both values.
[[nodiscard]] base::Result<ServerConfig> parse_server_config(std::string_view text);
// The bytes of server.json: two-space indent, "host" then "port", no final line feed.
[[nodiscard]] base::Result<std::string> server_config_json_text(const ServerConfig& config);

// The error returned for a name outside the name rule.
[[nodiscard]] base::Error invalid_server_name_error(std::string_view name);

[[nodiscard]] base::Result<std::vector<Server>> list_servers();
[[nodiscard]] base::Result<ServerConfig> read_server_config(const std::filesystem::path& path);
[[nodiscard]] base::Result<void> create_server_subdirectories(const std::filesystem::path& folder);
[[nodiscard]] base::Result<Server> create_server(std::string_view name, const ServerConfig& config);
[[nodiscard]] base::Result<Server> load_server(std::string_view name);
[[nodiscard]] base::Result<Server> update_server(std::string_view name, const ServerConfig& config);
[[nodiscard]] base::Result<void> delete_server(std::string_view name);

// The folder of a server with a valid name; the name rule is checked first. Shared by the operations on a
// server's profiles and automation files.
[[nodiscard]] base::Result<std::filesystem::path> server_folder(std::string_view name);

}  // namespace quorle::core
