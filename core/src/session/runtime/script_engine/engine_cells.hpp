#pragma once
// The cells that a session's script runtime shares with its session loop and with the session ops. All of
// them belong to the session thread.

#include <v8-function.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/styled_line.hpp"
#include "script_runtime/tracked_global.hpp"

namespace quorle::core {

// Script functions that aliases and triggers call, by position. Only ever appended to while its runtime
// lives, so an index handed to the session loop stays valid.
using JsCallbackList = std::vector<script::TrackedGlobal<v8::Function>>;
using SharedJsCallbacks = std::shared_ptr<JsCallbackList>;

// Edits queued for the current line; the session loop owns the list and alone takes items out. The same type
// as the runtime record's.
using SharedLineOperations = std::shared_ptr<std::vector<LineOperation>>;

// The line whose triggers run now; empty between lines.
using SharedCurrentLine = std::shared_ptr<std::weak_ptr<const StyledLine>>;

// The session loop's count of complete output lines (the runtime record's type); the script runtime only
// holds it weakly.
using LineCounter = std::shared_ptr<std::size_t>;
using WeakLineCounter = std::weak_ptr<std::size_t>;

}  // namespace quorle::core
