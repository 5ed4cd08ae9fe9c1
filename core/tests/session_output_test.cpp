/*
 * Checks how a runtime turns echoes, sent commands and warnings into output, calling its methods
 * directly without running the event loop. Entries gather in the pending list; a flush writes them
 * to the session log, if one is open, and hands them over as one update. The line counter moves on
 * as lines are ended. Other tests cover how the log file is named, created, replaced and given up
 * after an error, and how queued operations change or hide a line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/tests/support/line_printing.hpp"
#include "core/tests/support/runtime_harness.hpp"

namespace quorle::core {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using Lines = std::vector<std::string>;

// The text is used three times within one call, so it is passed as it is and not moved.
SharedStyledLine line_of(std::string text) {
    return std::make_shared<const StyledLine>(
        StyledLine::from_server(text, {{Style{}, 0, text.size()}}, text));
}

// Gives the moment at which the local clock shows these values, which is what the log file names
// are made from. std::tm counts years from 1900 and months from 0, so January 2025 becomes 125 and
// 0.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute,
                                                 int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 could
    // shift the result by an hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class SessionOutput : public testing::Test {
  protected:
    // The reference points into the harness, so the harness has to be declared, and thereby built,
    // before it.
    SessionOutput() : harness_(test::make_runtime("aardwolf", "main", 7)), runtime_(harness_.runtime) {}

    // Flush results must carry an update; its entries, described.
    static Lines delivered(const FlushResult& result) {
        EXPECT_TRUE(result.has_value()) << result.error().full_description();
        // Tells two outcomes apart: a flush that failed is reported above, while one that
        // succeeded with nothing to show is an empty value inside a successful result. Both return
        // a marker that no expected list contains.
        if (!result || !*result) return {"<nothing>"};
        EXPECT_EQ((*result)->session_id, 7U);
        return test::describe(test::updates_of(**result));
    }

    // Adds text without an EnsureNewLine after it, which leaves the line open like a server
    // prompt.
    void push_prompt(const std::string& text) {
        runtime_.pending_output.emplace_back(BufferUpdate::Append{line_of(text)});
    }

    test::TempHome home_;
    test::RuntimeHarness harness_;
    Runtime& runtime_;
};

TEST_F(SessionOutput, EchoesMakeOneStyledLineForEveryPieceBetweenLineFeeds) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // "P" pushes an unfinished line, "/" ends it
        std::string text;
        Lines expected;
        std::size_t line_steps;
    };
    // A line feed separates pieces, so "a\nb\n" has three: "a", "b" and an empty one. An open
    // prompt is ended first and that counts as a step, which makes 2 for "P" followed by "x". When
    // the test has already ended the prompt itself, the echo adds just its own 1.
    const Case cases[] = {
        {"empty text", {}, "", {"+", "/"}, 1},
        {"final line feed", {}, "a\nb\n", {"+a", "/", "+b", "/", "+", "/"}, 3},
        {"carriage returns stay", {}, "a\r\nb", {"+a\r", "/", "+b", "/"}, 2},
        {"after an unfinished line", {"P"}, "x", {"+P", "/", "+x", "/"}, 2},
        {"after a finished line", {"P", "/"}, "x", {"+P", "/", "+x", "/"}, 1},
    };
    for (const bool warning : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (warning ? " (warning)" : " (echo)"));
            for (const auto& step : c.before) {
                if (step == "/")
                    runtime_.pending_output.emplace_back(BufferUpdate::EnsureNewLine{});
                else
                    push_prompt(step);
            }
            // Read after the preparing entries are pushed, so that the difference covers the echo
            // alone.
            const std::size_t before = *runtime_.line_number;
            auto result = warning ? runtime_.echo_warning(c.text) : runtime_.echo(c.text);
            EXPECT_EQ(delivered(result), c.expected);
            EXPECT_EQ(*runtime_.line_number - before, c.line_steps);
            EXPECT_TRUE(runtime_.pending_output.empty());

            const Style style = warning ? Style::warn() : Style::echo();
            for (const BufferUpdate& update : test::updates_of(**result)) {
                const auto* append = std::get_if<BufferUpdate::Append>(&update.value);
                // The prompt was pushed by the test with its own style, so it is left out of the
                // style check.
                if (append == nullptr || append->line->text() == "P") continue;
                // One span must cover the whole piece. For the empty text that is a span from 0 to
                // 0, not an empty list.
                EXPECT_EQ(append->line->spans(),
                          (std::vector<VtSpan>{{style, 0, append->line->text().size()}}));
                EXPECT_FALSE(append->line->raw());
            }
        }
    }
}

TEST_F(SessionOutput, ACommandContinuesAnUnfinishedPromptAndIsOnlyEchoedWithoutAConnection) {
    // The prompt stays open and the command is appended to the same line, so no "/" stands between
    // them and the counter moves by one. An echo would have ended the prompt first.
    push_prompt("HP 100> ");
    auto result = runtime_.send_line("look");
    EXPECT_EQ(delivered(result), (Lines{"+HP 100> ", "+look", "/"}));
    EXPECT_EQ(*runtime_.line_number, 1U);
    // Entry 0 is the prompt and entry 1 the command, whose four characters carry the output style.
    const auto& echoed = std::get<BufferUpdate::Append>(test::updates_of(**result)[1].value).line;
    EXPECT_EQ(echoed->spans(), (std::vector<VtSpan>{{Style::output(), 0, 4}}));
}

TEST_F(SessionOutput, AFailedWriteShowsTheCommandThenTheSendErrorInTerminalAndLog) {
    test::TempHome::make_logs_folder("aardwolf");
    ASSERT_TRUE(runtime_.open_session_log());
    runtime_.connection.emplace(runtime_.external_tx);  // never started: nothing to write to
    const base::log::LogCapture capture(base::log::Level::Warn);

    // The command is shown even though it was not sent, and the error follows as a line of its
    // own. The session log gets the same two lines as plain text.
    EXPECT_EQ(delivered(runtime_.send_line("look")),
              (Lines{"+look", "/", "+Send error: Socket no longer exists", "/"}));
    EXPECT_TRUE(capture.contains("Error writing to connection: Socket no longer exists"));
    EXPECT_EQ(test::read_file(runtime_.session_log->path()), "look\nSend error: Socket no longer exists\n");
}

// The profile's login text usually holds a password.
TEST_F(SessionOutput, ALineSentWithoutLocalEchoNeverReachesTerminalOrLog) {
    test::TempHome::make_logs_folder("aardwolf");
    ASSERT_TRUE(runtime_.open_session_log());
    auto quiet = runtime_.send_line("hunter2", LocalEcho::Off);
    ASSERT_TRUE(quiet);
    // Success with an empty value: there was nothing to flush. An error or an update here would
    // both be wrong.
    EXPECT_FALSE(*quiet);
    EXPECT_EQ(*runtime_.line_number, 0U);

    // With a connection that cannot be written to, the failure still has to be shown, but the
    // message must not quote the line that was sent.
    runtime_.connection.emplace(runtime_.external_tx);
    EXPECT_EQ(delivered(runtime_.send_line("hunter2", LocalEcho::Off)),
              (Lines{"+Send error: Socket no longer exists", "/"}));
    EXPECT_EQ(test::read_file(runtime_.session_log->path()), "Send error: Socket no longer exists\n");
}

TEST_F(SessionOutput, FlushWritesEveryEntryToTheLogAndHandsTheWholeListOver) {
    test::TempHome::make_logs_folder("aardwolf");
    ASSERT_TRUE(runtime_.open_session_log());
    const fs::path path = runtime_.session_log->path();

    // Flushing with nothing pending succeeds without an update and leaves the file at zero bytes.
    auto nothing = runtime_.flush_output();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_EQ(fs::file_size(path), 0U);

    push_prompt("Name: ");
    // Leaves its entries in the pending list, so the prompt and the echo go out together in the
    // next flush. The open prompt is ended first here too.
    runtime_.echo_unflushed("one");
    EXPECT_EQ(delivered(runtime_.flush_output()), (Lines{"+Name: ", "/", "+one", "/"}));
    // Flushed at every flush, not only when the buffer is full.
    EXPECT_EQ(test::read_file(path), "Name: \none\n");
    EXPECT_TRUE(runtime_.pending_output.empty());
}

// A full disk must not end the session or stop its output.
TEST_F(SessionOutput, ASessionLogThatCannotBeWrittenIsClosedWithOneWarningAndOutputGoesOn) {
    // On Linux this device can be opened, but writing to it fails with "no space left on device",
    // which gives a real write error without filling a disk.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    runtime_.session_log.emplace(full, "/dev/full");
    const base::log::LogCapture capture(base::log::Level::Warn);

    // The text that could not be logged is still delivered, and the warning about the log follows
    // in the same update.
    EXPECT_EQ(
        delivered(runtime_.echo("hello")),
        (Lines{"+hello", "/",
               "+Session log closed after a write error: Failed to write session log /dev/full: No space "
               "left on device (os error 28)",
               "/"}));
    EXPECT_FALSE(runtime_.session_log);
    EXPECT_TRUE(capture.contains("Closing the session log after a write error"));
    EXPECT_EQ(delivered(runtime_.echo("more")), (Lines{"+more", "/"}));
    // Three lines were ended: "hello", the warning and "more".
    EXPECT_EQ(*runtime_.line_number, 3U);
}

TEST_F(SessionOutput, SessionLogsAreNamedAfterProfileAndTimeAndNeverOverwritten) {
    const fs::path logs = test::TempHome::make_logs_folder("aardwolf");
    // A fixed time makes the file names predictable and forces the three opens below onto the same
    // one.
    const auto at = local_time(2025, 1, 31, 9, 5, 7);
    const Lines names = {"main-2025-01-31_09-05-07.log", "main-2025-01-31_09-05-07-1.log",
                         "main-2025-01-31_09-05-07-2.log"};
    // A reload in the same second opens the log again; each run keeps its own file.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Opening replaces the log that was open, so each echo goes to the newest file. When the
        // name is taken, a number is added: nothing for the first, then -1 and -2.
        ASSERT_TRUE(runtime_.open_session_log(at));
        EXPECT_EQ(runtime_.session_log->path(), logs / names[i]);
        ASSERT_TRUE(runtime_.echo("run " + std::to_string(i)));
    }
    // Read after the three runs, so a later open that had cut off or reused an earlier file would
    // show up here.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(test::read_file(logs / names[i]), "run " + std::to_string(i) + "\n");
}

TEST_F(SessionOutput, ASessionLogThatCannotBeCreatedLeavesTheOpenOneInPlace) {
    const fs::path logs = test::TempHome::make_logs_folder("aardwolf");
    ASSERT_TRUE(runtime_.open_session_log());
    // Copied before the failing call, so that the path can be compared afterwards.
    const fs::path open = runtime_.session_log->path();

    // A file where the folder should be.
    fs::remove_all(logs);
    // The temporary stream creates the file, writes one byte and closes at the end of the
    // statement. With a file under that name the folder can no longer be made.
    std::ofstream{logs}.put(0);
    auto failed = runtime_.open_session_log();
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message(), testing::StartsWith("Failed to create the session log folder "));
    // The outer message names the step that failed, and the cause carries the system's reason.
    ASSERT_NE(failed.error().cause(), nullptr);
    EXPECT_THAT(failed.error().cause()->message(), testing::HasSubstr("File exists"));
    // The new log must be ready before the old one is given up; otherwise a failed open would
    // leave the session without a log.
    EXPECT_EQ(runtime_.session_log->path(), open);
}

// A server folder made by hand or copied without its empty folders has no logs folder: the first session's
// log is not lost for it. The server folder itself is never made.
TEST_F(SessionOutput, AMissingLogsFolderIsMadeWhenTheLogIsOpened) {
    const fs::path server = home_.home() / "aardwolf";
    // Makes the server folder alone, so the logs folder below it is left for the open to create.
    fs::create_directories(server);
    ASSERT_TRUE(runtime_.open_session_log());
    ASSERT_TRUE(runtime_.echo("first session"));
    // Closes the file before the folder is searched and the file is read.
    runtime_.session_log.reset();
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(server / "logs")) logs.push_back(entry.path());
    // The file name contains the current time, so the log is found by listing the folder. The
    // count must be right before the first entry is used.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(test::read_file(logs[0]), "first session\n");

    // For a server without a folder the open has to fail and must leave nothing behind on disk.
    auto other = test::make_runtime("Arrakis", "Paul");
    EXPECT_FALSE(other.runtime.open_session_log());
    EXPECT_FALSE(fs::exists(home_.home() / "Arrakis"));
}

TEST_F(SessionOutput, QueuedLineOperationsApplyInOrderAndAGagDiscardsTheRest) {
    struct Case {
        const char* name;
        std::vector<LineOperation> operations;
        std::optional<std::string> expected;  // none: gagged
    };
    // Positions refer to the line as the earlier operations left it. Inserting ">> " turns "hello"
    // into ">> hello", and removing 3 to 4 then takes out the "h", which gives ">> ello". Applied
    // to the original line, the removal would have hit an "l".
    const Case cases[] = {
        {"in order",
         {LineOperation::Insert{make_shared_text(">> "), 0, 0, Style{}}, LineOperation::Remove{3, 4}},
         ">> ello"},
        {"gag in the middle",
         {LineOperation::Replace{make_shared_text("X"), 0, 1}, LineOperation::Gag{},
          LineOperation::Insert{make_shared_text("never"), 0, 0, Style{}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *runtime_.pending_line_operations = c.operations;
        // A gagged line comes back as a null pointer, so a caller has to check the result before
        // using it.
        const auto result = runtime_.apply_pending_line_operations(line_of("hello"));
        if (c.expected)
            EXPECT_EQ(result ? std::string(result->text()) : "<gagged>", *c.expected);
        else
            EXPECT_EQ(result, nullptr);
        // The queue must be emptied after a gag as well, or the operation behind it would be
        // applied to the next line.
        EXPECT_TRUE(runtime_.pending_line_operations->empty());
    }
    const auto line = line_of("unchanged");
    // With nothing queued the same shared line comes back, not a copy: the comparison is between
    // the pointers.
    EXPECT_EQ(runtime_.apply_pending_line_operations(line), line);
}

}  // namespace
}  // namespace quorle::core
