// The main window as the program shows it: the Qt host of the application, on the offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "core/src/models/hotkeys_file.hpp"
#include "core/src/models/profile.hpp"
#include "core/src/models/server.hpp"
#include "core/tests/support/scripted_server.hpp"
#include "core/tests/support/temp_home.hpp"
#include "ui/src/app/app_host.hpp"
#include "ui/src/app/program_services.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/task_executor.hpp"
#include "ui/tests/support/screenshots.hpp"
#include "ui/tests/support/widget_lookup.hpp"

namespace quorle::ui {
namespace {

// Drives the main window through a real host on the offscreen platform, by mouse clicks, key
// presses and dispatched messages, then checks both the widgets and the application state behind
// them. The first fixture starts its host at once and gives it no services, which suits layout,
// dialog and closing checks. The second adds services and a scripted game server, and leaves the
// start to the test. Both settle the event queue after a message, because widgets are looked up
// afresh by object name and must reflect the new state first.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() : host(executor, [this] { ++exits; }) {
        (void)register_fonts();
        // Set before the host starts, so that the windows it builds take this font; the check for
        // the Geist family depends on it.
        QApplication::setFont(default_font());
        host.start();
        settle();
    }

    static void settle() {
        // Handling one event can post others, hence several rounds. Deferred deletes are sent
        // explicitly because processEvents alone does not deliver them outside a running event
        // loop.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QWidget& window() { return *host.window(1); }
    template <class W>
    W* child(const char* name) {
        return window().findChild<W*>(name);
    }
    void send(quorle_window::Message m) {
        host.dispatch(app::QuorleWindowMessage{1, std::move(m)});
        settle();
    }

    // The host comes last because its constructor takes the executor and a callback that
    // increments exits; members are built in declaration order and destroyed in reverse.
    ManualTaskExecutor executor;
    int exits = 0;
    AppHost host;
};

TEST_F(MainWindowTest, OpensDarkWithAnExpandedToolbarAndNoSessions) {
    ASSERT_NE(host.window(1), nullptr);
    EXPECT_EQ(window().windowTitle(), "quorle");
    EXPECT_EQ(window().size(), QSize(1024, 768));
    auto* empty = child<QLabel>("no_sessions");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "no active sessions");
    EXPECT_EQ(QFontInfo(empty->font()).family(), "Geist");
    EXPECT_FALSE(child<QPushButton>("toolbar_automations")->isVisible());

    const QImage picture = testing::screenshot(window(), "main_window_no_sessions");
    EXPECT_TRUE(testing::close_to(picture.pixelColor(20, 700), QColor(15, 15, 14)));
    // Some light text at the centre: the "no active sessions" label.
    bool light = false;
    const QPoint centre = empty->mapTo(&window(), empty->rect().center());
    // Scans a box 120 by 16 pixels around the label's centre and stops at the first light pixel.
    // The background's lightness is about 14, so a value above 150 can only come from something
    // drawn over it.
    for (int x = centre.x() - 60; x < centre.x() + 60 && !light; ++x) {
        for (int y = centre.y() - 8; y < centre.y() + 8 && !light; ++y)
            light = picture.pixelColor(x, y).lightness() > 150;
    }
    EXPECT_TRUE(light);
}

TEST_F(MainWindowTest, TheBackdropCoversTheWindowAndClosesOnlyWhenPressedAroundTheDialog) {
    QTest::mouseClick(child<QPushButton>("toolbar_connect"), Qt::LeftButton);
    settle();
    auto* layer = child<QWidget>("modal_layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->geometry(), window().rect());

    // Each channel is nine tenths of the overlay plus one tenth of the window: 18 + 1.5 = 19.5 for
    // red and green, 18 + 1.4 = 19.4 for blue. The tolerance of 2 absorbs the rounding.
    const QImage picture = testing::screenshot(window(), "main_window_modal");
    // The overlay (20, 20, 20) at 90 % over the (15, 15, 14) window.
    EXPECT_TRUE(testing::close_to(picture.pixelColor(20, 700), QColor(20, 20, 19), 2));
    auto* dialog = child<QWidget>("connectModalFrame");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->mapTo(&window(), dialog->rect().center()), window().rect().center());

    // The point is relative to the dialog, whereas the later press at (10, 10) is relative to the
    // layer, in the window's corner and outside the centred dialog.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(20, 200));
    settle();
    EXPECT_TRUE(host.app().main_windows.at(1).modal.has_value()) << "a press inside the dialog keeps it open";
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_FALSE(host.app().main_windows.at(1).modal.has_value());
    // findChild also returns hidden widgets, so null means that the layer has left the widget
    // tree, not merely that it is invisible.
    EXPECT_EQ(child<QWidget>("modal_layer"), nullptr);
}

