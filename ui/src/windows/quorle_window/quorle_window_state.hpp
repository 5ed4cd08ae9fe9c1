#pragma once
// A main window: the toolbar, the open connect dialog, the session panes in a row and the active session. Its
// requests that concern other windows go to the application as a WindowAction.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "map/src/lib/ids.hpp"
#include "map/src/mapper/mapper.hpp"
#include "ui/src/components/session_pane/session_pane_state.hpp"
#include "ui/src/helpers/task.hpp"
#include "ui/src/modal/connect/connect_state.hpp"
#include "ui/src/modal/connect/connect_storage.hpp"
#include "ui/src/toolbar/toolbar_state.hpp"

namespace quorle::ui {

inline constexpr std::string_view kQuorleWindowLogTarget = "quorle_ui::windows::quorle_window";

namespace quorle_window {

struct ToolbarAction {
    toolbar::Message message;
};
struct ModalMessage {
    connect::Message message;
};
struct ModalEvent {
    connect::Event event;
};
// A press on the backdrop around the open dialog.
struct CloseModal {};
struct SetActiveSession {
    core::SessionId session_id = 0;
};
struct SessionPaneUserAction {
    core::SessionId session_id = 0;
    session_pane::Message msg;
};
struct SessionEvent {
    core::TaggedSessionEvent event;
};

using Message = std::variant<ToolbarAction, ModalMessage, ModalEvent, CloseModal, SetActiveSession,
                             SessionPaneUserAction, SessionEvent>;

// The player's location as a session reported it, with the map of that session, so that only the map
// windows showing that map follow it. Null mapper: the session has no map.
struct SetMapperCurrentLocation {
    std::shared_ptr<map::Mapper> mapper;
    map::AreaId area_id;
    std::optional<map::RoomNumber> room_number;
};
struct OpenScriptEditor {
    std::shared_ptr<const std::string> server_name;
};
struct OpenMapEditor {
    std::shared_ptr<map::Mapper> mapper;
};
using WindowAction = std::variant<SetMapperCurrentLocation, OpenScriptEditor, OpenMapEditor>;

struct UpdateResult {
    Task<Message> task;
    std::optional<WindowAction> action;
};

}  // namespace quorle_window

struct QuorleWindow {
    std::optional<connect::ConnectModal> modal;
    std::vector<session_pane::SessionPane> session_panes;
    // May name a session that no pane has.
    std::optional<core::SessionId> active_session;
    std::uint32_t next_session_id = 0;
    bool toolbar_expanded = true;
    // What the panes of this window start their sessions with; null in tests of the window alone.
    std::shared_ptr<const session_pane::Services> session_services;
    // Where the connect dialog reads and writes servers and profiles; null: the home folder.
    std::shared_ptr<connect::ConnectStorage> connect_storage;

    [[nodiscard]] static QuorleWindow create(
        std::shared_ptr<const session_pane::Services> services = nullptr) {
        QuorleWindow window;
        window.session_services = std::move(services);
        return window;
    }

    [[nodiscard]] quorle_window::UpdateResult update(quorle_window::Message message);
    // Makes the id active whether or not a pane has it; focuses that pane's command input when one does.
    [[nodiscard]] Task<quorle_window::Message> set_active_session(core::SessionId id);
    // Gives the keyboard back to the active pane's command input, when there is one.
    [[nodiscard]] Task<quorle_window::Message> focus_active_input() const;

    // The first pane with the id, or null.
    [[nodiscard]] session_pane::SessionPane* find_pane(core::SessionId id);
    [[nodiscard]] const session_pane::SessionPane* find_pane(core::SessionId id) const;
    // The active session's pane for a toolbar request, logging why there is none.
    [[nodiscard]] const session_pane::SessionPane* active_pane(std::string_view request) const;
    // A session is active and its pane exists: what the toolbar shows its session buttons for.
    [[nodiscard]] bool session_active() const;
};

}  // namespace quorle::ui
