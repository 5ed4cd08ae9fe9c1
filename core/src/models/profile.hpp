#pragma once
// Character profiles: a folder per character in a server's profiles folder, named after it, holding
// profile.json with the caption and the text sent on connecting. Nothing is cached.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/src/models/server.hpp"

namespace quorle::core {

struct ProfileConfig {
    std::string caption;
    std::string send_on_connect;

    // Any two texts make a valid profile.
    [[nodiscard]] Validation validate() const;

    friend bool operator==(const ProfileConfig&, const ProfileConfig&) = default;
};

struct Profile {
    std::string name;
    std::filesystem::path path;
    ProfileConfig config;

    friend bool operator==(const Profile&, const Profile&) = default;
};

// The text of a profile.json: an object with both members as strings, or an array of both.
[[nodiscard]] base::Result<ProfileConfig> parse_profile_config(std::string_view text);
// The bytes of profile.json: two-space indent, "caption" then "send_on_connect", no final line feed.
[[nodiscard]] base::Result<std::string> profile_config_json_text(const ProfileConfig& config);

[[nodiscard]] base::Result<std::vector<Profile>> list_profiles(std::string_view server);
[[nodiscard]] base::Result<ProfileConfig> read_profile_config(const std::filesystem::path& path);
[[nodiscard]] base::Result<Profile> create_profile(std::string_view server, std::string_view profile,
                                                   const ProfileConfig& config);
[[nodiscard]] base::Result<Profile> load_profile(std::string_view server, std::string_view profile);
[[nodiscard]] base::Result<Profile> update_profile(std::string_view server, std::string_view profile,
                                                   const ProfileConfig& config);
[[nodiscard]] base::Result<void> delete_profile(std::string_view server, std::string_view profile);

}  // namespace quorle::core
