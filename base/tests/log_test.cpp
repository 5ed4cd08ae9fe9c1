/*
 * Tests the log layer from the formatter alone up to the file logger: the layout of each level,
 * the filter by maximum level, the numbers given to threads, and whole, ordered lines under
 * parallel writes. The maximum level and the installed logger are state of the process, so the
 * file test raises the level for its own records and puts it back afterwards. That test writes a
 * fixed list of records from one thread, then lets two threads write at once, and reads the file
 * only after both have ended.
 */
#include "base/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace quorle::base::log {
namespace {

using namespace std::chrono;

// Time, thread number and source position are passed in, so the expected strings are fixed. The
// 250 ms show that fractions of a second are dropped: 09:05:03.250 prints as 09:05:03.
TEST(LogRecord, LayoutDependsOnLevel) {
    const auto time = sys_days{2025y / 7 / 21} + 9h + 5min + 3s + 250ms;
    struct Case {
        Level level;
        const char* file;
        std::uint_least32_t line;
        const char* expected;
    };
    const Case cases[] = {
        {Level::Error, "a.cpp", 7, "09:05:03 [ERROR] hello"},
        {Level::Warn, "a.cpp", 7, "09:05:03 [WARN] hello"},
        {Level::Info, "a.cpp", 7, "09:05:03 [INFO] hello"},
        {Level::Debug, "a.cpp", 7, "09:05:03 [DEBUG] (4) quorle_core::session: hello"},
        {Level::Trace, "a.cpp", 7, "09:05:03 [TRACE] (4) quorle_core::session: [a.cpp:7] hello"},
        {Level::Trace, nullptr, 0, "09:05:03 [TRACE] (4) quorle_core::session: [<unknown>:<unknown>] hello"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_record(c.level, "quorle_core::session", "hello", time, 4, c.file, c.line),
                  c.expected);
    }
}

TEST(LogFacade, DropsRecordsMoreVerboseThanTheMaximumLevel) {
    LogCapture capture(Level::Info);
    info("quorle_core", "kept {}", 1);
    debug("quorle_core", "dropped {}", 2);
    warn("quorle_core", "kept too");
    const auto lines = capture.lines();
    // Stops the test here if a record is missing, because the indexing below would read past the
    // end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("[INFO] kept 1"));
    EXPECT_TRUE(lines[1].ends_with("[WARN] kept too"));
}

TEST(LogFacade, GivesEachThreadItsOwnNumber) {
    const auto here = thread_number();
    std::uint64_t there = 0;
    // The join makes the write to `there` visible here, so no lock is needed.
    std::thread([&] { there = thread_number(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here, thread_number());
}

std::string read_all(const std::filesystem::path& path) {
    // Binary mode, so that a carriage return in the file reaches the check for it unchanged.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file logger is installed once for the whole process; later tests of this process write to the
// (removed) file too, which does no harm.
TEST(LogFile, HoldsEveryRecordWholeInTheLayoutOfItsLevel) {
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string.
    std::string dir_pattern = (std::filesystem::temp_directory_path() / "quorle-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(dir_pattern) / "quorle.log";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(install_file_logger(fd));
    const Level previous = max_level();
    set_max_level(Level::Trace);

    // Debug and trace lines carry this number; it is not known in advance, so it is asked for.
    const std::string n = std::to_string(thread_number());
    // Longer than a record's inline buffer, and not ASCII.
    const std::string long_text = std::string(600, 'x') + " \u00b5s";
    error("quorle_core", "failed {} of {}", 1, 2);
    warn("quorle_core::session", "warned");
    info("quorle_core::session::runtime::script_engine", "Script execution on {} took {}", "kill orc",
         "1.5µs");
    debug("quorle_core::session", "{}", long_text);
    // The expected position is this line plus one, so the trace call has to stay directly below.
    const auto trace_line = std::source_location::current().line() + 1;
    trace("quorle_core::session", "traced {}", true);
    write(Level::Trace, "quorle_map", "no location", std::source_location());
    write(Level::Info, "quorle_map", "", std::source_location());
    const std::vector<std::string> expected = {
        "[ERROR] failed 1 of 2",
        "[WARN] warned",
        "[INFO] Script execution on kill orc took 1.5µs",
        "[DEBUG] (" + n + ") quorle_core::session: " + long_text,
        "[TRACE] (" + n + ") quorle_core::session: [" + __FILE__ + ":" + std::to_string(trace_line) +
            "] traced true",
        "[TRACE] (" + n + ") quorle_map: [<unknown>:<unknown>] no location",
        "[INFO] ",
    };

    // Records of two other threads at once, each one line of its own.
    constexpr int kEach = 2000;
    const auto flood = [](int who) {
        for (int i = 0; i < kEach; ++i)
            info("quorle_core", "thread {} record {} {}", who, i, std::string(40, 'y'));
    };
    std::thread first(flood, 1);
    std::thread second(flood, 2);
    // Both threads end before the level goes back, since a lower maximum could drop records still
    // to come.
    first.join();
    second.join();
    set_max_level(previous);

    const std::string text = read_all(file);
    // The text is in memory by now; removing the directory before the checks cleans up even when
    // an assertion ends the test early.
    std::filesystem::remove_all(dir_pattern);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::istringstream lines(text);
    std::string line;
    const std::regex time(R"(^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] )");
    std::size_t at = 0;
    int counts[3] = {0, 0, 0};
    const std::regex flooded(R"(\[INFO\] thread ([12]) record ([0-9]+) y{40})");
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_search(line, time)) << line;
        // Cuts the eight characters of the time and the space after it: "09:05:03 [WARN] warned"
        // leaves "[WARN] warned".
        const std::string rest = line.substr(9);
        // The fixed records were written before the threads started, so they must be the first
        // lines, in order.
        if (at < expected.size()) {
            EXPECT_EQ(rest, expected[at]);
            ++at;
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rest, m, flooded)) << rest;
        // Each thread's records arrive in the order it wrote them.
        const int who = std::stoi(m[1].str());
        // The next record number equals the count seen so far from that thread, so a gap, a repeat
        // or a swap fails here; a missing tail shows in the final counts.
        EXPECT_EQ(std::stoi(m[2].str()), counts[who]);
        ++counts[who];
    }
    EXPECT_EQ(at, expected.size());
    EXPECT_EQ(counts[1], kEach);
    EXPECT_EQ(counts[2], kEach);
}

}  // namespace
}  // namespace quorle::base::log
