/*
 * Checks how named servers are kept as folders on disk. The first tests need no disk: they cover
 * validating a configuration, parsing it and writing it as JSON text. The others each get a home
 * folder of their own, lay files out by hand, call an operation with a server name, and then
 * compare the returned record or error, the captured console output and what is left on disk. A
 * server is one folder under home with server.json and seven subfolders, so what one operation
 * writes is what the next one reads. Many errors have two layers: a message naming the server or
 * path, and a cause beneath it.
 */
#include "core/src/models/server.hpp"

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

// What a complete server folder holds. It is compared element by element with sorted directory
// listings, so it has to stay in byte order, with server.json between profiles and triggers. A new
// subfolder must be added here at its sorted place, or each layout check fails.
const std::vector<std::string> kLayout = {"aliases", "hotkeys",  "logs",        "maps",
                                          "modules", "profiles", "server.json", "triggers"};

// GoogleTest builds a new fixture object for each test, so each one has its own TempHome. That is
// why names such as "Forest" can be used again and again without one test seeing another's
// folders.
class ServerTest : public ::testing::Test {
  protected:
    TempHome temp;
    const fs::path& home() const { return temp.home(); }
};

TEST(ServerConfigValidate, ReportsEveryFailingFieldOnItsOwnLine) {
    // A single blank counts as a host, since only the empty string is refused. Ports 1 and 65535
    // are the two ends of the accepted range.
    EXPECT_TRUE((ServerConfig{" ", 1}.validate()));
    EXPECT_TRUE((ServerConfig{"h", 65535}.validate()));
    EXPECT_EQ((ServerConfig{"", 23}.validate().error().text()), "host: Host cannot be empty");
    EXPECT_EQ((ServerConfig{"h", 0}.validate().error().text()), "port: Port must be between 1 and 65535");
    // With both fields bad the two messages are joined by one line feed, host first, with none at
    // the end. Other tests compare this same text as the cause of a failed create.
    EXPECT_EQ((ServerConfig{"", 0}.validate().error().text()),
              "host: Host cannot be empty\nport: Port must be between 1 and 65535");
}

// Parsing checks the form and leaves the meaning to validate(). Port 0 therefore parses although
// validation refuses it, while 65536 and -1 already fail here.
TEST(ParseServerConfig, AcceptsObjectsInAnyOrderAndTheArrayFormRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        ServerConfig config;
    };
    // The array form is host then port and needs exactly two elements. In the object form an
    // unknown key such as "comment" is skipped, but a repeated "host" is an error. A port written
    // 23.0 or "23" is refused, and so are a leading byte order mark and any text after the value,
    // apart from whitespace.
    const Case cases[] = {
        {R"({"host":"h","port":23})", true, {"h", 23}},
        {" \t\r\n{\"port\": 65535, \"host\": \"h\"}\n\n", true, {"h", 65535}},
        {R"({"host":"h","port":0})", true, {"h", 0}},
        {R"({"host":"h","comment":[1,{"x":null}],"port":1})", true, {"h", 1}},
        {R"(["h", 4000])", true, {"h", 4000}},
        {R"(["h"])", false, {}},
        {R"(["h", 1, 2])", false, {}},
        {R"({"host":"h"})", false, {}},
        {R"({"port":1})", false, {}},
        {R"({"host":"h","port":65536})", false, {}},
        {R"({"host":"h","port":-1})", false, {}},
        {R"({"host":"h","port":23.0})", false, {}},
        {R"({"host":"h","port":"23"})", false, {}},
        {R"({"host":7,"port":23})", false, {}},
        {R"({"host":"h","host":"i","port":23})", false, {}},
        {R"({"host":"h","port":23} x)", false, {}},
        {R"({"host":"h","port":23}{})", false, {}},
        {"\xEF\xBB\xBF{\"host\":\"h\",\"port\":23}", false, {}},
        {"", false, {}},
        {"null", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_server_config(c.text);
        // This has to be an ASSERT: it leaves the test on a mismatch, so the dereference below is
        // reached only when there is a value.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*parsed, c.config);
        }
    }
}

TEST(ServerConfigJson, IsTwoSpaceIndentedWithoutFinalLineFeedAndEscapesStrings) {
    EXPECT_EQ(server_config_json_text({"mud.example.org", 4000}).value(),
              "{\n  \"host\": \"mud.example.org\",\n  \"port\": 4000\n}");
    EXPECT_EQ(server_config_json_text({"a\"b\\c/d\x01\xC3\xA9", 1}).value(),
              "{\n  \"host\": \"a\\\"b\\\\c/d\\u0001\xC3\xA9\",\n  \"port\": 1\n}");
}

