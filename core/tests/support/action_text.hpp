#pragma once
// Short texts of the actions and line operations that script ops produce, so that tests compare lists of
// them.

#include <string>
#include <vector>

#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core::test {

// "white", "red+" (bold), "rgb(1,2,3)", "echo", "output", "warn", "bg" (the default background).
std::string color_text(const VtColor& color);
// "Insert(X,2,5,white/bg)", "Replace(,0,3)", "Highlight(0,4,red+/bg)", "Remove(0,3)", "Gag".
std::string operation_text(const LineOperation& operation);
// "Echo(text)", "SendCommand(text)", "SendRaw(text)", "Reload", "AddAlias(name,pattern,script)",
// "AddTrigger(name,[p|p],[raw],[anti],script,prompt,enabled)" (an absent list is "-"),
// "AddJavascriptFunctionAlias(name,[p|p],#index)", "AddJavascriptFunctionTrigger(name,[..],[..],[..],#index,
// prompt,enabled)", "SetAliasEnabled(name,true)", "Line(7,<operation>)", "Location(<uuid>,<room or ->)";
// any other kind gives "other".
std::string action_text(const RuntimeAction& action);
std::vector<std::string> action_texts(const std::vector<RuntimeAction>& actions);

}  // namespace quorle::core::test
