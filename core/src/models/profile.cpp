/*
 * Creates, lists, loads, updates and deletes profiles directly on disk, keeping no state between
 * calls. An operation on a named profile gets its path from profile_folder, asks path_kind what
 * lies there and then works on profile.json inside it. Reading goes through read_profile_config
 * and parse_profile_config, writing through write_profile_json and profile_config_json_text.
 * Listing holds folder names to the same rule as profile_folder, but warns and carries on where
 * the single operations would fail.
 */
#include "core/src/models/profile.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "core/src/models/config_files.hpp"
#include "core/src/models/name_rule.hpp"

namespace quorle::core {

namespace fs = std::filesystem;
using base::plain_path;
using base::quoted_path;

namespace {

// The rejected name may itself be broken UTF-8, so it is converted before it goes into the
// message.
base::Error invalid_profile_name_error(std::string_view name) {
    return base::Error(fmt::format(
        "Invalid profile name: '{}'. Use only alphanumeric, underscore, or hyphen.", base::lossy_utf8(name)));
}

// The profile's folder, after both names were found to be safe folder names.
base::Result<fs::path> profile_folder(std::string_view server, std::string_view profile) {
    // The profile name is judged before the server is looked up, so if both are bad the error is
    // about the profile. Refusing separators and ".." here is what keeps the joined path below
    // inside the profiles folder.
    if (!is_safe_folder_name(profile)) return std::unexpected(invalid_profile_name_error(profile));
    auto folder = server_folder(server);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return *folder / "profiles" / fs::path(std::string(profile));
}

base::Result<void> write_profile_json(const fs::path& file, const ProfileConfig& config) {
    // The text is complete before the file is touched, so a failure here leaves an existing
    // profile.json as it was.
    auto bytes = profile_config_json_text(config);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // send_on_connect usually holds a password.
    return base::write_file_atomically(file, *bytes, base::FileAccess::OwnerOnly);
}

base::Error not_a_directory_error(std::string_view server, std::string_view profile, const fs::path& folder) {
    return base::Error(fmt::format("Path for profile '{}' in server '{}' exists but is not a directory: {}",
                                   profile, server, quoted_path(folder)));
}

}  // namespace

Validation ProfileConfig::validate() const { return {}; }

base::Result<ProfileConfig> parse_profile_config(std::string_view text) {
    // The order matters twice: it gives the positions for a profile written as an array, and it
    // must match the targets array below. With the two out of step, the caption would land in
    // send_on_connect.
    static constexpr std::string_view kFields[] = {"caption", "send_on_connect"};
    auto value = base::parse_json(text);
    if (!value) return std::unexpected(std::move(value.error()));
    auto fields = base::RecordFields::read(*value, kFields);
    if (!fields) return std::unexpected(std::move(fields.error()));
    ProfileConfig config;
    std::string* targets[] = {&config.caption, &config.send_on_connect};
    // Both fields are required, and the first problem in kFields order ends the parse. For
    // {"caption": "x"}, i = 0 stores "x" and i = 1 finds no value, so the result is the missing
    // error for "send_on_connect".
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        if (fields->get(i) == nullptr) return std::unexpected(fields->missing(i));
        auto text_field = base::read_string(*fields->get(i));
        if (!text_field)
            return base::fail(fmt::format("field `{}`: {}", kFields[i], text_field.error().message()));
        *targets[i] = std::move(*text_field);
    }
    return config;
}

base::Result<std::string> profile_config_json_text(const ProfileConfig& config) {
    // An ordered object keeps members in the order they are added, so the two assignments below
    // fix the order in the file.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["caption"] = config.caption;
    out["send_on_connect"] = config.send_on_connect;
    return base::write_json_pretty(out);
}

base::Result<ProfileConfig> read_profile_config(const fs::path& path) {
    auto text = read_utf8_file(path);
    // read_utf8_file reports an absent file as success without text. A profile needs its file, so
    // that case becomes ENOENT here; without this step, the **text below would read an empty
    // optional.
    if (text && !*text) text = std::unexpected(base::system_error(ENOENT));
    if (!text)
        return base::fail("Failed to read profile config file: " + quoted_path(path),
                          std::move(text.error()));
    auto config = parse_profile_config(**text);
    if (!config) {
        return base::fail("Failed to parse profile config file: " + quoted_path(path),
                          std::move(config.error()));
    }
    (void)config->validate();
    return config;
}

