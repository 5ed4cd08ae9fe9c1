#pragma once
// Session ops about the line being processed and the command being sent. The edits are queued on the
// session's pending list and applied by the session loop when it finishes the line, to the next line that it
// finishes when none is being processed now. Offsets are byte offsets into the line's UTF-8 text, passed on
// unchecked: applying them clamps them.

#include <v8-function-callback.h>

namespace quorle::core {

// (text, begin, end, fg, bg): queues Insert; a null or undefined colour is the default one.
void op_quorle_insert(const v8::FunctionCallbackInfo<v8::Value>& args);
// (text, begin, end): queues Replace.
void op_quorle_replace(const v8::FunctionCallbackInfo<v8::Value>& args);
// (begin, end, fg, bg): queues Highlight.
void op_quorle_highlight(const v8::FunctionCallbackInfo<v8::Value>& args);
// (begin, end): queues Remove.
void op_quorle_remove(const v8::FunctionCallbackInfo<v8::Value>& args);
// (): queues Gag.
void op_quorle_gag(const v8::FunctionCallbackInfo<v8::Value>& args);

// (): the current line's text as it arrived; the empty string between lines.
void op_quorle_get_current_line(const v8::FunctionCallbackInfo<v8::Value>& args);
// (): the number that the line being processed gets in the terminal if kept (the counter plus one); 0 when
// the counter is gone.
void op_quorle_get_current_line_number(const v8::FunctionCallbackInfo<v8::Value>& args);

// (flag): stores whether the command that fired the running alias is kept from the server; only the boolean
// true counts as true.
void op_quorle_capture(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
