/*
 * Runs write_file_atomically against a real folder and checks both the target and what is left
 * beside it. Each test starts from an empty folder made by the fixture, so the number of entries
 * shows whether a temporary file stayed behind.
 */
#include "base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorle::base {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; remove_all clears
        // what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("quorle-atomic-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    [[nodiscard]] std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST_F(AtomicFile, ReplacesTheWholeFileAndLeavesNothingElse) {
    const auto file = dir_ / "server.json";
    ASSERT_TRUE(write_file_atomically(file, "a much longer first version"));
    // The explicit length 7 keeps the zero byte and the x after it. The text is also shorter than
    // the first, so a leftover tail would show.
    ASSERT_TRUE(write_file_atomically(file, std::string_view("short\0x", 7)));
    EXPECT_EQ(read(file), std::string("short\0x", 7));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
    const auto file = dir_ / "profile.json";
    ASSERT_TRUE(write_file_atomically(file, "{}"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    fs::permissions(file, fs::perms(0600));
    // This write names no access, so 0600 must come from the file being replaced.
    ASSERT_TRUE(write_file_atomically(file, "{\"send_on_connect\": \"secret\"}"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
}

TEST_F(AtomicFile, OwnerOnlyFilesAreCreatedAndTightenedTo0600) {
    const auto fresh = dir_ / "settings.json";
    ASSERT_TRUE(write_file_atomically(fresh, R"({"api_key": "k"})", FileAccess::OwnerOnly));
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600));
    const auto loose = dir_ / "profile.json";
    ASSERT_TRUE(write_file_atomically(loose, "{}"));
    // Group-writable first, so that 0600 afterwards cannot come from keeping the old mode.
    fs::permissions(loose, fs::perms(0664));
    ASSERT_TRUE(write_file_atomically(loose, "{\"send_on_connect\": \"secret\"}", FileAccess::OwnerOnly));
    EXPECT_EQ(fs::status(loose).permissions(), fs::perms(0600));
}

TEST_F(AtomicFile, FailureLeavesTargetAndFolderUntouched) {
    // A folder where the file should be: the rename fails even for root.
    const auto target = dir_ / "settings.json";
    fs::create_directories(target / "inner");
    auto result = write_file_atomically(target, "{}");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("Failed to write "));
    EXPECT_NE(result.error().cause(), nullptr);
    EXPECT_TRUE(fs::is_directory(target / "inner"));
    // The one entry is the target folder itself; the temporary file is gone.
    EXPECT_EQ(entries(), 1u);

    // Without a parent folder the write fails one step earlier, hence the other message.
    auto missing_folder = write_file_atomically(dir_ / "nope" / "x.json", "{}");
    ASSERT_FALSE(missing_folder);
    EXPECT_TRUE(missing_folder.error().message().starts_with("Failed to create a temporary file beside "));
}

TEST_F(AtomicFile, AReadOnlyFileIsNotReplaced) {
    const auto file = dir_ / "aliases.json";
    ASSERT_TRUE(write_file_atomically(file, "kept"));
    // A rename needs write permission on the folder, not on the file, so the refusal has to come
    // from looking at the file itself.
    fs::permissions(file, fs::perms(0444));
    auto result = write_file_atomically(file, "lost");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Failed to write " + file.string());
    EXPECT_EQ(read(file), "kept");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace quorle::base
