#pragma once
// Session ops that create aliases and triggers and switch them by name. They only send actions; the session
// loop adds the alias or trigger, or changes it, when it handles them, after the running script.

#include <v8-function-callback.h>

namespace quorle::core {

// (name, patterns, script): sends AddAlias with the first pattern only and the script as plain text.
void op_quorle_create_simple_alias(const v8::FunctionCallbackInfo<v8::Value>& args);
// (name, patterns, raw patterns, anti-patterns, script, prompt, enabled): sends AddTrigger; empty lists are
// left out of the definition.
void op_quorle_create_simple_trigger(const v8::FunctionCallbackInfo<v8::Value>& args);
// (name, patterns, function): stores the function in the JS callback list and sends
// AddJavascriptFunctionAlias with its index.
void op_quorle_create_javascript_function_alias(const v8::FunctionCallbackInfo<v8::Value>& args);
// (name, patterns, raw patterns, anti-patterns, function, prompt, enabled): the same for a trigger; empty
// lists stay empty lists.
void op_quorle_create_javascript_function_trigger(const v8::FunctionCallbackInfo<v8::Value>& args);
// (name, enabled): sends SetAliasEnabled or SetTriggerEnabled, whether or not the name is known.
void op_quorle_set_alias_enabled(const v8::FunctionCallbackInfo<v8::Value>& args);
void op_quorle_set_trigger_enabled(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
