// The real program, started as its own process: offscreen, with a platform that does not exist, and under a
// real X server, where it is also played through its dialog with the mouse and keyboard and then ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/src/models/profile.hpp"
#include "core/src/models/server.hpp"
#include "core/tests/support/scripted_server.hpp"
#include "core/tests/support/temp_home.hpp"
#include "map/tests/support/map_service/local_map_service.hpp"
#include "ui/src/app/app_host.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/task_executor.hpp"
#include "ui/tests/support/program_run.hpp"
#include "ui/tests/support/screenshots.hpp"
#include "ui/tests/support/widget_lookup.hpp"

namespace quorle::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() {
        fs::remove_all(home);
        fs::create_directories(home);
    }
    ~ProgramTest() override { fs::remove_all(home); }

    std::map<std::string, std::string> env(const std::string& platform) const {
        return {{"XDG_DOCUMENTS_DIR", home.string()}, {"QUORLE_LOG", "debug"}, {"QT_QPA_PLATFORM", platform}};
    }
    fs::path log() const { return home / "quorle" / "quorle.log"; }

    const fs::path home =
        fs::temp_directory_path() / ("quorle-program-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(ProgramTest, OpensItsWindowOffscreenAndEndsCleanlyWhenItIsClosed) {
    testing::ProgramRun run({QUORLE_PROGRAM}, env("offscreen"), home / "stderr.txt");
    ASSERT_TRUE(testing::wait_for_text(log(), "Window 1 painted", 30s)) << testing::read_file(log());
    // A desktop session ends a program with SIGTERM: it closes the main window as the user would.
    run.terminate();
    EXPECT_EQ(run.wait(), 0) << testing::read_file(home / "stderr.txt");
    const std::string text = testing::read_file(log());
    EXPECT_NE(text.find("[INFO] Application closing"), std::string::npos) << text;
    EXPECT_LT(text.find("Window 1 painted"), text.find("Application closing"));
}

TEST_F(ProgramTest, AToolkitThatCannotStartReportsAnErrorAndExitsWithOne) {
    testing::ProgramRun run({QUORLE_PROGRAM}, env("bogus"), home / "stderr.txt");
    EXPECT_EQ(run.wait(), 1);
    const std::string errors = testing::read_file(home / "stderr.txt");
    EXPECT_NE(errors.find("\nError: "), std::string::npos) << errors;
    EXPECT_EQ(testing::read_file(log()).find("Application closing"), std::string::npos);
}

// The program on a real X server: the xcb platform, the embedded fonts, no window manager. The whole screen
// is taken with xwd and turned into a PNG beside the other screenshots.
TEST_F(ProgramTest, ShowsItsWindowOnARealXServer) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
        GTEST_SKIP()
            << "xvfb-run is not installed (scripts/setup installs xvfb): the X server test did not run";
    }
    if (std::system("command -v xwd >/dev/null 2>&1") != 0) {
        GTEST_SKIP()
            << "xwd is not installed (scripts/setup installs x11-apps): the X server test did not run";
    }
    const fs::path up = home / "xvfb-up";
    const fs::path shot = home / "screen.xwd";
    const fs::path status = home / "status";
    // Runs inside the X server's session: the marker shows that the server started.
    const fs::path script = home / "run.sh";
    std::ofstream(script) << "touch '" << up.string() << "'\n"
                          << "env XDG_DOCUMENTS_DIR='" << home.string()
                          << "' QUORLE_LOG=debug QT_QPA_PLATFORM=xcb '" << QUORLE_PROGRAM << "' 2>'"
                          << (home / "stderr.txt").string() << "' &\n"
                          << "pid=$!\n"
                          << "i=0\n"
                          << "while [ $i -lt 600 ]; do\n"
                          << "  grep -q 'Window 1 painted' '" << log().string() << "' 2>/dev/null && break\n"
                          << "  sleep 0.05; i=$((i+1))\n"
                          << "done\n"
                          << "sleep 0.3\n"
                          << "xwd -root -silent > '" << shot.string() << "'\n"
                          << "kill -TERM $pid\n"
                          << "wait $pid\n"
                          << "echo $? > '" << status.string() << "'\n";
    const std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1280x800x24' sh '" + script.string() +
                                "' >'" + (home / "xvfb.txt").string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    if (!fs::exists(up)) {
        GTEST_SKIP() << "Xvfb could not start (xvfb-run status " << rc
                     << "): " << testing::read_file(home / "xvfb.txt");
    }
    ASSERT_TRUE(fs::exists(status)) << testing::read_file(home / "xvfb.txt");
    EXPECT_EQ(testing::read_file(status), "0\n") << testing::read_file(home / "stderr.txt");
    EXPECT_NE(testing::read_file(log()).find("Application closing"), std::string::npos);

    const std::string png = std::string(QUORLE_SCREENSHOT_DIR) + "/xvfb_screen.png";
    fs::create_directories(QUORLE_SCREENSHOT_DIR);
    const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    ASSERT_EQ(std::system((convert + " 'xwd:" + shot.string() + "' '" + png + "'").c_str()), 0)
        << "ImageMagick (scripts/setup installs it) turns the screen into a PNG";
    const QImage screen(QString::fromStdString(png));
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.size(), QSize(1280, 800));
    // Without a window manager the 1024 by 768 window sits at the screen's origin, in the main window's
    // background; beyond it the server's black.
    EXPECT_TRUE(testing::close_to(screen.pixelColor(100, 500), QColor(15, 15, 14)))
        << screen.pixelColor(100, 500).name().toStdString();
    EXPECT_TRUE(testing::close_to(screen.pixelColor(1200, 780), QColor(0, 0, 0)))
        << screen.pixelColor(1200, 780).name().toStdString();
}

