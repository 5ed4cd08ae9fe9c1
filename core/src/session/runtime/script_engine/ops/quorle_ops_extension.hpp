#pragma once
// The quorle_ops extension: the session ops (names beginning with op_quorle_) and the op state values they
// share, built afresh for every runtime of a session.

#include <memory>

#include "base/channel.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/script_engine/engine_cells.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/session_ids.hpp"
#include "script_runtime/extension.hpp"

namespace quorle::core {

inline constexpr const char* kQuorleOpsExtensionName = "quorle_ops";

// The values are kept until the runtime runs the extension's state function, which moves them into the op
// state and adds Capture = false.
[[nodiscard]] script::Extension quorle_ops_extension(SessionId session_id, SharedJsCallbacks callbacks,
                                                     base::Sender<RuntimeAction> action_sender,
                                                     SharedLineOperations pending_operations,
                                                     SharedCurrentLine current_line,
                                                     WeakLineCounter line_counter,
                                                     const SessionRegistry* registry);

}  // namespace quorle::core