TEST_F(ServerTest, CreateBuildsTheLayoutAndWritesServerJson) {
    const auto server = create_server("Forest", {"mud.example.org", 4000});
    ASSERT_TRUE(server) << server.error().full_description();
    EXPECT_EQ(server->name, "Forest");
    EXPECT_EQ(server->path, home() / "Forest");
    EXPECT_EQ(server->config, (ServerConfig{"mud.example.org", 4000}));
    EXPECT_EQ(entry_names(home() / "Forest"), kLayout);
    EXPECT_EQ(read_file(home() / "Forest" / "server.json"),
              "{\n  \"host\": \"mud.example.org\",\n  \"port\": 4000\n}");
    // Reading the folder back must give a record equal to the one create returned, which ties the
    // returned value to what was really written.
    EXPECT_EQ(load_server("Forest").value(), *server);
}

TEST_F(ServerTest, CreateAcceptsOnlyUnicodeLettersDigitsUnderscoresAndHyphens) {
    struct Case {
        std::string name;
        bool ok;
    };
    // Letters and digits of any script count, so an accented word, a Chinese character and two
    // Arabic-Indic digits pass. Dots, blanks, slashes and control characters do not, nor does a
    // byte that is not valid UTF-8.
    const Case cases[] = {
        {"", false},
        {".", false},
        {"..", false},
        {"a b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a.b", false},
        {"a\tb", false},
        {"caf\xC3\xA9", true},
        {"\xE6\xA3\xAE", true},
        {"\xD9\xA1\xD9\xA2", true},
        {"x_1-2", true},
        {"bad\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto created = create_server(c.name, {"h", 1});
        ASSERT_EQ(created.has_value(), c.ok);
        // The name with the byte FF is left out because the message does not repeat it byte for
        // byte. The check after the loop expects the replacement character U+FFFD, bytes EF BF BD,
        // in its place.
        if (!c.ok && c.name != "bad\xFF") {
            EXPECT_EQ(error_message(created),
                      "Invalid server name: '" + c.name + "'. Use only alphanumeric, underscore, or hyphen.");
        }
    }
    EXPECT_EQ(error_message(create_server("bad\xFF", {"h", 1})),
              "Invalid server name: 'bad\xEF\xBF\xBD'. Use only alphanumeric, underscore, or hyphen.");
    std::vector<std::string> made = entry_names(home());
    // Only the four accepted names left a folder behind. They stand in byte order: 'c' is 63, 'x'
    // is 78, then come the lead bytes D9 and E6.
    EXPECT_EQ(made, (std::vector<std::string>{"caf\xC3\xA9", "x_1-2", "\xD9\xA1\xD9\xA2", "\xE6\xA3\xAE"}));
}

TEST_F(ServerTest, CreateChecksTheNameBeforeTheConfigAndListsEveryBadField) {
    // Name and configuration are both bad here, yet only the name is reported, so the name check
    // comes first.
    EXPECT_EQ(error_message(create_server("a b", {"", 0})),
              "Invalid server name: 'a b'. Use only alphanumeric, underscore, or hyphen.");
    const auto bad = create_server("ok", {"", 0});
    ASSERT_FALSE(bad);
    EXPECT_EQ(error_message(bad), "Invalid configuration for server 'ok'");
    // The cause is the full text of validate(), so the user sees both bad fields at once and not
    // just the first.
    EXPECT_EQ(cause_message(bad), "host: Host cannot be empty\nport: Port must be between 1 and 65535");
    EXPECT_FALSE(fs::exists(home() / "ok"));
}

// A plain file takes the name just as a folder does. The existing folder must not gain the missing
// subfolders either, so the check has to come before anything is made.
TEST_F(ServerTest, CreateRefusesAnExistingFolderOrFileAndChangesNothing) {
    write_file(home() / "Forest" / "server.json", "keep");
    write_file(home() / "Plain", "a file");
    for (const char* name : {"Forest", "Plain"}) {
        EXPECT_EQ(error_message(create_server(name, {"h", 1})),
                  std::string("Server '") + name + "' already exists at " + quoted_path(home() / name));
    }
    EXPECT_EQ(entry_names(home() / "Forest"), std::vector<std::string>{"server.json"});
    EXPECT_EQ(read_file(home() / "Plain"), "a file");
}

TEST_F(ServerTest, SubdirectoriesStopAtTheFirstFailureAndKeepWhatWasMade) {
    // The folder "A" does not exist yet, so success here also means that missing parent folders
    // are made.
    ASSERT_TRUE(create_server_subdirectories(home() / "A"));
    // An empty file named maps stands where a folder has to go. Afterwards modules exists and logs
    // does not, which fixes the order: modules is made before maps, and logs after it. Nothing is
    // rolled back.
    write_file(home() / "B" / "maps", "");
    const auto sub = create_server_subdirectories(home() / "B");
    ASSERT_FALSE(sub);
    EXPECT_EQ(error_message(sub), "Failed to create subdirectory 'maps' in " + quoted_path(home() / "B"));
    EXPECT_TRUE(fs::is_directory(home() / "B" / "modules"));
    EXPECT_FALSE(fs::exists(home() / "B" / "logs"));
}

TEST_F(ServerTest, ListSkipsInvalidServersWithOneWarningEach) {
    write_file(home() / "Good" / "server.json", R"({"host":"h","port":23})");
    write_file(home() / "NoConfig" / "profiles" / "x", "");
    write_file(home() / "PortZero" / "server.json", R"({"host":"h","port":0})");
    write_file(home() / "EmptyHost" / "server.json", R"({"host":"","port":1})");
    write_file(home() / "NoPort" / "server.json", R"({"host":"h"})");
    write_file(home() / "BigPort" / "server.json", R"({"host":"h","port":70000})");
    write_file(home() / "With blank" / "server.json", R"({"host":"h","port":23})");
    // Plain files directly under home are not servers. They are passed over without a warning,
    // which the line count at the end of this test confirms.
    write_file(home() / "settings.json", "{}");
    write_file(home() / "quorle.log", "");
    // An entry that cannot be read (a link to itself) is warned about, and the listing goes on past it.
    fs::create_symlink(home() / "Loop", home() / "Loop");
    CaptureStderr();
    const auto servers = list_servers();
    const std::string err = GetCapturedStderr();
    ASSERT_TRUE(servers);
    // The two that remain are "Good" and "With blank". A blank is refused when a server is
    // created, but a folder already carrying one is listed.
    ASSERT_EQ(servers->size(), 2u);
    // The test does not rely on the order of the list: if "Good" is not first, it must be second.
    EXPECT_EQ((*servers)[0].name == "Good" ? (*servers)[0] : (*servers)[1],
              (Server{"Good", home() / "Good", {"h", 23}}));

    const auto config_of = [&](const char* name) { return quoted_path(home() / name / "server.json"); };
    // PortZero and EmptyHost parse and then fail validation, whereas NoPort and BigPort already
    // fail in parsing, hence the two different messages. NoConfig has no server.json to read at
    // all.
    const std::string expected[] = {
        "Warning: Skipping server 'NoConfig'. Failed to load config: Failed to read server config file: " +
            config_of("NoConfig") + "\n",
        "Warning: Skipping server 'PortZero'. Failed to load config: Server config validation failed: " +
            config_of("PortZero") + "\n",
        "Warning: Skipping server 'EmptyHost'. Failed to load config: Server config validation failed: " +
            config_of("EmptyHost") + "\n",
        "Warning: Skipping server 'NoPort'. Failed to load config: Failed to parse server config file: " +
            config_of("NoPort") + "\n",
        "Warning: Skipping server 'BigPort'. Failed to load config: Failed to parse server config file: " +
            config_of("BigPort") + "\n",
        "Warning: Failed to read directory entry: Too many levels of symbolic links (os error 40)\n",
    };
    std::size_t lines = 0;
    for (const std::string& line : expected) {
        EXPECT_NE(err.find(line), std::string::npos) << line << "\nin:\n" << err;
        lines += 1;
    }
    // Finding each expected line would not reveal an extra one. The six warnings end in one line
    // feed each, so exactly six line feeds means that nothing else was printed.
    EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), lines) << err;
}