// Where the toolbar's Connect button, the character's Connect button of the dialog and the new pane's command
// field sit in a main window over this home folder: the same windows laid out offscreen in this process, as
// the program lays them out on an X server without a window manager.
struct ConnectClicks {
    QPoint toolbar_connect;
    QPoint profile_connect;
    QPoint command_field;
};

std::optional<ConnectClicks> connect_clicks(const fs::path& documents) {
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    (void)register_fonts();
    QApplication::setFont(default_font());
    QtTaskExecutor executor(QApplication::instance());
    // Without services the pane opens without a session.
    AppHost host(executor, [] {});
    host.start();
    std::optional<ConnectClicks> clicks;
    if (QTest::qWaitFor([&] { return host.app().main_windows.contains(1); }, 10000)) {
        QWidget& window = *host.window(1);
        testing::settle();
        const auto centre = [&](QWidget* widget) { return widget->mapTo(&window, widget->rect().center()); };
        auto* toolbar = testing::visible_child<QPushButton>(window, "toolbar_connect");
        QWidget* row = nullptr;
        if (toolbar != nullptr) {
            ConnectClicks found;
            found.toolbar_connect = centre(toolbar);
            QTest::mouseClick(toolbar, Qt::LeftButton);
            QLineEdit* field = nullptr;
            if (QTest::qWaitFor(
                    [&] { return (row = testing::visible_child(window, "profileRow", "profile", "alice")); },
                    10000)) {
                auto* connect = row->findChild<QPushButton*>("connectButton");
                found.profile_connect = centre(connect);
                QTest::mouseClick(connect, Qt::LeftButton);
                if (QTest::qWaitFor(
                        [&] {
                            const auto& panes = host.app().main_windows.at(1).session_panes;
                            testing::settle();
                            if (panes.empty()) return false;
                            field = window.findChild<QLineEdit*>(QString::fromStdString(panes[0].input_id()));
                            return field != nullptr && field->isVisibleTo(&window);
                        },
                        10000)) {
                    found.command_field = centre(field);
                    clicks = found;
                }
            }
        }
    }
    host.close_all_main_windows();
    (void)QTest::qWaitFor([&] { return host.exited(); }, 10000);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    return clicks;
}

