/*
 * Reads settings.json into a Settings value and falls back to defaults when it cannot. load finds
 * the home directory, read_file sorts the outcome into text, a missing file or a failure, and
 * parse turns the text into a record. parse returns its errors, while load turns them into a
 * warning, so its callers have nothing to handle.
 */
#include "core/src/models/settings.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/json_record.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "core/src/lib/home_dir.hpp"

namespace quorle::core {
namespace {

constexpr std::string_view kFields[] = {"api_key", "scrollback_length"};

void warn_defaults(const base::Error& error) {
    std::fprintf(stderr, "Warning: Failed to load settings, using defaults: %s\n", error.message().c_str());
}

enum class ReadOutcome { Read, Missing, Failed };

// Fills text for Read and error for Failed; on Missing both stay as they were.
ReadOutcome read_file(const std::filesystem::path& path, std::string& text, base::Error& error) {
    std::error_code ec;
    // Only a definite not-found counts as missing. A status that fails for another reason falls
    // through to the open, whose failure is then reported.
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return ReadOutcome::Missing;
    std::ifstream in(path, std::ios::binary);
    const auto read_error = [&](std::string cause) {
        error = base::Error("Failed to read settings.json at " + base::plain_path(path),
                            base::Error(std::move(cause)));
        return ReadOutcome::Failed;
    };
    // Tested apart because opening a directory as a stream can succeed on some systems.
    if (std::filesystem::is_directory(status)) return read_error("Is a directory");
    if (!in) return read_error("the file cannot be opened");
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return read_error("the file cannot be read");
    text = buffer.str();
    if (!base::is_valid_utf8(text)) return read_error("stream did not contain valid UTF-8");
    return ReadOutcome::Read;
}

}  // namespace

base::Result<Settings> Settings::parse(std::string_view text) {
    auto value = base::parse_json(text);
    if (!value) return std::unexpected(value.error());
    auto fields = base::RecordFields::read(*value, kFields);
    if (!fields) return std::unexpected(fields.error());
    Settings settings;
    auto key = base::read_optional_string(fields->get(0));
    if (!key) return std::unexpected(key.error());
    // An object may leave api_key out, but an array must hold it: {} gives the defaults, [] is an
    // error.
    if (fields->get(0) == nullptr && value->is_array()) return std::unexpected(fields->missing(0));
    settings.api_key = std::move(*key);
    // Without this field the default of 100000 stays.
    if (const auto* length = fields->get(1)) {
        auto n = base::read_u64(*length);
        if (!n) return std::unexpected(n.error());
        settings.scrollback_length = *n;
    }
    return settings;
}

Settings Settings::load() {
    auto home = home_dir();
    if (!home) {
        warn_defaults(home.error());
        return {};
    }
    const auto path = *home / "settings.json";
    std::string text;
    base::Error error("");
    switch (read_file(path, text, error)) {
        case ReadOutcome::Missing:
            return {};
        case ReadOutcome::Failed:
            warn_defaults(error);
            return {};
        case ReadOutcome::Read:
            break;
    }
    auto settings = parse(text);
    if (!settings) {
        warn_defaults(base::Error("Failed to parse settings.json", settings.error()));
        return {};
    }
    return std::move(*settings);
}

std::string Settings::describe() const {
    // Doubled braces are fmt's escape for literal ones.
    return fmt::format("Settings {{ api_key: {}, scrollback_length: {} }}",
                       api_key ? "<present>" : "<absent>", scrollback_length);
}

}  // namespace quorle::core
