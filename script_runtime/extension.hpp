#pragma once
// An extension of a script runtime: a named table of native ops, the values they share in the op state, and
// built-in ES modules under "ext:" specifiers.

#include <v8-function-callback.h>

#include <functional>
#include <string>
#include <vector>

#include "script_runtime/op_state.hpp"

namespace quorle::script {

// One native op. Scripts find it by name in the op table (`core.ops.<name>`); the callback reaches its
// runtime through JsRuntime::from(args.GetIsolate()).
struct OpDecl {
    std::string name;
    v8::FunctionCallback callback = nullptr;
};

// A built-in module: the specifier is "ext:<extension>/<file>"; ".ts" and ".tsx" sources are transpiled.
struct ExtensionModule {
    std::string specifier;
    std::string source;
};

struct Extension {
    std::string name;
    std::vector<OpDecl> ops;
    // Evaluated in order when the runtime is created, after the ops of every extension are registered and
    // every state function has run.
    std::vector<ExtensionModule> modules;
    // Run once at creation; moves the extension's values into the op state.
    std::function<void(OpState&)> init_state;
};

}  // namespace quorle::script