base::Result<std::vector<Profile>> list_profiles(std::string_view server) {
    auto folder = server_folder(server);
    if (!folder) return std::unexpected(std::move(folder.error()));
    const fs::path profiles = *folder / "profiles";
    // A server without a profiles folder simply has no profiles. If something other than a folder
    // is there, the iterator below fails to open it and the call returns an error.
    if (path_kind(profiles) == PathKind::Missing) return std::vector<Profile>();
    std::error_code ec;
    fs::directory_iterator it(profiles, ec);
    if (ec) {
        return base::fail(fmt::format("Failed to read profiles directory for server '{}' at {}", server,
                                      plain_path(profiles)),
                          base::system_error(ec));
    }
    std::vector<Profile> list;
    // increment(ec) reports a failed step in ec, where ++ would throw. It also runs after each
    // continue, so a skipped entry does not stop the walk.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, which is tested after the loop: trouble with one entry must not look
        // like a failed step of the iterator.
        std::error_code kind_ec;
        // Links are followed, so a link to a folder is listed like a folder. This name hides the
        // outer one for the rest of the loop body.
        const bool folder = it->is_directory(kind_ec);
        if (kind_ec) {
            print_warning(fmt::format("Failed to read profile directory entry in server '{}': {}", server,
                                      base::system_error(kind_ec).message()));
            continue;
        }
        // Plain files next to the profile folders are passed over without a warning.
        if (!folder) continue;
        const fs::path& path = it->path();
        const std::string name = path.filename().native();
        // is_safe_folder_name would refuse such a name too; testing it first gives the warning its
        // own reason.
        if (!base::is_valid_utf8(name)) {
            print_warning(fmt::format("Skipping profile directory with non-UTF8 name in server '{}': {}",
                                      server, quoted_path(path)));
            continue;
        }
        // Only names that the other operations accept are listed.
        if (!is_safe_folder_name(name)) {
            print_warning(
                fmt::format("Skipping profile directory with invalid profile name in server '{}': {}", server,
                            quoted_path(path)));
            continue;
        }
        // A folder without profile.json fails here and is skipped with a warning. That also covers
        // a folder which remove_folder_aside could not empty: its hidden name passes the name
        // check, but its profile.json is already gone.
        auto config = read_profile_config(path / "profile.json");
        if (!config) {
            print_warning(fmt::format("Skipping profile '{}' in server '{}'. Failed to load config: {}", name,
                                      server, config.error().message()));
            continue;
        }
        // Profiles are added in the order the directory yields them, which is unspecified; a
        // caller that needs a sorted list has to sort it.
        list.push_back(Profile{name, path, std::move(*config)});
    }
    // A failed step ends the iterator, so the rest of the folder cannot be listed.
    if (ec) {
        // Only a warning, so the profiles collected before the failed step are still returned.
        print_warning(fmt::format("Failed to read profile directory entry in server '{}': {}", server,
                                  base::system_error(ec).message()));
    }
    return list;
}

