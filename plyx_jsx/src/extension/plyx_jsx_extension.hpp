#pragma once
// The plyx_jsx extension: the widget ops of a session's script runtime, bound to the session's widget root.

#include "plyx_jsx/src/plyx_jsx_root.hpp"
#include "script_runtime/extension.hpp"

namespace quorle::jsx {

inline constexpr const char* kPlyxJsxExtensionName = "plyx_jsx";

// The root, as the widget ops find it in the op state.
struct OpWidgetRoot {
    PlyxJsxRoot root;
};

[[nodiscard]] script::Extension plyx_jsx_extension(PlyxJsxRoot root);

}  // namespace quorle::jsx
