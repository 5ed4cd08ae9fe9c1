#pragma once
// One connected character in a main window: the session's scrollback, selection, command input, script
// widgets and optional map on the window's side, and the sender through which the pane drives the session's
// runtime. Its session ends when the pane goes away. No Qt Widgets here.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/event_stream.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "map/src/lib/ids.hpp"
#include "map/src/mapper/mapper.hpp"
#include "plyx_jsx/src/plyx_jsx_root.hpp"
#include "ui/src/components/session_input/session_input_state.hpp"
#include "ui/src/components/session_pane/reconnect_backoff.hpp"
#include "ui/src/helpers/task.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/selection.hpp"

namespace quorle::map {
class MapperRegistry;
}
namespace quorle::core {
class RuntimeThreads;
}

namespace quorle::ui {

inline constexpr std::string_view kSessionPaneLogTarget = "quorle_ui::components::session_pane";

namespace session_pane {

struct Close {};
struct Activate {};
struct Input {
    session_input::Message message;
};
struct Send {
    core::SharedText text;
};
struct SessionEvent {
    core::SessionEvent event;
};
struct HotkeyTriggered {
    core::HotkeyId id = 0;
};
struct SetMapperCurrentLocation {
    map::AreaId area_id;
    std::optional<map::RoomNumber> room_number;
};
struct Reload {};
struct Reconnect {};
// The connection has stayed up for `ReconnectBackoff::kStood`.
struct ConnectionStood {};
struct WidgetMessage {};

using Message = std::variant<Close, Activate, Input, Send, SessionEvent, HotkeyTriggered,
                             SetMapperCurrentLocation, Reload, Reconnect, ConnectionStood, WidgetMessage>;

// The pane's links to the world outside its state: the session's event stream, the timer of a pending
// reconnect and the one that tells when a connection has stood long enough. The program's are Qt objects
// (session_bridge.hpp); tests give their own.
class SessionLinks {
  public:
    virtual ~SessionLinks() = default;
    // Replaces a reconnect already pending: `Reconnect` reaches the pane after `delay`.
    virtual void schedule_reconnect(std::chrono::milliseconds delay) = 0;
    virtual void cancel_reconnect() = 0;
    // Replaces a wait already running: `ConnectionStood` reaches the pane after `delay`.
    virtual void watch_connection(std::chrono::milliseconds delay) = 0;
    virtual void stop_watching_connection() = 0;
};

// What the program lends a pane to start its session with. `deliver` runs on the window's thread with the
// pane's messages that arrive from outside, everything waiting in one call; the main window routes them to
// the pane by its session id.
struct Services {
    core::RuntimeThreads* threads = nullptr;
    // Where the panes of one server find their shared map. Null: no map, whatever the settings say.
    map::MapperRegistry* mappers = nullptr;
    std::function<void(core::SessionId, std::vector<Message>)> deliver;
};

// The sender to the session's runtime, held by one pane at a time: when the pane that holds it goes away it
// sends Shutdown, which ends the session's loop. Moving hands it on without a word.
class RuntimeSender {
  public:
    RuntimeSender() = default;
    RuntimeSender(RuntimeSender&& other) noexcept : tx_(std::exchange(other.tx_, std::nullopt)) {}
    RuntimeSender& operator=(RuntimeSender&& other) noexcept;
    RuntimeSender(const RuntimeSender&) = delete;
    RuntimeSender& operator=(const RuntimeSender&) = delete;
    ~RuntimeSender() { shut_down(); }

    // A rebuilt runtime's sender replaces the old one; the old runtime is already gone, nothing is sent.
    void replace(base::Sender<core::RuntimeAction> tx) { tx_ = std::move(tx); }
    [[nodiscard]] bool present() const noexcept { return tx_.has_value(); }
    // False when there is no runtime or it has ended.
    [[nodiscard]] std::expected<void, base::SendError<core::RuntimeAction>> send(
        core::RuntimeAction action) const;

  private:
    void shut_down() noexcept;

    std::optional<base::Sender<core::RuntimeAction>> tx_;
};

}  // namespace session_pane

struct SessionPane {
    SessionInput input;
    std::string server_name;
    std::string profile_name;
    std::shared_ptr<const core::SessionParams> params;
    std::shared_ptr<core::TerminalBuffer> buffer;
    // Counts the changes to `buffer`, so that the view knows when to repaint the terminal.
    std::uint64_t buffer_version = 0;
    // Shared by both views of the pane's terminal.
    SelectionCell selection = std::make_shared<Selection>();
    jsx::PlyxJsxRoot widget_root;
    // Null: the settings hold no API key, so the session has no map.
    std::shared_ptr<map::Mapper> mapper;
    session_pane::RuntimeSender runtime;
    core::SessionId session_id = 0;
    bool connected = false;
    ReconnectBackoff backoff;
    // Destroyed before `runtime` sends Shutdown: a pending reconnect is cancelled with the pane, and the
    // stream's end asks the session to stop even when it never reported ready.
    std::unique_ptr<session_pane::SessionLinks> links;

    // Reads the settings and the profile, makes the map when an API key is set, and, given services, links
    // the session's event stream, which starts the session at the window's next turn.
    [[nodiscard]] static SessionPane create(core::SessionId id, std::string server_name,
                                            std::string profile_name,
                                            const session_pane::Services* services = nullptr);

    // The object name of the pane's command input, the target of focus requests.
    [[nodiscard]] const std::string& input_id() const { return input.input_id; }
};

namespace session_pane {

using SessionPane = ui::SessionPane;

[[nodiscard]] Task<Message> update(SessionPane& pane, Message message);

}  // namespace session_pane

}  // namespace quorle::ui
