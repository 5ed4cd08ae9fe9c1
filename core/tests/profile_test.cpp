/*
 * Creates, loads, updates, lists and deletes profiles on disk and checks the returned value or
 * error text, the files left behind and what is printed. A profile is a folder inside its server's
 * profiles folder, and its config is stored there in profile.json. ProfileTest creates the server
 * Forest before each of its tests, because a profile can only be created in a server that exists.
 * Where an error has two layers, error_message reads the outer text and cause_message the one
 * beneath it. Listing treats a bad profile differently from the other operations: it prints a
 * warning and goes on.
 */
#include "core/src/models/profile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "core/tests/support/temp_home.hpp"

namespace quorle::core {
namespace {

namespace fs = std::filesystem;
using base::plain_path;
using base::quoted_path;
using testing::cause_message;
using testing::entry_names;
using testing::error_message;
using testing::read_file;
using testing::TempHome;
using testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

class ProfileTest : public ::testing::Test {
  protected:
    // This also makes the empty profiles folder, without which create_profile refuses to work.
    void SetUp() override { ASSERT_TRUE(create_server("Forest", {"h", 1})); }
    fs::path profiles() const { return temp.home() / "Forest" / "profiles"; }

    // As a member it is built before SetUp runs, so the home is in place when create_server needs
    // it.
    TempHome temp;
};

TEST(ParseProfileConfig, NeedsBothStringsInAnObjectOrAnArray) {
    struct Case {
        const char* text;
        bool ok;
        ProfileConfig config;
    };
    // Both fields must be strings, but they may be empty. An array gives the caption first; in an
    // object the order is free and an unknown key such as x is ignored. A missing field, a number,
    // null, a repeated key and a comma after the object are all refused. The \n in the first row
    // is a JSON escape, since the literal is raw, and becomes a line break.
    const Case cases[] = {
        {R"({"caption":"Hero","send_on_connect":"hero\npw"})", true, {"Hero", "hero\npw"}},
        {R"( {"send_on_connect":"","x":1,"caption":""} )", true, {"", ""}},
        {R"(["c","s"])", true, {"c", "s"}},
        {R"(["c"])", false, {}},
        {R"({"caption":"c"})", false, {}},
        {R"({"caption":5,"send_on_connect":"s"})", false, {}},
        {R"({"caption":null,"send_on_connect":"s"})", false, {}},
        {R"({"caption":"c","send_on_connect":"s","caption":"d"})", false, {}},
        {R"({"caption":"c","send_on_connect":"s"},)", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_profile_config(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok);
        // The config in a refused row is only a filler and is not compared.
        if (c.ok) {
            EXPECT_EQ(*parsed, c.config);
        }
    }
}

TEST_F(ProfileTest, CreateWritesFourLinesAndLoadReadsThemBack) {
    const ProfileConfig config{"Hero \"the\" brave", "hero\nsecret"};
    const auto created = create_profile("Forest", "Hero", config);
    ASSERT_TRUE(created) << created.error().full_description();
    EXPECT_EQ(*created, (Profile{"Hero", profiles() / "Hero", config}));
    // The bytes are compared exactly: two spaces of indent, caption first and no line break at the
    // end.
    EXPECT_EQ(read_file(profiles() / "Hero" / "profile.json"),
              "{\n  \"caption\": \"Hero \\\"the\\\" brave\",\n  \"send_on_connect\": \"hero\\nsecret\"\n}");
    // The list is exact, so a temporary file left beside profile.json would fail here.
    EXPECT_EQ(entry_names(profiles() / "Hero"), std::vector<std::string>{"profile.json"});
    EXPECT_EQ(load_profile("Forest", "Hero").value(), *created);

    const auto updated = update_profile("Forest", "Hero", {"", ""});
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->config, (ProfileConfig{"", ""}));
    EXPECT_EQ(read_file(profiles() / "Hero" / "profile.json"),
              "{\n  \"caption\": \"\",\n  \"send_on_connect\": \"\"\n}");
    EXPECT_EQ(entry_names(profiles() / "Hero"), std::vector<std::string>{"profile.json"});

    // A hard link keeps the old file's bytes only when the update put a new file in its place.
    fs::create_hard_link(profiles() / "Hero" / "profile.json", temp.documents() / "old-link");
    ASSERT_TRUE(update_profile("Forest", "Hero", {"x", "y"}));
    EXPECT_EQ(read_file(temp.documents() / "old-link"),
              "{\n  \"caption\": \"\",\n  \"send_on_connect\": \"\"\n}");
}

TEST_F(ProfileTest, CreateChecksTheNameTheServerAndItsProfilesFolderInThatOrder) {
    // Name and server are both wrong in this call; getting the message about the name shows that
    // it is checked first.
    EXPECT_EQ(error_message(create_profile("Nowhere", "a.b", {})),
              "Invalid profile name: 'a.b'. Use only alphanumeric, underscore, or hyphen.");
    EXPECT_EQ(error_message(create_profile("Nowhere", "Hero", {})),
              "Server directory not found or not a directory: " + quoted_path(temp.home() / "Nowhere"));
    // fs::remove takes away only an empty folder, so this has to come before the first profile is
    // created.
    fs::remove(profiles());
    EXPECT_EQ(error_message(create_profile("Forest", "Hero", {})),
              "Profiles directory not found within server 'Forest': " + quoted_path(profiles()));
    // Loading the server puts the profiles folder back, which is why the same create call now
    // succeeds.
    ASSERT_TRUE(load_server("Forest"));
    ASSERT_TRUE(create_profile("Forest", "Hero", {}));
    EXPECT_EQ(error_message(create_profile("Forest", "Hero", {"other", ""})),
              "Profile 'Hero' already exists in server 'Forest' at " + quoted_path(profiles() / "Hero"));
    // The refused call asked for the caption "other", and none of it may have reached the file.
    EXPECT_EQ(load_profile("Forest", "Hero").value().config, ProfileConfig{});
}

TEST_F(ProfileTest, ProfileJsonIsReadableByItsOwnerOnly) {
    // The text sent on connect can hold a password, so the mode must be 0600 from the first write
    // on.
    const fs::path file = profiles() / "Hero" / "profile.json";
    ASSERT_TRUE(create_profile("Forest", "Hero", {"Hero", "connect hero secret"}));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // One left readable by others, as earlier versions wrote it, is tightened by the next write.
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(update_profile("Forest", "Hero", {"Hero", "connect hero other"}));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
}

TEST_F(ProfileTest, AFolderInPlaceOfProfileJsonFailsTheUpdateAndIsSkippedWhenListing) {
    // The profile folder itself exists, so the update passes that check and fails only when it
    // writes.
    fs::create_directories(profiles() / "Hero" / "profile.json");
    const auto update = update_profile("Forest", "Hero", {"c", "s"});
    ASSERT_FALSE(update);
    EXPECT_EQ(error_message(update),
              "Failed to write updated profile.json for profile 'Hero' in server 'Forest' at " +
                  quoted_path(profiles() / "Hero" / "profile.json"));
    CaptureStderr();
    const auto listed = list_profiles("Forest");
    // The capture ends before the first ASSERT, which could otherwise leave the test with stderr
    // still captured; gtest allows one capture of a stream at a time.
    const std::string err = GetCapturedStderr();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_EQ(err,
              "Warning: Skipping profile 'Hero' in server 'Forest'. Failed to load config: "
              "Failed to read profile config file: " +
                  quoted_path(profiles() / "Hero" / "profile.json") + "\n");
}

TEST_F(ProfileTest, ListSkipsBadEntriesWithWarningsAndIgnoresFiles) {
    ASSERT_TRUE(create_profile("Forest", "Hero", {"Hero", "go"}));
    write_file(profiles() / "NoSend" / "profile.json", R"({"caption":"c"})");
    write_file(profiles() / "NumCaption" / "profile.json", R"({"caption":1,"send_on_connect":""})");
    // create_profile would refuse this name because of the blank, but listing takes the folder as
    // it is, so it counts as the second good profile.
    write_file(profiles() / "With blank" / "profile.json", R"({"caption":"c","send_on_connect":""})");
    write_file(profiles() / "stray.txt", "x");
    // A link to itself cannot be resolved, so asking what kind of entry it is fails with the error
    // for too many links.
    fs::create_symlink(profiles() / "Loop", profiles() / "Loop");
    CaptureStderr();
    const auto listed = list_profiles("Forest");
    const std::string err = GetCapturedStderr();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    // Folder entries come in no fixed order, so Hero may be in either place.
    EXPECT_EQ((*listed)[0].name == "Hero" ? (*listed)[0] : (*listed)[1],
              (Profile{"Hero", profiles() / "Hero", {"Hero", "go"}}));
    // The number 40 is the value Linux gives this error; another system may use a different one.
    const std::string expected[] = {
        "Warning: Skipping profile 'NoSend' in server 'Forest'. Failed to load config: Failed to parse "
        "profile "
        "config file: " +
            quoted_path(profiles() / "NoSend" / "profile.json") + "\n",
        "Warning: Skipping profile 'NumCaption' in server 'Forest'. Failed to load config: Failed to parse "
        "profile config file: " +
            quoted_path(profiles() / "NumCaption" / "profile.json") + "\n",
        "Warning: Failed to read profile directory entry in server 'Forest': Too many levels of symbolic "
        "links (os error 40)\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(err.find(line), std::string::npos) << line << "\nin:\n" << err;
    // Three lines for three bad entries prove that stray.txt and the folder with the blank were
    // passed over without a warning.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}

TEST_F(ProfileTest, ListOfAServerWithoutProfilesFolderIsEmptyAndSilent) {
    fs::remove(profiles());
    CaptureStderr();
    EXPECT_TRUE(list_profiles("Forest").value().empty());
    // A server that does not exist is treated like one without profiles, as long as its name is
    // valid.
    EXPECT_TRUE(list_profiles("Nowhere").value().empty());
    EXPECT_EQ(GetCapturedStderr(), "");

    // A plain file now has the folder's name. Unlike a missing folder, this is an error.
    write_file(profiles(), "a file");
    const auto blocked = list_profiles("Forest");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(error_message(blocked),
              "Failed to read profiles directory for server 'Forest' at " + plain_path(profiles()));
}

TEST_F(ProfileTest, LoadUpdateAndDeleteReportAMissingOrNonFolderProfile) {
    const auto missing = load_profile("Forest", "Ghost");
    // The outer text says where the profile was looked for, the cause beneath it says what was
    // wrong.
    EXPECT_EQ(error_message(missing), "Looked in directory: " + quoted_path(profiles() / "Ghost"));
    EXPECT_EQ(cause_message(missing), "Profile 'Ghost' not found in server 'Forest'");
    const auto not_updated = update_profile("Forest", "Ghost", {});
    EXPECT_EQ(error_message(not_updated), "Looked for directory: " + quoted_path(profiles() / "Ghost"));
    EXPECT_EQ(cause_message(not_updated), "Profile 'Ghost' not found in server 'Forest' for update");
    // An update must not create the profile it failed to find.
    EXPECT_FALSE(fs::exists(profiles() / "Ghost"));
    CaptureStdout();
    // Deleting what is not there counts as success, so a deletion can be repeated; a note on
    // stdout is the only sign.
    EXPECT_TRUE(delete_profile("Forest", "Ghost"));
    EXPECT_EQ(GetCapturedStdout(), "Info: Profile 'Ghost' not found in server 'Forest' for deletion.\n");

    write_file(profiles() / "File", "keep");
    const std::string not_dir = "Path for profile 'File' in server 'Forest' exists but is not a directory: " +
                                quoted_path(profiles() / "File");
    // Load and update share one message for a plain file, while delete has its own. The file must
    // survive all three.
    EXPECT_EQ(error_message(load_profile("Forest", "File")), not_dir);
    EXPECT_EQ(error_message(update_profile("Forest", "File", {})), not_dir);
    EXPECT_EQ(error_message(delete_profile("Forest", "File")),
              "Cannot delete profile 'File' in server 'Forest': Path exists but is not a directory: " +
                  quoted_path(profiles() / "File"));
    EXPECT_EQ(read_file(profiles() / "File"), "keep");

    // The folder passes the check for a directory, so the failure comes one step later, when
    // profile.json is read, and the reading error becomes the cause.
    fs::create_directories(profiles() / "Empty");
    const auto unreadable = load_profile("Forest", "Empty");
    EXPECT_EQ(error_message(unreadable), "Failed to load config for profile 'Empty' in server 'Forest'");
    EXPECT_EQ(cause_message(unreadable),
              "Failed to read profile config file: " + quoted_path(profiles() / "Empty" / "profile.json"));
}

TEST_F(ProfileTest, DeleteRemovesOnlyThatProfile) {
    ASSERT_TRUE(create_profile("Forest", "Hero", {}));
    ASSERT_TRUE(create_profile("Forest", "Mage", {}));
    // A file that no profile operation wrote has to go together with the folder.
    write_file(profiles() / "Hero" / "notes.txt", "x");
    EXPECT_TRUE(delete_profile("Forest", "Hero"));
    // The exact list also rules out a leftover .Hero.deleting, the name under which a folder is
    // moved aside during deletion.
    EXPECT_EQ(entry_names(profiles()), std::vector<std::string>{"Mage"});
}

TEST_F(ProfileTest, FoldersMadeByHandWithAnySafeNameAreUsedLikeAnyOther) {
    for (const std::string name : {"a b", "R&D", "x.y"}) {
        SCOPED_TRACE(name);
        write_file(profiles() / name / "profile.json", R"({"caption":"c","send_on_connect":"s"})");
        // The stricter rule for new names is applied before looking at the disk, so the message is
        // about the name and not about a profile that already exists.
        EXPECT_EQ(error_message(create_profile("Forest", name, {})),
                  "Invalid profile name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.");
        // The count stays at 1 for each name because the end of the loop deletes the folder again.
        EXPECT_EQ(list_profiles("Forest").value().size(), 1u);
        EXPECT_TRUE(update_profile("Forest", name, {"c2", "s2"}));
        EXPECT_EQ(load_profile("Forest", name).value().config, (ProfileConfig{"c2", "s2"}));
        EXPECT_TRUE(delete_profile("Forest", name));
        EXPECT_EQ(entry_names(profiles()), std::vector<std::string>{});
    }
}

TEST_F(ProfileTest, ADeletionThatFailsKeepsTheProfileWhole) {
    ASSERT_TRUE(create_profile("Forest", "Hero", {"Hero", "connect hero pw"}));
    // A file where the folder is moved aside stops the move, whoever runs the test.
    write_file(profiles() / ".Hero.deleting", "in the way");
    EXPECT_EQ(error_message(delete_profile("Forest", "Hero")),
              "Failed to delete directory for profile 'Hero' in server 'Forest' at " +
                  quoted_path(profiles() / "Hero"));
    // The move comes before any file is removed, so when it is refused profile.json is still where
    // load looks for it.
    EXPECT_EQ(load_profile("Forest", "Hero").value().config, (ProfileConfig{"Hero", "connect hero pw"}));
}

TEST_F(ProfileTest, AProfilesFolderThatRefusesChangesKeepsTheProfileWhole) {
    if (::geteuid() == 0) GTEST_SKIP() << "mode bits do not stop root";
    ASSERT_TRUE(create_profile("Forest", "Hero", {"Hero", "connect hero pw"}));
    // Before, profile.json went and the folder stayed.
    fs::permissions(profiles(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(delete_profile("Forest", "Hero"));
    // The rights must come back even if the check above fails, which is why that one is an EXPECT:
    // the test goes on to load the profile, and the folder can be cleaned up afterwards.
    fs::permissions(profiles(), fs::perms::owner_all);
    EXPECT_EQ(load_profile("Forest", "Hero").value().config, (ProfileConfig{"Hero", "connect hero pw"}));
}

TEST_F(ProfileTest, EveryOperationRefusesBadServerAndProfileNames) {
    ASSERT_TRUE(create_profile("Forest", "Hero", {"c", "s"}));
    // Joined to the profiles folder, "", "." and "Hero/.." all lead to that folder itself, so a
    // deletion that took them would hit every profile, and ".." leads to the whole server. The
    // last name has a tab in it, a control character, whereas a blank is accepted for existing
    // folders.
    const std::string bad_names[] = {"", ".", "..", "../Forest", "Hero/..", "a\tb"};
    for (const std::string& name : bad_names) {
        SCOPED_TRACE(name);
        const std::string profile_error =
            "Invalid profile name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.";
        const std::string server_error =
            "Invalid server name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.";
        // In the calls that take two names the other one is valid, so the message can only come
        // from the bad one.
        EXPECT_EQ(error_message(create_profile("Forest", name, {})), profile_error);
        EXPECT_EQ(error_message(load_profile("Forest", name)), profile_error);
        EXPECT_EQ(error_message(update_profile("Forest", name, {})), profile_error);
        EXPECT_EQ(error_message(delete_profile("Forest", name)), profile_error);
        EXPECT_EQ(error_message(list_profiles(name)), server_error);
        EXPECT_EQ(error_message(create_profile(name, "Hero", {})), server_error);
        EXPECT_EQ(error_message(load_profile(name, "Hero")), server_error);
        EXPECT_EQ(error_message(update_profile(name, "Hero", {})), server_error);
        EXPECT_EQ(error_message(delete_profile(name, "Hero")), server_error);
    }
    // After all the refused calls, Hero must still be the only entry and hold its first config.
    EXPECT_EQ(entry_names(profiles()), std::vector<std::string>{"Hero"});
    EXPECT_EQ(load_profile("Forest", "Hero").value().config, (ProfileConfig{"c", "s"}));
}

}  // namespace
}  // namespace quorle::core
