/*
 * Stores each server as a folder under the home directory and works on it straight from disk. An
 * operation turns the name into a path through server_folder, which applies the folder-name rule,
 * and then looks at what is at that path before acting. Reading runs server.json through
 * parse_server_config and then validate, so a Server built from disk has passed both;
 * create_server and update_server validate the caller's config before touching the file system.
 * Listing skips a folder it cannot use with a warning, whereas the operations on a single server
 * return their failures as errors.
 */
#include "core/src/models/server.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "core/src/lib/home_dir.hpp"
#include "core/src/models/config_files.hpp"
#include "core/src/models/name_rule.hpp"

namespace quorle::core {

namespace fs = std::filesystem;
using base::plain_path;
using base::quoted_path;

std::string ValidationErrors::text() const {
    std::string out;
    for (const FieldError& field : fields) {
        if (!out.empty()) out += '\n';
        out += fmt::format("{}: {}", field.field, field.message);
    }
    return out;
}

Validation ServerConfig::validate() const {
    ValidationErrors errors;
    if (host.empty()) errors.fields.push_back({"host", "Host cannot be empty"});
    // The type already caps the port at 65535, so 0 is the one value that can fail here; it is
    // also the default of a ServerConfig nobody filled in.
    if (port < 1) errors.fields.push_back({"port", "Port must be between 1 and 65535"});
    if (!errors.fields.empty()) return std::unexpected(std::move(errors));
    return {};
}

namespace {

// The positions matter: parse_server_config fetches the host as 0 and the port as 1.
constexpr std::string_view kConfigFields[] = {"host", "port"};

}  // namespace

base::Result<ServerConfig> parse_server_config(std::string_view text) {
    auto value = base::parse_json(text);
    if (!value) return std::unexpected(std::move(value.error()));
    auto fields = base::RecordFields::read(*value, kConfigFields);
    if (!fields) return std::unexpected(std::move(fields.error()));
    // Both fields must be present before either is read, so a missing port is reported ahead of a
    // host of the wrong type. It also makes the dereferences below valid.
    for (std::size_t i = 0; i < std::size(kConfigFields); ++i) {
        if (fields->get(i) == nullptr) return std::unexpected(fields->missing(i));
    }
    auto host = base::read_string(*fields->get(0));
    if (!host) return base::fail("field `host`: " + host.error().message());
    auto port = base::read_u64(*fields->get(1));
    if (!port) return base::fail("field `port`: " + port.error().message());
    // Checked before the cast to 16 bits, which would wrap: 65536 would become 0 and 65537 would
    // become port 1. A port of 0 passes here and is left to validate.
    if (*port > 65535) return base::fail("field `port`: invalid value: integer out of range, expected u16");
    return ServerConfig{std::move(*host), static_cast<std::uint16_t>(*port)};
}

base::Result<std::string> server_config_json_text(const ServerConfig& config) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["host"] = config.host;
    out["port"] = config.port;
    return base::write_json_pretty(out);
}

base::Error invalid_server_name_error(std::string_view name) {
    // The name has failed a check and may hold any bytes, hence the lossy conversion before it
    // enters the message.
    return base::Error(fmt::format("Invalid server name: '{}'. Use only alphanumeric, underscore, or hyphen.",
                                   base::lossy_utf8(name)));
}

base::Result<fs::path> server_folder(std::string_view name) {
    // Checking first keeps a rejected name from being joined to the home path. The folder itself
    // need not exist; callers look at it themselves.
    if (!is_safe_folder_name(name)) return std::unexpected(invalid_server_name_error(name));
    auto home = home_dir();
    if (!home) return std::unexpected(std::move(home.error()));
    return *home / fs::path(std::string(name));
}

base::Result<ServerConfig> read_server_config(const fs::path& path) {
    auto text = read_utf8_file(path);
    // No error but no text either means there was no file; it becomes an ENOENT error so that one
    // branch reports both cases.
    if (text && !*text) text = std::unexpected(base::system_error(ENOENT));
    if (!text)
        return base::fail("Failed to read server config file: " + quoted_path(path), std::move(text.error()));
    auto config = parse_server_config(**text);
    if (!config) {
        return base::fail("Failed to parse server config file: " + quoted_path(path),
                          std::move(config.error()));
    }
    // Parsing lets port 0 through, so the value rules are applied separately; their errors are
    // flattened to text because Validation has an error type of its own.
    if (auto valid = config->validate(); !valid) {
        return base::fail("Server config validation failed: " + quoted_path(path),
                          base::Error(valid.error().text()));
    }
    return config;
}