TEST_F(MainWindowTest, AConnectShowsThePaneCollapsesTheToolbarAndFocusesTheInput) {
    send(quorle_window::ToolbarAction{toolbar::ConnectPressed{}});
    send(quorle_window::ModalEvent{connect::Connect{"MyMUD", "hero"}});
    // The pane's input id doubles as the object name of its command field, which links the
    // application state to the widget.
    const std::string input_id = host.app().main_windows.at(1).session_panes.at(0).input_id();
    auto* input = child<QLineEdit>(input_id.c_str());
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isVisible());
    // Asks the window for its own focus widget, which does not require the window to be the active
    // one on the platform.
    EXPECT_EQ(window().focusWidget(), input);
    EXPECT_FALSE(child<QLabel>("no_sessions")->isVisible());
    EXPECT_TRUE(child<QWidget>("toolbar_expand")->isVisible());
    EXPECT_FALSE(child<QWidget>("toolbar_connect")->isVisible());
    testing::screenshot(window(), "main_window_session_collapsed");

    // Expanded again: the pane shows its header, and its close button removes it.
    QTest::mouseClick(child<QPushButton>("toolbar_expand"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(child<QWidget>("toolbar_automations")->isVisible());
    testing::screenshot(window(), "main_window_session_expanded");
    QTest::mouseClick(child<QPushButton>("session_pane_close"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(host.app().main_windows.at(1).session_panes.empty());
    EXPECT_TRUE(child<QLabel>("no_sessions")->isVisible());
    EXPECT_FALSE(child<QWidget>("toolbar_automations")->isVisible());
}

TEST_F(MainWindowTest, ClosingTheLastMainWindowClosesTheOthersAndEndsTheRun) {
    host.dispatch(app::CreateScriptEditorWindow{std::make_shared<const std::string>("MyMUD")});
    settle();
    ASSERT_NE(host.window(2), nullptr);
    EXPECT_EQ(host.window(2)->windowTitle(), "quorle automations - MyMUD");
    EXPECT_EQ(host.window(2)->minimumSize(), QSize(600, 400));

    // The script editor is still open here, so the empty window list shows that closing the main
    // window took it along, and the count of 1 that the exit callback ran exactly once.
    window().close();
    settle();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(host.window_ids().empty());
}

// A main window with a session against a local server: what the player types while the connect dialog is
// open goes nowhere near the game.
class MainWindowSessionTest : public ::testing::Test {
  protected:
    // The host is not started here: the test first writes the server, profile and hotkeys that the
    // session will read.
    MainWindowSessionTest() {
        (void)register_fonts();
        QApplication::setFont(default_font());
    }
    ~MainWindowSessionTest() override {
        // The host holds a plain pointer to the services, so it must go before they are finished
        // and destroyed.
        host.reset();
        if (services) (void)services->finish(std::chrono::seconds(5));
    }

    QWidget& window() { return *host->window(1); }
    void send(quorle_window::Message m) {
        host->dispatch(app::QuorleWindowMessage{1, std::move(m)});
        testing::settle();
    }
    // Keys as the player types them: to whichever widget has the window's keyboard.
    void type(const char* text) {
        QWidget* target = window().focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, text);
        QTest::keyClick(target, Qt::Key_Return);
        // Ctrl+G is the key the test binds to its hotkey, so each call tries both ways of reaching
        // the game: a typed line and a hotkey script.
        QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
    }
    bool wait_for_received(std::string_view line) {
        const std::string wanted = std::string(line) + "\r\n";
        return QTest::qWaitFor([&] { return server.received(0).find(wanted) != std::string::npos; }, 20000);
    }

    core::testing::TempHome home;
    // The expected lines are the two rounds of the test in order, each a typed word followed by
    // the hotkey's output. Nothing typed under the dialog has a place here.
    core::test::ScriptedServer server{{{
        core::test::ScriptedServer::expect_line("visible"),
        core::test::ScriptedServer::expect_line("struck"),
        core::test::ScriptedServer::expect_line("again"),
        core::test::ScriptedServer::expect_line("struck"),
        core::test::ScriptedServer::wait_for_close(),
    }}};
    std::unique_ptr<ProgramServices> services = std::make_unique<ProgramServices>();
    QtTaskExecutor executor{QApplication::instance()};
    std::unique_ptr<AppHost> host = std::make_unique<AppHost>(
        executor, [] {}, services.get());
};

TEST_F(MainWindowSessionTest, WhileTheConnectDialogIsOpenNoKeyReachesTheSessionAndClosingItGivesThemBack) {
    ASSERT_TRUE(core::create_server("mud", {.host = "127.0.0.1", .port = server.port()}));
    ASSERT_TRUE(core::create_profile("mud", "alice", {.caption = "Alice", .send_on_connect = ""}));
    core::HotkeyMap hotkeys;
    // The script is sent to the game as the line "struck", which tells a hotkey press apart from
    // typed text.
    hotkeys["strike"] = {.key = "Character(g)", .modifiers = {"CTRL"}, .script = "struck"};
    ASSERT_TRUE(core::save_hotkeys("mud", hotkeys));
    host->start();
    testing::settle();
    send(quorle_window::ToolbarAction{toolbar::ConnectPressed{}});
    send(quorle_window::ModalEvent{connect::Connect{"mud", "alice"}});
    const auto& pane = host->app().main_windows.at(1).session_panes.at(0);
    // Waits for the hotkeys as well as the connection; before they are loaded, a Ctrl+G that sends
    // nothing would prove nothing about the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.connected && !pane.input.hotkey_keys.empty(); }, 20000));
    auto* field = window().findChild<QLineEdit*>(QString::fromStdString(pane.input_id()));
    ASSERT_NE(field, nullptr);

    // Closed on the backdrop, and by the dialog's own close request.
    for (const bool backdrop : {true, false}) {
        SCOPED_TRACE(backdrop ? "backdrop" : "close request");
        send(quorle_window::ToolbarAction{toolbar::ConnectPressed{}});
        auto* layer = window().findChild<QWidget*>("modal_layer");
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(window().focusWidget(), nullptr);
        EXPECT_TRUE(layer->isAncestorOf(window().focusWidget()) || window().focusWidget() == layer);
        // Nothing is checked straight away, since a leaked line could still be on its way. The
        // exact comparison at the end of the test would show it.
        type("hidden");
        // Repeated presses carry the focus from widget to widget, and each stop must lie below the
        // layer, so a way out to the command field behind it would show.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window().focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(layer->isAncestorOf(window().focusWidget())) << "Tab stays in the dialog";
        }
        if (backdrop) {
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            host->dispatch(
                app::QuorleWindowMessage{1, quorle_window::ModalMessage{connect::CloseRequested{}}});
        }
        testing::settle();
        ASSERT_FALSE(host->app().main_windows.at(1).modal.has_value());
        // The focus must return to the field without a click, because type() sends its keys to
        // whichever widget has it.
        EXPECT_EQ(window().focusWidget(), field);
        type(backdrop ? "visible" : "again");
        ASSERT_TRUE(wait_for_received(backdrop ? "visible" : "again"))
            << ::testing::PrintToString(server.received(0));
        // In the second round an earlier "struck" is already in the text, but "again" now follows
        // it, so only a new hotkey line can satisfy ends_with.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(0).ends_with("struck\r\n"); }, 20000));
    }
    // Equality over the whole text rules out "hidden", an empty line from Return and a further
    // "struck" from the keys pressed under the dialog.
    EXPECT_EQ(server.received(0), "visible\r\nstruck\r\nagain\r\nstruck\r\n");
    EXPECT_THAT(server.failures(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorle::ui
