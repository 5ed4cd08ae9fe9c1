#pragma once
// The colour that a script names for an edit of a line: a colour name, a role name, an RGB object or an ANSI
// colour object. Runs on the session thread inside a handle scope of the runtime's isolate.

#include <v8-context.h>
#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-value.h>

#include "base/error.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

// Never yields DefaultBackground. Getters and toString methods of the object run; an exception they raise is
// not swallowed but raised again when this returns (the first one, if several).
[[nodiscard]] base::Result<VtColor> parse_script_color(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                       v8::Local<v8::Value> value);

}  // namespace quorle::core
