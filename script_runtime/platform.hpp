#pragma once
// The JavaScript engine's process-wide platform, started once before any runtime is created.

#include <v8-platform.h>

namespace quorle::script {

// Initialises V8 once per process (our own default platform, no snapshot, natives hidden, import assertions
// off); every later call does nothing. Safe to call from several threads.
void init_script_platform();

// The platform started by init_script_platform; null before it ran.
[[nodiscard]] v8::Platform* script_platform() noexcept;

}  // namespace quorle::script
