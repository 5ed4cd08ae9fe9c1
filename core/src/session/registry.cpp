#include "core/src/session/registry.hpp"

#include <utility>

#include "base/log.hpp"

namespace quorle::core {

// The records are written under the lock, so they appear in the order of the changes they describe. A
// released handle is dropped only after the lock: dropping its senders takes their channels' locks.

void SessionRegistry::register_session(SessionId id, SharedSessionHandle handle) {
    SharedSessionHandle replaced;
    const std::lock_guard lock(mutex_);
    SharedSessionHandle& slot = sessions_[id];
    replaced = std::exchange(slot, std::move(handle));
    base::log::info(kRegistryLogTarget, "Registered session {} in global registry", id);
}

void SessionRegistry::unregister(SessionId id) {
    SharedSessionHandle removed;
    const std::lock_guard lock(mutex_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) {
        base::log::warn(kRegistryLogTarget, "Attempted to unregister non-existent session {}", id);
        return;
    }
    removed = std::move(it->second);
    sessions_.erase(it);
    base::log::info(kRegistryLogTarget, "Unregistered session {} from global registry", id);
}

std::vector<SessionId> SessionRegistry::list() const {
    const std::lock_guard lock(mutex_);
    std::vector<SessionId> ids;
    ids.reserve(sessions_.size());
    for (const auto& [id, handle] : sessions_) ids.push_back(id);
    return ids;
}

SharedSessionHandle SessionRegistry::get(SessionId id) const {
    const std::lock_guard lock(mutex_);
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

}  // namespace quorle::core
