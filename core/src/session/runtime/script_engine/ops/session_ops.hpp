#pragma once
// Session ops that find sessions and hand them text: any live session is reached by its id through the
// session registry, the own one included, and does the work on its own thread.

#include <v8-function-callback.h>

namespace quorle::core {

// (): the own session's id.
void op_quorle_get_current_session(const v8::FunctionCallbackInfo<v8::Value>& args);
// (): the ids of all live sessions, in the registry's order.
void op_quorle_get_sessions(const v8::FunctionCallbackInfo<v8::Value>& args);
// (session id): a new {name, subtext} for a live session, a new empty object otherwise.
void op_quorle_get_session_character(const v8::FunctionCallbackInfo<v8::Value>& args);

// (session id, line): send Echo, SendCommand or SendRaw with the line (ToString of a non-string) to that
// session; nothing for an id of no live session.
void op_quorle_session_echo(const v8::FunctionCallbackInfo<v8::Value>& args);
void op_quorle_session_send(const v8::FunctionCallbackInfo<v8::Value>& args);
void op_quorle_session_send_raw(const v8::FunctionCallbackInfo<v8::Value>& args);

// (session id): asks that session to reload. The request waits in its channel, so the reload happens after
// the running script has returned to the loop; nothing for an id of no live session.
void op_quorle_session_reload(const v8::FunctionCallbackInfo<v8::Value>& args);

}  // namespace quorle::core