// Works on new and existing folders alike, since create_directories does not treat an existing
// directory as an error; load_server relies on this to fill in missing ones. The first failure
// ends the loop and leaves the folders already made.
base::Result<void> create_server_subdirectories(const fs::path& folder) {
    for (const std::string_view sub : kServerSubdirectories) {
        std::error_code ec;
        const fs::path path = folder / sub;
        fs::create_directories(path, ec);
        if (!ec && !fs::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            return base::fail(
                fmt::format("Failed to create subdirectory '{}' in {}", sub, quoted_path(folder)),
                base::system_error(ec));
        }
    }
    return {};
}

namespace {

// A folder's name may only become a Server when the other operations accept it: any one safe path segment,
// also one that creating a server would refuse.
std::optional<Server> server_of_entry(const fs::directory_entry& entry) {
    std::error_code ec;
    const bool folder = entry.is_directory(ec);
    if (ec) {
        print_warning("Failed to read directory entry: " + base::system_error(ec).message());
        return std::nullopt;
    }
    // Plain files in the home directory, settings.json for one, are expected and passed over
    // without a warning.
    if (!folder) return std::nullopt;
    const fs::path& path = entry.path();
    const std::string name = path.filename().native();
    if (!base::is_valid_utf8(name)) {
        print_warning("Skipping directory with non-UTF8 name: " + quoted_path(path));
        return std::nullopt;
    }
    if (!is_safe_folder_name(name)) {
        print_warning("Skipping directory with invalid server name: " + quoted_path(path));
        return std::nullopt;
    }
    // A server whose config cannot be read, parsed or validated is left out, and the scan goes on
    // with the next entry.
    auto config = read_server_config(path / "server.json");
    if (!config) {
        print_warning(
            fmt::format("Skipping server '{}'. Failed to load config: {}", name, config.error().message()));
        return std::nullopt;
    }
    return Server{name, path, std::move(*config)};
}

base::Result<void> write_server_json(const fs::path& file, const ServerConfig& config) {
    auto bytes = server_config_json_text(config);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return base::write_file_atomically(file, *bytes);
}

}  // namespace

base::Result<std::vector<Server>> list_servers() {
    auto home = home_dir();
    if (!home) return std::unexpected(std::move(home.error()));
    std::error_code ec;
    fs::directory_iterator it(*home, ec);
    if (ec) {
        // A home directory that does not exist counts as having no servers; any other failure to
        // open it, such as denied permission, is an error.
        if (ec == std::errc::no_such_file_or_directory) {
            print_warning("Quorle home directory not found or accessible during scan: " +
                          base::system_error(ec).message());
            return std::vector<Server>();
        }
        return base::fail("Failed to read quorle directory entries at " + plain_path(*home),
                          base::system_error(ec));
    }
    std::vector<Server> servers;
    // increment with an error code reports a failure through ec instead of throwing. The order of
    // entries is unspecified, and the result is not sorted.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (auto server = server_of_entry(*it)) servers.push_back(std::move(*server));
    }
    // A failed step ends the iterator, so the rest of the folder cannot be listed.
    if (ec) print_warning("Failed to read directory entry: " + base::system_error(ec).message());
    return servers;
}

