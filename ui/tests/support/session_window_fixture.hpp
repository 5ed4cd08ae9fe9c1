#pragma once
// The whole program's window over a temporary home, for tests that play sessions in it against a game
// server on 127.0.0.1. Header only: it waits with QTest, which only the widget tests link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/src/models/profile.hpp"
#include "core/src/models/server.hpp"
#include "core/tests/support/temp_home.hpp"
#include "ui/src/app/app_host.hpp"
#include "ui/src/app/program_services.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/task_executor.hpp"

namespace quorle::ui::testing {

class SessionWindowFixture : public ::testing::Test {
  protected:
    // `Bundled`: as the program does before it opens a window, so the terminal draws in Geist Mono.
    enum class Fonts { System, Bundled };

    explicit SessionWindowFixture(Fonts fonts = Fonts::System) {
        if (fonts == Fonts::Bundled) {
            EXPECT_TRUE(register_fonts().has_value());
        }
        host->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app().main_windows.contains(1); }, 5000));
    }
    ~SessionWindowFixture() override {
        host.reset();
        services->threads.join_all();
    }

    // The server "mud" on `port` and its profile "alice", who logs in with "alice" and "secret".
    static ::testing::AssertionResult create_mud_profile(std::uint16_t port) {
        if (!core::create_server("mud", {.host = "127.0.0.1", .port = port}))
            return ::testing::AssertionFailure() << "the server could not be created";
        if (!core::create_profile("mud", "alice", {.caption = "Alice", .send_on_connect = "alice\nsecret"}))
            return ::testing::AssertionFailure() << "the profile could not be created";
        return ::testing::AssertionSuccess();
    }

    // Through the connect dialog, as the user does it.
    void connect_profile() {
        send(quorle_window::ToolbarAction{toolbar::ConnectPressed{}});
        send(quorle_window::ModalMessage{connect::ConnectProfile{"mud", "alice"}});
    }
    void send(quorle_window::Message m) { host->dispatch(app::QuorleWindowMessage{1, std::move(m)}); }

    const App& app() const { return host->app(); }
    const SessionPane* pane(std::size_t index) const {
        const auto& panes = app().main_windows.at(1).session_panes;
        return index < panes.size() ? &panes[index] : nullptr;
    }
    bool shows(std::size_t index, std::string_view text) const {
        const SessionPane* p = pane(index);
        if (p == nullptr) return false;
        for (const auto& numbered : p->buffer->iter_from())
            if (numbered.entry.line->text().find(text) != std::string::npos) return true;
        return false;
    }
    QLineEdit* field(std::size_t index) const {
        return host->window(1)->findChild<QLineEdit*>(QString::fromStdString(pane(index)->input_id()));
    }

    core::testing::TempHome home;
    std::unique_ptr<ProgramServices> services = std::make_unique<ProgramServices>();
    QtTaskExecutor executor{QApplication::instance()};
    std::unique_ptr<AppHost> host = std::make_unique<AppHost>(
        executor, [] {}, services.get());
};

}  // namespace quorle::ui::testing
