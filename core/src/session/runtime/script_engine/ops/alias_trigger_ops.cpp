#include "core/src/session/runtime/script_engine/ops/alias_trigger_ops.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/src/session/runtime/script_engine/ops/quorle_op_state.hpp"
#include "core/src/session/runtime/script_engine/ops/value_conversions.hpp"
#include "script_runtime/convert.hpp"
#include "script_runtime/js_runtime.hpp"

namespace quorle::core {

void op_quorle_create_javascript_function_alias(const v8::FunctionCallbackInfo<v8::Value>& args) {
    v8::Isolate* isolate = args.GetIsolate();
    std::string name = script::plain_string_arg(args, 0);
    const auto patterns = script::array_arg(args, 1);
    if (!patterns) return;
    auto function = script::function_arg(args, 2);
    if (!function) return;

    script::OpState& state = script::JsRuntime::from(isolate).op_state();
    // The handle stays stored even when the patterns cannot be read: indexes are never taken back.
    const SharedJsCallbacks callbacks = state.get<OpJsCallbacks>().list;
    const std::size_t index = callbacks->size();
    callbacks->push_back(std::move(*function));
    const base::Sender<RuntimeAction> sender = state.get<OpActionSender>().sender;

    // Getters of the array may run script code, which may call ops in turn: no reference into the op state is
    // held across this.
    auto texts = js_array_to_strings(isolate, isolate->GetCurrentContext(), *patterns, (*patterns)->Length());
    if (!texts) return;
    (void)sender.send(RuntimeAction::AddJavascriptFunctionAlias{
        make_shared_text(std::move(name)),
        std::make_shared<const std::vector<std::string>>(std::move(*texts)),
        index,
    });
}

}  // namespace quorle::core