TEST_F(ServerTest, ListOfAnEmptyHomeIsEmptyAndSilent) {
    CaptureStderr();
    const auto servers = list_servers();
    // The capture is ended before the ASSERT below, because GoogleTest allows one stderr capture
    // at a time and an early return would leave this one open for the next test.
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_TRUE(servers);
    EXPECT_TRUE(servers->empty());
}

TEST_F(ServerTest, LoadRecreatesMissingSubfoldersAndReportsWhatIsWrong) {
    write_file(home() / "Bare" / "server.json", R"({"host":"h","port":23})");
    const auto loaded = load_server("Bare");
    ASSERT_TRUE(loaded) << loaded.error().full_description();
    // Loading also writes: the folder held only server.json, and the call has added the seven
    // subfolders.
    EXPECT_EQ(entry_names(home() / "Bare"), kLayout);

    const auto missing = load_server("Nowhere");
    ASSERT_FALSE(missing);
    // The outer message says where the search took place, and the cause says that the server was
    // not found.
    EXPECT_EQ(error_message(missing), "Looked in directory: " + quoted_path(home() / "Nowhere"));
    EXPECT_EQ(cause_message(missing), "Server 'Nowhere' not found");

    write_file(home() / "File", "");
    EXPECT_EQ(error_message(load_server("File")),
              "Path for server 'File' exists but is not a directory: " + quoted_path(home() / "File"));

    write_file(home() / "Broken" / "server.json", "{");
    const auto broken = load_server("Broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(error_message(broken), "Failed to load config for server 'Broken'");
    EXPECT_EQ(cause_message(broken),
              "Failed to parse server config file: " + quoted_path(home() / "Broken" / "server.json"));

    write_file(home() / "Blocked" / "server.json", R"({"host":"h","port":23})");
    // The configuration is good, so loading gets past it and fails only when it tries to make the
    // logs folder where a file stands.
    write_file(home() / "Blocked" / "logs", "");
    EXPECT_EQ(error_message(load_server("Blocked")), "Failed to ensure subdirectories for server 'Blocked'");
}

TEST_F(ServerTest, UpdateRewritesOnlyServerJsonAndNeverRenames) {
    ASSERT_TRUE(create_server("Forest", {"old", 1}));
    // Stands for content that an update has no business with; it must still be there afterwards.
    write_file(home() / "Forest" / "logs" / "keep.log", "x");
    const auto updated = update_server("Forest", {"new\"host", 5000});
    ASSERT_TRUE(updated) << updated.error().full_description();
    EXPECT_EQ(*updated, (Server{"Forest", home() / "Forest", {"new\"host", 5000}}));
    EXPECT_EQ(read_file(home() / "Forest" / "server.json"),
              "{\n  \"host\": \"new\\\"host\",\n  \"port\": 5000\n}");
    // The file is replaced by renaming a temporary over it: nothing else may remain.
    EXPECT_EQ(entry_names(home() / "Forest"), kLayout);
    EXPECT_EQ(read_file(home() / "Forest" / "logs" / "keep.log"), "x");

    // A hard link keeps the old file's bytes only when the update put a new file in its place.
    fs::create_hard_link(home() / "Forest" / "server.json", temp.documents() / "old-link");
    ASSERT_TRUE(update_server("Forest", {"third", 6000}));
    EXPECT_EQ(read_file(temp.documents() / "old-link"),
              "{\n  \"host\": \"new\\\"host\",\n  \"port\": 5000\n}");
}

TEST_F(ServerTest, UpdateReportsAMissingServerABadConfigAndAFailedWrite) {
    const auto missing = update_server("Nowhere", {"h", 1});
    ASSERT_FALSE(missing);
    EXPECT_EQ(error_message(missing), "Looked for directory: " + quoted_path(home() / "Nowhere"));
    EXPECT_EQ(cause_message(missing), "Server 'Nowhere' not found for update");
    EXPECT_FALSE(fs::exists(home() / "Nowhere"));

    // The folder is missing here too, but the error is about the configuration, so update checks
    // that before it looks for the server.
    const auto bad = update_server("Nowhere", {"", 1});
    EXPECT_EQ(error_message(bad), "Invalid new configuration provided for server 'Nowhere'");
    EXPECT_EQ(cause_message(bad), "host: Host cannot be empty");

    // A folder named server.json makes the write fail for any user, root included, since a file
    // cannot be renamed over a directory.
    fs::create_directories(home() / "Blocked" / "server.json");
    const auto blocked = update_server("Blocked", {"h", 1});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(error_message(blocked), "Failed to write updated server.json for server 'Blocked' at " +
                                          quoted_path(home() / "Blocked" / "server.json"));
    EXPECT_NE(cause_message(blocked), "(no cause)");
}

TEST_F(ServerTest, DeleteRemovesTheFolderAndReportsAMissingOneOnStandardOutput) {
    ASSERT_TRUE(create_server("Forest", {"h", 1}));
    write_file(home() / "Forest" / "profiles" / "Hero" / "profile.json", "{}");
    EXPECT_TRUE(delete_server("Forest"));
    EXPECT_FALSE(fs::exists(home() / "Forest"));

    CaptureStdout();
    CaptureStderr();
    // Deleting a server that is already gone succeeds, so a repeated call does no harm. The notice
    // goes to standard output and standard error stays empty.
    EXPECT_TRUE(delete_server("Forest"));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "Info: Server 'Forest' not found for deletion.\n");

    write_file(home() / "File", "keep");
    EXPECT_EQ(
        error_message(delete_server("File")),
        "Cannot delete server 'File': Path exists but is not a directory: " + quoted_path(home() / "File"));
    EXPECT_EQ(read_file(home() / "File"), "keep");
}

