#include "base/log.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quorle::base::log {
namespace {

using namespace std::chrono;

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
        EXPECT_EQ(format_record(c.level, "quorle_core::session", "hello", time, 4, c.file, c.line), c.expected);
    }
}

TEST(LogFacade, DropsRecordsMoreVerboseThanTheMaximumLevel) {
    LogCapture capture(Level::Info);
    info("quorle_core", "kept {}", 1);
    debug("quorle_core", "dropped {}", 2);
    warn("quorle_core", "kept too");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("[INFO] kept 1"));
    EXPECT_TRUE(lines[1].ends_with("[WARN] kept too"));
}

TEST(LogFacade, GivesEachThreadItsOwnNumber) {
    const auto here = thread_number();
    std::uint64_t there = 0;
    std::thread([&] { there = thread_number(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here, thread_number());
}

}  // namespace
}  // namespace quorle::base::log
