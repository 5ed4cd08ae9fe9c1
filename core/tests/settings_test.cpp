/*
 * Checks how settings are read from settings.json, what is printed when that fails, and that the
 * API key stays out of the messages. The fixture points XDG_DOCUMENTS_DIR at a scratch folder,
 * write() fills the file there, and load() runs the real loader while catching standard error.
 * Environment variables belong to the whole process, so a test that changes more of them has to
 * restore them itself.
 */
#include "core/src/models/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/tests/support/temp_home.hpp"

namespace quorle::core {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        documents_ = fs::temp_directory_path() / ("quorle-settings-" + std::to_string(::getpid()));
        // A run that ended before TearDown may have left files under the same id.
        fs::remove_all(documents_);
        ::setenv("XDG_DOCUMENTS_DIR", documents_.c_str(), 1);
        fs::create_directories(documents_ / "quorle");
    }
    void TearDown() override {
        ::unsetenv("XDG_DOCUMENTS_DIR");
        fs::remove_all(documents_);
    }
    void write(const std::string& text) { testing::write_settings(documents_ / "quorle", text); }

    // Loads and returns the settings with what went to standard error.
    static std::pair<Settings, std::string> load() {
        ::testing::internal::CaptureStderr();
        // Loading has to happen between the two capture calls; googletest allows one standard
        // error capture at a time.
        Settings s = Settings::load();
        return {s, ::testing::internal::GetCapturedStderr()};
    }

    fs::path documents_;
};

constexpr const char* kParseWarning =
    "Warning: Failed to load settings, using defaults: Failed to parse settings.json\n";

TEST_F(SettingsFile, ReadsTheFileOrFallsBackToDefaultsWithOneWarning) {
    struct Case {
        std::string text;
        std::optional<std::string> key;
        std::uint64_t length;
        std::string warning;
    };
    // A key of nullopt means none was set, while an empty string is kept as a key. An array is
    // read by position, key first, so ["k", 3] gives length 3 and ["k"] keeps 100000. One bad part
    // rejects the whole file: with api_key given twice, neither "a" nor "b" survives.
    const Case cases[] = {
        {"{}", std::nullopt, 100000, ""},
        {R"({"scrollback_length": 500})", std::nullopt, 500, ""},
        {R"({"api_key": "k1"})", "k1", 100000, ""},
        {R"({"api_key": null, "scrollback_length": 7})", std::nullopt, 7, ""},
        {R"({"api_key": ""})", "", 100000, ""},
        {R"({"theme": {"dark": [1, 2]}, "api_key": "k"})", "k", 100000, ""},
        {R"(["k", 3])", "k", 3, ""},
        {R"(["k"])", "k", 100000, ""},
        {"{\"api_key\": \"k\"}\n\n\n", "k", 100000, ""},
        {R"({"scrollback_length": -1})", std::nullopt, 100000, kParseWarning},
        {R"({"scrollback_length": 2.5})", std::nullopt, 100000, kParseWarning},
        {R"({"scrollback_length": "5"})", std::nullopt, 100000, kParseWarning},
        {R"({"api_key": 42})", std::nullopt, 100000, kParseWarning},
        {R"({"api_key": "a", "api_key": "b"})", std::nullopt, 100000, kParseWarning},
        {R"({"api_key": "a"} {})", std::nullopt, 100000, kParseWarning},
        {R"({"api_key": "a"} x)", std::nullopt, 100000, kParseWarning},
        {R"(["k", 3, 4])", std::nullopt, 100000, kParseWarning},
        {R"([])", std::nullopt, 100000, kParseWarning},
        {"\xEF\xBB\xBF{}", std::nullopt, 100000, kParseWarning},
    };
    for (const auto& c : cases) {
        write(c.text);
        const auto [settings, warning] = load();
        EXPECT_EQ(settings.api_key, c.key) << c.text;
        EXPECT_EQ(settings.scrollback_length, c.length) << c.text;
        EXPECT_EQ(warning, c.warning) << c.text;
    }
}

TEST_F(SettingsFile, MissingFileGivesDefaultsSilently) {
    const auto [settings, warning] = load();
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(warning, "");
}

TEST_F(SettingsFile, UnreadableFileWarnsWithItsPath) {
    // A directory under the file's name exists but cannot be read as a file, so this is not the
    // silent missing-file case.
    fs::create_directories(documents_ / "quorle" / "settings.json");
    auto [settings, warning] = load();
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(warning, "Warning: Failed to load settings, using defaults: Failed to read settings.json at " +
                           (documents_ / "quorle" / "settings.json").string() + "\n");
    // The directory has to go before write() can create a file of that name.
    fs::remove_all(documents_ / "quorle" / "settings.json");
    // The byte 0xFF never occurs in UTF-8, and such a file counts as unreadable, not as a parse
    // failure.
    write("{\"api_key\": \"\xFF\"}");
    std::tie(settings, warning) = load();
    EXPECT_NE(warning.find("Failed to read settings.json at "), std::string::npos);
}

TEST_F(SettingsFile, NoDocumentsFolderWarnsWithTheHomeError) {
    ::unsetenv("XDG_DOCUMENTS_DIR");
    const char* home = std::getenv("HOME");
    // Copied because unsetenv may invalidate the pointer from getenv.
    const std::string saved = home ? home : "";
    ::unsetenv("HOME");
    const auto [settings, warning] = load();
    if (!saved.empty()) ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(warning,
              "Warning: Failed to load settings, using defaults: Failed to get user document directory\n");
}

TEST_F(SettingsFile, NeverShowsTheKey) {
    const std::string key = "sk-live-0123456789";
    // The key sits in a valid field before a bad number, as a stray word after a value, and
    // unquoted as a value, where a parser message could quote it.
    for (const std::string& text :
         {R"({"api_key": ")" + key + R"(", "scrollback_length": -1})",
          R"({"api_key": ")" + key + R"(" )" + key + "}", R"({"api_key": )" + key + "}"}) {
        write(text);
        const auto [settings, warning] = load();
        EXPECT_EQ(warning.find("sk-live"), std::string::npos) << warning;
        auto parsed = Settings::parse(text);
        // Stops here on success, since error() needs a failed result.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().full_description().find("sk-live"), std::string::npos);
    }
    EXPECT_EQ(Settings{.api_key = key}.describe(),
              "Settings { api_key: <present>, scrollback_length: 100000 }");
}

}  // namespace
}  // namespace quorle::core