TEST_F(ServerTest, FoldersMadeByHandWithAnySafeNameAreListedAndUsed) {
    // Creating follows a narrower rule than using what exists. Each of these names is refused by
    // create_server, yet the folder can be listed, loaded, updated and deleted. The tab in the
    // folder made below is too much even for the wider rule.
    const std::string names[] = {"a b", "R&D", "\xf0\x9f\x90\x89 Dragon", "x.y", ".hidden"};
    for (const std::string& name : names)
        write_file(home() / name / "server.json", R"({"host":"h","port":23})");
    write_file(home() / "tab\there" / "server.json", R"({"host":"h","port":23})");
    CaptureStderr();
    const auto servers = list_servers();
    EXPECT_EQ(GetCapturedStderr(), "Warning: Skipping directory with invalid server name: " +
                                       quoted_path(home() / "tab\there") + "\n");
    ASSERT_TRUE(servers);
    EXPECT_EQ(servers->size(), std::size(names));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The folder exists, but the complaint is about the name and not about an existing server,
        // so the name is checked first.
        EXPECT_EQ(error_message(create_server(name, {"h", 1})),
                  "Invalid server name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.");
        ASSERT_TRUE(load_server(name));
        // The folder was made with server.json alone; the load just above filled in the
        // subfolders.
        EXPECT_EQ(entry_names(home() / name), kLayout);
        EXPECT_TRUE(update_server(name, {"h2", 24}));
        EXPECT_EQ(load_server(name).value().config, (ServerConfig{"h2", 24}));
        EXPECT_TRUE(delete_server(name));
        EXPECT_FALSE(fs::exists(home() / name));
    }
}

