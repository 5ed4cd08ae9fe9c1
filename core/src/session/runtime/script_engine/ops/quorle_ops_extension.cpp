#include "core/src/session/runtime/script_engine/ops/quorle_ops_extension.hpp"

#include <utility>

#include "core/src/session/runtime/script_engine/ops/alias_trigger_ops.hpp"
#include "core/src/session/runtime/script_engine/ops/current_line_ops.hpp"
#include "core/src/session/runtime/script_engine/ops/quorle_op_state.hpp"

namespace quorle::core {

script::Extension quorle_ops_extension(SessionId session_id, SharedJsCallbacks callbacks,
                                       base::Sender<RuntimeAction> action_sender,
                                       SharedLineOperations pending_operations,
                                       SharedCurrentLine current_line, WeakLineCounter line_counter) {
    script::Extension extension;
    extension.name = kQuorleOpsExtensionName;
    extension.ops = {
        {"op_quorle_create_javascript_function_alias", &op_quorle_create_javascript_function_alias},
        {"op_quorle_capture", &op_quorle_capture},
    };
    extension.init_state = [session_id, callbacks = std::move(callbacks), sender = std::move(action_sender),
                            pending = std::move(pending_operations), current = std::move(current_line),
                            counter = std::move(line_counter)](script::OpState& state) mutable {
        state.put(OpSessionId{session_id});
        state.put(OpJsCallbacks{std::move(callbacks)});
        state.put(OpActionSender{std::move(sender)});
        state.put(OpPendingLineOperations{std::move(pending)});
        state.put(OpCurrentLine{std::move(current)});
        state.put(OpLineCounter{std::move(counter)});
        state.put(Capture{false});
    };
    return extension;
}

}  // namespace quorle::core
