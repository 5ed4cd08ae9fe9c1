#pragma once
// The program-wide settings from settings.json in the home directory. The program never writes this file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorle::core {

struct Settings {
    static constexpr std::uint64_t kDefaultScrollbackLength = 100000;

    // The cloud map service's bearer token: a secret, never logged or shown.
    std::optional<std::string> api_key;
    std::uint64_t scrollback_length = kDefaultScrollbackLength;

    // Reads the file afresh; a missing file gives the defaults silently, any other failure gives the defaults
    // after one warning line on standard error.
    static Settings load();

    // The record from the file's text. Errors say where the text is wrong, never what it holds.
    static base::Result<Settings> parse(std::string_view text);

    // For diagnostics: shows whether a key is present, never the key.
    [[nodiscard]] std::string describe() const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace quorle::core
