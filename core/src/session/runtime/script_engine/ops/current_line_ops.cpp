#include "core/src/session/runtime/script_engine/ops/current_line_ops.hpp"

#include "core/src/session/runtime/script_engine/ops/quorle_op_state.hpp"
#include "script_runtime/convert.hpp"
#include "script_runtime/js_runtime.hpp"

namespace quorle::core {

void op_quorle_capture(const v8::FunctionCallbackInfo<v8::Value>& args) {
    const bool captured = script::flag_arg(args, 0);
    script::JsRuntime::from(args.GetIsolate()).op_state().get<Capture>().value = captured;
}

}  // namespace quorle::core
