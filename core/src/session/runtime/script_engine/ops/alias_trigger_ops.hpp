#pragma once
// Session ops that create aliases and triggers. They only send actions; the session loop adds the alias or
// trigger when it handles them.

#include <v8-function-callback.h>

namespace quorle::core {

// (name, patterns, function): stores the function in the JS callback list and sends
// AddJavascriptFunctionAlias with its index.
void op_quorle_create_javascript_function_alias(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