base::Result<Server> create_server(std::string_view name, const ServerConfig& config) {
    // is_valid_name is the stricter rule for new names; server_folder below tests the looser one
    // that existing folders must meet.
    if (!is_valid_name(name)) return std::unexpected(invalid_server_name_error(name));
    if (auto valid = config.validate(); !valid) {
        return base::fail(fmt::format("Invalid configuration for server '{}'", name),
                          base::Error(valid.error().text()));
    }
    auto folder = server_folder(name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // A path the file system cannot even look up (a name too long, say) does not exist: creating it below
    // reports why.
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    if (fs::symlink_status(*folder, ec).type() != fs::file_type::not_found && !ec) {
        return base::fail(fmt::format("Server '{}' already exists at {}", name, quoted_path(*folder)));
    }
    // create_directory reports an existing folder as false without an error: a creation that lost a race.
    if (!fs::create_directory(*folder, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
    if (ec) {
        return base::fail(
            fmt::format("Failed to create main directory for server '{}' at {}", name, quoted_path(*folder)),
            base::system_error(ec));
    }
    if (auto made = create_server_subdirectories(*folder); !made)
        return std::unexpected(std::move(made.error()));
    const fs::path file = *folder / "server.json";
    if (auto written = write_server_json(file, config); !written) {
        return base::fail(
            fmt::format("Failed to write server.json for server '{}' at {}", name, quoted_path(file)),
            std::move(written.error()));
    }
    return Server{std::string(name), *folder, config};
}

base::Result<Server> load_server(std::string_view name) {
    auto folder = server_folder(name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    switch (path_kind(*folder)) {
        case PathKind::Missing:
            return base::fail("Looked in directory: " + quoted_path(*folder),
                              base::Error(fmt::format("Server '{}' not found", name)));
        case PathKind::Other:
            return base::fail(fmt::format("Path for server '{}' exists but is not a directory: {}", name,
                                          quoted_path(*folder)));
        case PathKind::Directory:
            break;
    }
    // Runs before the config is read, so missing subfolders are restored even if server.json then
    // turns out to be missing or invalid.
    if (auto made = create_server_subdirectories(*folder); !made) {
        return base::fail(fmt::format("Failed to ensure subdirectories for server '{}'", name),
                          std::move(made.error()));
    }
    auto config = read_server_config(*folder / "server.json");
    if (!config) {
        return base::fail(fmt::format("Failed to load config for server '{}'", name),
                          std::move(config.error()));
    }
    return Server{std::string(name), *folder, std::move(*config)};
}

base::Result<Server> update_server(std::string_view name, const ServerConfig& config) {
    // server_folder repeats this check; making it here as well reports a bad name ahead of a bad
    // config.
    if (!is_safe_folder_name(name)) return std::unexpected(invalid_server_name_error(name));
    if (auto valid = config.validate(); !valid) {
        return base::fail(fmt::format("Invalid new configuration provided for server '{}'", name),
                          base::Error(valid.error().text()));
    }
    auto folder = server_folder(name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    switch (path_kind(*folder)) {
        case PathKind::Missing:
            return base::fail("Looked for directory: " + quoted_path(*folder),
                              base::Error(fmt::format("Server '{}' not found for update", name)));
        case PathKind::Other:
            return base::fail(fmt::format("Path for server '{}' exists but is not a directory: {}", name,
                                          quoted_path(*folder)));
        case PathKind::Directory:
            break;
    }
    // The old server.json is not read here, so an update also works on a server whose file is
    // damaged or missing.
    const fs::path file = *folder / "server.json";
    if (auto written = write_server_json(file, config); !written) {
        return base::fail(
            fmt::format("Failed to write updated server.json for server '{}' at {}", name, quoted_path(file)),
            std::move(written.error()));
    }
    return Server{std::string(name), *folder, config};
}

base::Result<void> delete_server(std::string_view name) {
    auto folder = server_folder(name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    switch (path_kind(*folder)) {
        case PathKind::Missing:
            // A missing folder is the wanted end state, so deleting a server that is already gone
            // succeeds.
            print_info(fmt::format("Server '{}' not found for deletion.", name));
            return {};
        case PathKind::Other:
            return base::fail(fmt::format("Cannot delete server '{}': Path exists but is not a directory: {}",
                                          name, quoted_path(*folder)));
        case PathKind::Directory:
            break;
    }
    // The config is not parsed first, so a server with a damaged server.json can still be deleted.
    if (auto removed = remove_folder_aside(*folder, "server.json"); !removed) {
        return base::fail(
            fmt::format("Failed to delete directory for server '{}' at {}", name, quoted_path(*folder)),
            std::move(removed.error()));
    }
    return {};
}

}  // namespace quorle::core