base::Result<Profile> create_profile(std::string_view server, std::string_view profile,
                                     const ProfileConfig& config) {
    // Stricter than profile_folder: "a.b" is accepted there, so such a folder made by hand can be
    // loaded, but a new profile cannot be given that name.
    if (!is_valid_name(profile)) return std::unexpected(invalid_profile_name_error(profile));
    auto folder = profile_folder(server, profile);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // The path ends in profiles/<name>, so one step up is the profiles folder and two steps up is
    // the server's folder.
    const fs::path profiles = folder->parent_path();
    const fs::path server_path = profiles.parent_path();
    // The two parents are checked separately so that the error tells which level is absent.
    // Neither is created here.
    if (path_kind(server_path) != PathKind::Directory) {
        return base::fail("Server directory not found or not a directory: " + quoted_path(server_path));
    }
    if (path_kind(profiles) != PathKind::Directory) {
        return base::fail(fmt::format("Profiles directory not found within server '{}': {}", server,
                                      quoted_path(profiles)));
    }
    // A path the file system cannot even look up (a name too long, say) does not exist: creating it below
    // reports why.
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing; path_kind would call it Missing.
    if (fs::symlink_status(*folder, ec).type() != fs::file_type::not_found && !ec) {
        return base::fail(fmt::format("Profile '{}' already exists in server '{}' at {}", profile, server,
                                      quoted_path(*folder)));
    }
    // create_directory returns false without an error when the directory is already there. Turning
    // that into file_exists keeps a folder that appeared after the check above from being taken
    // over and its profile.json overwritten.
    if (!fs::create_directory(*folder, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
    if (ec) {
        return base::fail(fmt::format("Failed to create directory for profile '{}' in server '{}' at {}",
                                      profile, server, quoted_path(*folder)),
                          base::system_error(ec));
    }
    const fs::path file = *folder / "profile.json";
    if (auto written = write_profile_json(file, config); !written) {
        return base::fail(fmt::format("Failed to write profile.json for profile '{}' in server '{}' at {}",
                                      profile, server, quoted_path(file)),
                          std::move(written.error()));
    }
    return Profile{std::string(profile), *folder, config};
}

base::Result<Profile> load_profile(std::string_view server, std::string_view profile) {
    auto folder = profile_folder(server, profile);
    if (!folder) return std::unexpected(std::move(folder.error()));
    switch (path_kind(*folder)) {
        // The error has two layers: the path that was searched on the outside, and the missing
        // profile as its cause.
        case PathKind::Missing:
            return base::fail(
                "Looked in directory: " + quoted_path(*folder),
                base::Error(fmt::format("Profile '{}' not found in server '{}'", profile, server)));
        case PathKind::Other:
            return std::unexpected(not_a_directory_error(server, profile, *folder));
        case PathKind::Directory:
            break;
    }
    // The folder alone is not enough: an absent profile.json is an error here, unlike a missing
    // hotkeys.json, which loads as empty.
    auto config = read_profile_config(*folder / "profile.json");
    if (!config) {
        return base::fail(
            fmt::format("Failed to load config for profile '{}' in server '{}'", profile, server),
            std::move(config.error()));
    }
    return Profile{std::string(profile), *folder, std::move(*config)};
}

base::Result<Profile> update_profile(std::string_view server, std::string_view profile,
                                     const ProfileConfig& config) {
    (void)config.validate();
    auto folder = profile_folder(server, profile);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // Only the folder has to exist. The old profile.json is not read, so one that no longer parses
    // does not block the update.
    switch (path_kind(*folder)) {
        case PathKind::Missing:
            return base::fail("Looked for directory: " + quoted_path(*folder),
                              base::Error(fmt::format("Profile '{}' not found in server '{}' for update",
                                                      profile, server)));
        case PathKind::Other:
            return std::unexpected(not_a_directory_error(server, profile, *folder));
        case PathKind::Directory:
            break;
    }
    // The file is replaced whole from config, not merged: members other than "caption" and
    // "send_on_connect" do not survive an update.
    const fs::path file = *folder / "profile.json";
    if (auto written = write_profile_json(file, config); !written) {
        return base::fail(
            fmt::format("Failed to write updated profile.json for profile '{}' in server '{}' at {}", profile,
                        server, quoted_path(file)),
            std::move(written.error()));
    }
    return Profile{std::string(profile), *folder, config};
}

base::Result<void> delete_profile(std::string_view server, std::string_view profile) {
    auto folder = profile_folder(server, profile);
    if (!folder) return std::unexpected(std::move(folder.error()));
    switch (path_kind(*folder)) {
        // Deleting what is not there succeeds with an information line, so the call can be
        // repeated without an error.
        case PathKind::Missing:
            print_info(fmt::format("Profile '{}' not found in server '{}' for deletion.", profile, server));
            return {};
        case PathKind::Other:
            return base::fail(fmt::format(
                "Cannot delete profile '{}' in server '{}': Path exists but is not a directory: {}", profile,
                server, quoted_path(*folder)));
        // A link to a folder arrives here as well, since path_kind follows links;
        // remove_folder_aside then removes only the link and leaves the target alone.
        case PathKind::Directory:
            break;
    }
    // Naming profile.json as the key file makes it the first thing to go, and list_profiles skips
    // a folder without it. Leftovers after that point are reported as a warning inside the call
    // and still count as success here.
    if (auto removed = remove_folder_aside(*folder, "profile.json"); !removed) {
        return base::fail(fmt::format("Failed to delete directory for profile '{}' in server '{}' at {}",
                                      profile, server, quoted_path(*folder)),
                          std::move(removed.error()));
    }
    return {};
}

}  // namespace quorle::core
