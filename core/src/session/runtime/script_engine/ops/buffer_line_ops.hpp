#pragma once
// Session ops that edit a line already in the own session's terminal, by its absolute number, and that
// report the player's place on the map. Each sends one action at once; the session loop hands it on to the
// window, whose terminal applies an edit only to a line it still holds. The session log keeps its text.

#include <v8-function-callback.h>

namespace quorle::core {

// (line number, text, begin, end, fg, bg): PerformLineOperation with Insert.
void op_quorle_line_insert(const v8::FunctionCallbackInfo<v8::Value>& args);
// (line number, text, begin, end): PerformLineOperation with Replace.
void op_quorle_line_replace(const v8::FunctionCallbackInfo<v8::Value>& args);
// (line number, begin, end, fg, bg): PerformLineOperation with Highlight.
void op_quorle_line_highlight(const v8::FunctionCallbackInfo<v8::Value>& args);
// (line number, begin, end): PerformLineOperation with Remove.
void op_quorle_line_remove(const v8::FunctionCallbackInfo<v8::Value>& args);

// (area id, room number or nothing): SetCurrentLocation on the engine's own action sender.
void op_quorle_mapper_set_current_location(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