// The real program on an X server, a session connected through the dialog with the mouse, then ended as a
// desktop session ends it: it exits with status 0 within a second, its session's log written out.
TEST_F(ProgramTest, EndsWithStatusZeroWithinASecondWhileASessionIsOpen) {
    for (const char* tool : {"xvfb-run", "xdotool"}) {
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it): the test did not run";
    }
    core::test::ScriptedServer server({{
        core::test::ScriptedServer::expect_line("connect alice s3cret"),
        core::test::ScriptedServer::send("Welcome to the game.\r\n"),
        core::test::ScriptedServer::expect_line("look"),
        core::test::ScriptedServer::send("You see the market.\r\n"),
        core::test::ScriptedServer::wait_for_close(),
    }});
    // With an API key the session loads its map from the service at its start.
    map::testing::LocalMapService map_service;
    map_service.answer_always("GET", "/areas", map::testing::ScriptedAnswer::with_data("[]"));
    core::testing::write_settings(home / "quorle", R"({"api_key": "k-journey-0123"})");
    ::setenv("XDG_DOCUMENTS_DIR", home.c_str(), 1);
    ASSERT_TRUE(core::create_server("mud", {.host = "127.0.0.1", .port = server.port()}));
    ASSERT_TRUE(core::create_profile("mud", "alice",
                                     {.caption = "Alice", .send_on_connect = "connect alice s3cret"}));
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // The settings are read when a pane opens; none opens offscreen.
    const auto clicks = connect_clicks(home);
    ASSERT_TRUE(clicks) << "the dialog did not show the character offscreen";

    const fs::path up = home / "xvfb-up";
    const fs::path type = home / "type";
    const fs::path go = home / "go";
    const fs::path status = home / "status";
    const fs::path millis = home / "millis";
    const fs::path script = home / "run.sh";
    const auto point = [](QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    // Polls with short sleeps: a shell has nothing else to wait on.
    std::ofstream(script) << "touch '" << up.string() << "'\n"
                          << "env XDG_DOCUMENTS_DIR='" << home.string() << "' QUORLE_MAP_URL='"
                          << map_service.base_url() << "' QUORLE_LOG=debug QT_QPA_PLATFORM=xcb '"
                          << QUORLE_PROGRAM << "' 2>'" << (home / "stderr.txt").string() << "' &\n"
                          << "pid=$!\n"
                          << "i=0\n"
                          << "until grep -q 'Window 1 painted' '" << log().string() << "' 2>/dev/null; do\n"
                          << "  [ $i -ge 600 ] && break; sleep 0.05; i=$((i+1))\n"
                          << "done\n"
                          << "xdotool mousemove " << point(clicks->toolbar_connect) << " click 1\n"
                          << "i=0\n"
                          << "until grep -q 'Connect requested' '" << log().string() << "'; do\n"
                          << "  [ $i -ge 300 ] && break; sleep 0.1; i=$((i+1))\n"
                          << "  xdotool mousemove " << point(clicks->profile_connect) << " click 1\n"
                          << "done\n"
                          << "i=0\n"
                          << "until [ -e '" << type.string() << "' ]; do\n"
                          << "  [ $i -ge 600 ] && break; sleep 0.05; i=$((i+1))\n"
                          << "done\n"
                          << "xdotool mousemove " << point(clicks->command_field) << " click 1\n"
                          << "xdotool type --delay 20 look\n"
                          << "xdotool key Return\n"
                          << "i=0\n"
                          << "until [ -e '" << go.string() << "' ]; do\n"
                          << "  [ $i -ge 600 ] && break; sleep 0.05; i=$((i+1))\n"
                          << "done\n"
                          << "xwd -root -silent > '" << (home / "screen.xwd").string() << "'\n"
                          << "start=$(date +%s%N)\n"
                          << "kill -TERM $pid\n"
                          << "wait $pid\n"
                          << "echo $? > '" << status.string() << "'\n"
                          << "echo $(( ($(date +%s%N) - start) / 1000000 )) > '" << millis.string() << "'\n";
    testing::ProgramRun xvfb(
        {"/usr/bin/timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", script.string()},
        {}, home / "xvfb.txt");
    const bool logged_in = QTest::qWaitFor(
        [&] { return server.received(0).find("connect alice s3cret\r\n") != std::string::npos; }, 60000);
    const auto session_log = [&] {
        std::string text;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(home / "quorle" / "mud" / "logs", ignored))
            text += testing::read_file(entry.path());
        return text;
    };
    // The session is in play: the game's line has come through and been logged.
    const bool playing =
        logged_in &&
        QTest::qWaitFor([&] { return session_log().find("Welcome to the game.\n") != std::string::npos; },
                        30000);
    // A command typed into the new pane's command field reaches the game.
    std::ofstream(type) << "";
    const bool typed =
        playing &&
        QTest::qWaitFor([&] { return session_log().find("You see the market.\n") != std::string::npos; },
                        30000);
    std::ofstream(go) << "";
    const int rc = xvfb.wait(std::chrono::seconds(90));
    if (!fs::exists(up)) GTEST_SKIP() << "Xvfb could not start: " << testing::read_file(home / "xvfb.txt");
    ASSERT_TRUE(logged_in) << testing::read_file(log());
    EXPECT_TRUE(playing) << session_log();
    EXPECT_TRUE(typed) << server.received(0);
    EXPECT_EQ(rc, 0) << testing::read_file(home / "xvfb.txt");
    EXPECT_EQ(testing::read_file(status), "0\n") << testing::read_file(home / "stderr.txt");
    const int took = std::atoi(testing::read_file(millis).c_str());
    EXPECT_LT(took, 1000) << took << " ms from SIGTERM to the exit";
    EXPECT_NE(testing::read_file(log()).find("Application closing"), std::string::npos);
    EXPECT_EQ(testing::read_file(log()).find("s3cret"), std::string::npos) << "the login is not logged";
    EXPECT_EQ(session_log().find("s3cret"), std::string::npos);
    // The key went to the map service and nowhere else.
    ASSERT_FALSE(map_service.requests().empty());
    EXPECT_EQ(map_service.requests().front().header("authorization"), "Bearer k-journey-0123");
    for (const fs::path& file : {log(), home / "stderr.txt"})
        EXPECT_EQ(testing::read_file(file).find("k-journey-0123"), std::string::npos) << file;
    EXPECT_EQ(session_log().find("k-journey-0123"), std::string::npos);
    EXPECT_TRUE(server.wait_until_done());

    // The session as it was on the screen just before the end, for the eye.
    const std::string png = std::string(QUORLE_SCREENSHOT_DIR) + "/xvfb_session.png";
    fs::create_directories(QUORLE_SCREENSHOT_DIR);
    const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    if (fs::exists(home / "screen.xwd")) {
        EXPECT_EQ(
            std::system((convert + " 'xwd:" + (home / "screen.xwd").string() + "' '" + png + "'").c_str()),
            0);
    }
}

}  // namespace
}  // namespace quorle::ui