TEST_F(ServerTest, ANameTooLongForTheFileSystemIsReportedAsSuch) {
    // Only letters, so the name rule lets it pass and the file system itself has to refuse it:
    // Linux limits a file name to 255 bytes.
    const std::string name(300, 'a');
    const auto made = create_server(name, {"h", 1});
    EXPECT_EQ(error_message(made),
              "Failed to create main directory for server '" + name + "' at " + quoted_path(home() / name));
    EXPECT_NE(cause_message(made).find("File name too long"), std::string::npos) << cause_message(made);
}

TEST_F(ServerTest, ADeletionThatFailsChangesNothing) {
    ASSERT_TRUE(create_server("Forest", {"h", 1}));
    write_file(home() / "Forest" / "profiles" / "Hero" / "profile.json",
               R"({"caption":"","send_on_connect":""})");
    // A file where the folder is moved aside stops the move, whoever runs the test.
    write_file(home() / ".Forest.deleting", "in the way");
    // Deleting starts by renaming the folder to ".Forest.deleting". A directory cannot be renamed
    // over a plain file, so the call fails before anything inside the server has been touched.
    EXPECT_EQ(error_message(delete_server("Forest")),
              "Failed to delete directory for server 'Forest' at " + quoted_path(home() / "Forest"));
    EXPECT_EQ(entry_names(home() / "Forest"), kLayout);
    EXPECT_TRUE(fs::exists(home() / "Forest" / "profiles" / "Hero" / "profile.json"));
    ASSERT_EQ(list_servers().value().size(), 1u);

    // What an earlier deletion left aside is cleared on the way.
    fs::remove(home() / ".Forest.deleting");
    // This time the leftover is a folder with a file in it. A directory cannot be renamed onto one
    // that is not empty, so the leftover has to be cleared first. The home ends up empty, which
    // shows that old and new are both gone.
    write_file(home() / ".Forest.deleting" / "logs" / "old.log", "");
    EXPECT_TRUE(delete_server("Forest"));
    EXPECT_EQ(entry_names(home()), std::vector<std::string>{});
}

