#pragma once
// The small ids that tag a session and its hotkeys.

#include <cstdint>

namespace quorle::core {

// Given by the main window from its counter; key of the session registry and tag of every session event.
using SessionId = std::uint32_t;

// Given by the session when a hotkey is registered: 0 for the first of a runtime, then counting up.
using HotkeyId = std::uint64_t;

}  // namespace quorle::core
