#pragma once
// Handing memory that a thread has freed back to the system at once.

namespace quorle::base {

// The allocator keeps what a thread frees for that thread's later use, and gives it back only as that thread
// allocates again; a thread that is done with a large heap (the TypeScript compiler let go while idle) would
// keep its pages resident for the rest of the run. Call after such a release; it costs a few milliseconds.
void return_freed_memory() noexcept;

}  // namespace quorle::base