TEST_F(ServerTest, DeletingALinkedServerRemovesTheLinkAndNothingItPointsAt) {
    write_file(temp.documents() / "elsewhere" / "server.json", R"({"host":"h","port":23})");
    fs::create_directories(home());
    fs::create_directory_symlink(temp.documents() / "elsewhere", home() / "Linked");
    EXPECT_TRUE(delete_server("Linked"));
    // symlink_status looks at the link itself. A plain exists() follows links and would also
    // report false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home() / "Linked")));
    EXPECT_EQ(read_file(temp.documents() / "elsewhere" / "server.json"), R"({"host":"h","port":23})");
}

TEST_F(ServerTest, ADeletionThatCannotRemoveEverythingIsNoLongerListed) {
    if (::geteuid() == 0) GTEST_SKIP() << "mode bits do not stop root";
    ASSERT_TRUE(create_server("Forest", {"h", 1}));
    write_file(home() / "Forest" / "logs" / "session.log", "");
    // The folder can be read and entered but not written to. Removing session.log needs write
    // permission on logs, so that step fails.
    fs::permissions(home() / "Forest" / "logs", fs::perms::owner_read | fs::perms::owner_exec);
    CaptureStderr();
    // The result is still success: the folder has been moved aside and the server is gone from its
    // place, so what could not be removed is only worth a warning.
    EXPECT_TRUE(delete_server("Forest"));
    EXPECT_NE(GetCapturedStderr().find("Warning: Failed to remove everything of "), std::string::npos);
    EXPECT_FALSE(fs::exists(home() / "Forest"));
    CaptureStderr();
    EXPECT_TRUE(list_servers().value().empty());
    (void)GetCapturedStderr();
    // The mode is put back so that the leftover can be removed again.
    fs::permissions(home() / ".Forest.deleting" / "logs", fs::perms::owner_all);

    // A home that cannot take the move keeps everything.
    ASSERT_TRUE(create_server("Lake", {"h", 1}));
    fs::permissions(home(), fs::perms::owner_read | fs::perms::owner_exec);
    // An EXPECT and not an ASSERT, so that the next line restores the permissions of home even
    // when this check fails. Renaming inside home needs write permission on home, so the deletion
    // stops at its first step.
    EXPECT_FALSE(delete_server("Lake"));
    fs::permissions(home(), fs::perms::owner_all);
    EXPECT_EQ(entry_names(home() / "Lake"), kLayout);
}

TEST_F(ServerTest, EveryOperationRefusesANameThatCouldLeaveItsFolder) {
    ASSERT_TRUE(create_server("Forest", {"h", 1}));
    write_file(temp.documents() / "outside" / "server.json", R"({"host":"h","port":23})");
    // Every bad name points inside the test's own folder, so a broken check cannot harm anything else.
    const std::string absolute = (temp.documents() / "outside").string();
    // Joined to home, the empty name and "." mean home itself, ".." its parent, and
    // "Forest/profiles" a folder inside a server. An absolute path replaces home altogether,
    // because that is how the / operator of fs::path works.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                    std::string("../outside"), std::string("Forest/profiles"), absolute}) {
        SCOPED_TRACE(name);
        const std::string expected =
            "Invalid server name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.";
        EXPECT_EQ(error_message(load_server(name)), expected);
        EXPECT_EQ(error_message(update_server(name, {"h", 2})), expected);
        CaptureStdout();
        EXPECT_EQ(error_message(delete_server(name)), expected);
        // Empty output shows that the name was refused outright and not looked up and reported as
        // not found for deletion.
        EXPECT_EQ(GetCapturedStdout(), "");
    }
    EXPECT_EQ(entry_names(home()), std::vector<std::string>{"Forest"});
    EXPECT_EQ(entry_names(home() / "Forest"), kLayout);
    EXPECT_EQ(read_file(temp.documents() / "outside" / "server.json"), R"({"host":"h","port":23})");
}

}  // namespace
}  // namespace quorle::core
