#pragma once
// The table of live sessions by id, through which code on any session thread reaches any session: the script
// operations that address a session by id send on its internal channel. The program keeps one for all its
// sessions and hands it to each; every operation takes the one lock for its whole run.

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bounded_channel.hpp"
#include "base/channel.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/shared_text.hpp"

namespace quorle::core {

inline constexpr std::string_view kRegistryLogTarget = "quorle_core::session::registry";

// A live session as the registry holds it; never changed once made. While the registry holds it, both of the
// session's action channels and its stream to the window stay open.
struct SessionHandle {
    SharedText server;
    SharedText profile;
    // The profile's caption as read when the session pane was made; empty when it could not be read.
    SharedText caption;
    base::Sender<RuntimeAction> external_tx;
    base::Sender<RuntimeAction> internal_tx;
    base::BoundedSender<TaggedSessionEvent> event_tx;
    SessionId session_id = 0;
};

using SharedSessionHandle = std::shared_ptr<const SessionHandle>;

class SessionRegistry {
  public:
    // Replaces a handle already registered under the id.
    void register_session(SessionId id, SharedSessionHandle handle);
    // Warns when the id is not registered.
    void unregister(SessionId id);
    // In no particular order.
    [[nodiscard]] std::vector<SessionId> list() const;
    // The handle stays usable after its session has left the registry; sends on it then fail.
    [[nodiscard]] SharedSessionHandle get(SessionId id) const;

  private:
    mutable std::mutex mutex_;
    std::unordered_map<SessionId, SharedSessionHandle> sessions_;
};

}  // namespace quorle::core
