#pragma once
// Session ops about the line being processed and the command being sent.

#include <v8-function-callback.h>

namespace quorle::core {

// (flag): stores whether the command that fired the running alias is kept from the server; only the boolean
// true counts as true.
void op_quorle_capture(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
